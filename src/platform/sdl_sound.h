// The SDL2 machine's audio device (sdl_sound.cpp): the Platform table's audio_open and
// audio_close, and the watch that the window thread runs on every pass.
#pragma once
#include "platform/backend.h"

bool sdl_sound_open(AudioFormat format, AudioFill fill);
void sdl_sound_close();
// Notices the device gone (the card then plays muted by the clock) and opens the default
// device again once a second.
void sdl_sound_watch();
