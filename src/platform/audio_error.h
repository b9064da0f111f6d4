// Why the audio device could not be opened, in the host's words ("" when nothing failed yet).
// Backends set it when audio_open fails.
#pragma once

const char* platform_audio_error();
void platform_set_audio_error(const char* reason);
