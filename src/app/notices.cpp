// One line each on standard error, beginning with the program's name, for the fallbacks and
// failures that start-up and shutdown meet.
#include "app/notices.h"

#include <cerrno>
#include <cstring>

#include "platform/platform.h"
#include "record/recorder_status.h"
#include "scenes/playlist.h"

namespace {
// The system's words for an error number, or a plain fallback when there is none.
const char* reason(int error_number, const char* otherwise) {
  return error_number != 0 ? std::strerror(error_number) : otherwise;
}
}  // namespace

void notice_playlist(FILE* err, const char* name, bool given) {
  const int error_number = playlist_error_number();
  switch (playlist_trouble()) {
    case PLAYLIST_CANNOT_OPEN:
      if (!given && error_number == ENOENT) return;  // no DEMO.TXT: the built-in order, quietly
      std::fprintf(err, "corvandel: cannot open the playlist %s (%s); the built-in order plays\n",
                   name, reason(error_number, "unknown reason"));
      break;
    case PLAYLIST_READ_FAILED:
      if (playlist_count() > 0) {
        std::fprintf(err,
                     "corvandel: cannot read the playlist %s to its end (%s); its first %d "
                     "entries play\n",
                     name, reason(error_number, "read error"), playlist_count());
      } else {
        std::fprintf(err, "corvandel: cannot read the playlist %s (%s); the built-in order plays\n",
                     name, reason(error_number, "read error"));
      }
      break;
    case PLAYLIST_TOO_LONG:
      std::fprintf(err,
                   "corvandel: the playlist %s goes on past %d lines; the rest is not read (%d "
                   "entries found)\n",
                   name, PLAYLIST_LINES_MAX, playlist_count());
      break;
    default: break;
  }
}

void notice_sound(FILE* err, SoundStartStatus status) {
  if (status == SOUND_START_OK) return;
  switch (blaster.no_card) {
    case BLASTER_SETTING_EMPTY: return;
    case BLASTER_SETTING_INVALID:
      std::fprintf(err,
                   "corvandel: BLASTER=\"%s\" names no usable card (A, I 0-15 and D 0-3 are "
                   "needed, e.g. A220 I7 D1 H5); the show plays without sound\n",
                   blaster_setting());
      return;
    case BLASTER_NO_DEVICE: {
      const char* why = platform_audio_error();
      std::fprintf(err,
                   "corvandel: the audio device cannot be opened (%s); the show plays "
                   "without sound\n",
                   *why ? why : "no reason given");
      return;
    }
    default: break;
  }
  if (status == SOUND_START_NO_MEMORY) {
    std::fputs("corvandel: no memory for the sound; the show plays without sound\n", err);
  } else {
    std::fputs("corvandel: the sound card cannot be used; the show plays without sound\n", err);
  }
}

void notice_recording(FILE* err, const char* name, int status, const char* why) {
  switch (recorder_status_known(status)) {
    case REC_CANNOT_CREATE:
      std::fprintf(err, "corvandel: cannot create %s: %s\n", name, why ? why : "unknown reason");
      break;
    case REC_NO_MEMORY:
      std::fprintf(err, "corvandel: not enough memory to record %s\n", name);
      break;
    case REC_WRITE_ERROR:
      std::fprintf(err, "corvandel: writing %s failed: %s; the file is left as written\n", name,
                   why ? why : "unknown reason");
      break;
    case REC_SIZE_LIMIT:
      std::fprintf(err, "corvandel: %s reached %s and was closed; it plays to that point\n", name,
                   why ? why : "the size limit of AVI files (about 1.9 GB)");
      break;
    default: break;
  }
}
