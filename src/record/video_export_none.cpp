// The export in a build without FFmpeg's libraries (or in the browser): an exported name is
// refused at open, the recording's result saying what the build lacks.
#include <cstdio>

#include "record/video_export.h"

const char* video_export_missing() {
  return "this build has no MP4, WebM, FLAC or Opus export: it was built without FFmpeg's "
         "libraries (libavformat, libavcodec, libswresample, libavutil); record to an .avi or "
         ".wav name instead";
}

namespace {
RecorderResult export_failure;
}

int video_export_open(const char*) {
  export_failure = recorder_result_because(REC_CANNOT_CREATE, video_export_missing());
  return REC_CANNOT_CREATE;
}

int video_export_frame(const uint8_t*, const uint8_t*, uint32_t, const int16_t*, uint32_t, bool) {
  return REC_WRITE_ERROR;
}

int video_export_chapter(const char*) { return REC_WRITE_ERROR; }

int video_export_close() { return REC_OK; }

uint32_t video_export_frames_kept() { return 0; }

void video_export_reset() {}

const RecorderResult& video_export_failure() { return export_failure; }
