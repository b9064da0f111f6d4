// Which recordings are exported through the share-ready formats rather than written as the
// AVI file: the part of the export that does not depend on the build's backend.
#include "record/video_export.h"

#include <cstring>

#include "core/machine.h"
#include "record/frame_writer.h"

int video_export_format(const char* name) {
  if (!name) return -1;
  for (int i = 0; i < EXPORT_FORMAT_COUNT; ++i) {
    if (ends_with_folded(name, EXPORT_SUFFIXES[i])) return i;
  }
  return -1;
}

bool video_export_wanted(const char* name) { return video_export_format(name) >= 0; }

bool recording_ending_unknown(const char* name) {
  if (!name) return false;
  const char* base = name;
  for (const char* p = name; *p; ++p) {
    if (*p == '/' || *p == '\\') base = p + 1;
  }
  const char* dot = std::strrchr(base, '.');
  if (!dot || dot == base) return false;
  return !ends_with_folded(name, ".avi") && !ends_with_folded(name, ".wav") &&
         !video_export_wanted(name);
}

// ---- The export as the recorder's writer ----

namespace {
// A call's status with the failure the export kept for it (its own words or error number).
RecorderResult result_of(int status) {
  RecorderResult kept = video_export_failure();
  result_keep_first(kept, recorder_result_of(status));
  return kept;
}

RecorderResult export_open(const char* name, uint32_t) {
  return result_of(video_export_open(name));
}

RecorderResult export_frame(const RecordedFrame& f) {
  return result_of(
      video_export_frame(f.pixels, f.palette, f.fade, f.audio, AUDIO_SAMPLES_PER_FRAME, f.repeat));
}

RecorderResult export_chapter(const char* title) { return result_of(video_export_chapter(title)); }

// MP4, FLAC and Opus are finished by a second pass over the file (the index moved to the front,
// the stream's header and seek table); WebM is written front to back.
bool export_needs_seek(const char* name) {
  const int format = video_export_format(name);
  return format >= 0 && std::strcmp(EXPORT_SUFFIXES[format], ".webm") != 0;
}

// The file holds every frame handed over, or after a failed write those it was found to hold.
RecorderResult export_close(uint32_t* frames_kept) {
  RecorderResult result = result_of(video_export_close());
  const uint32_t kept = video_export_frames_kept();
  if (kept < *frames_kept) *frames_kept = kept;
  return result;
}
}  // namespace

const FrameWriter export_frame_writer = {
    .name = "export",
    .wants = video_export_wanted,
    .needs_seek = export_needs_seek,
    .open = export_open,
    .frame = export_frame,
    .chapter = export_chapter,
    .close = export_close,
    .release = video_export_reset,
};
