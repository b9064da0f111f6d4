// The Windows machine's sound output (windows_sound.cpp): the Platform table's audio_open and
// audio_close.
#pragma once
#include "platform/backend.h"

bool windows_sound_open(AudioFormat format, AudioFill fill);
void windows_sound_close();
