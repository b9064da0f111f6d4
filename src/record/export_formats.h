// The export module's table of formats: for each file ending, the muxer, the encoders and
// their settings, and how the file is finished and holds its chapters. Read by the module's
// other units (record/video_export_ffmpeg.cpp and the encoder and muxer units).
#pragma once
#include <cstdint>

#include "core/machine.h"
#include "record/export_module.h"

namespace export_ffmpeg {
// The streams' picture rate: one picture per Tick.
constexpr int FRAME_RATE = int(TICKS_PER_SECOND);

// How closing finishes the file.
enum class Finish {
  TRAILER,  // the muxer's trailer (WebM: index, duration and chapters)
  REWRITE,  // copied stream for stream into the final form, chapters with it
};

// How a format stores chapters.
enum class ChapterStyle {
  CHAPTERS,  // the container's own (MP4 chapter list, Matroska chapters)
  COMMENTS,  // Vorbis comments CHAPTER000=hh:mm:ss.mmm, CHAPTER000NAME=title (FLAC, Ogg)
};

// One row per format: the muxer, the encoders and their settings.
struct ExportFormat {
  const char* suffix;
  const char* muxer;
  const char* video_encoder;  // null: sound alone
  const char* video_name;     // for messages
  const char* audio_encoder;
  const char* audio_name;
  const char* video_options;  // the encoder's own options, "key=value:key=value"
  const char* muxer_options;  // while recording
  const char* final_options;  // the final form's (Finish::REWRITE)
  int audio_rate;
  int64_t audio_bit_rate;  // 0: lossless
  Finish finish;
  ChapterStyle chapters;
};

// The rows, in the order of EXPORT_SUFFIXES.
extern const ExportFormat FORMATS[EXPORT_FORMAT_COUNT];

// The row whose ending `name` has, in any case; null when none.
const ExportFormat* format_for(const char* name);
}  // namespace export_ffmpeg
