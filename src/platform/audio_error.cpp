// The audio device's last failure, as the host worded it.
#include "platform/audio_error.h"

#include <cstdio>

namespace {
char audio_error[256] = {};
}  // namespace

const char* platform_audio_error() { return audio_error; }

void platform_set_audio_error(const char* reason) {
  std::snprintf(audio_error, sizeof audio_error, "%s", reason ? reason : "");
}
