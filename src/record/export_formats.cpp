// The export module's table of formats. Why each row's settings are what they are, with the
// measurements behind them, is in docs/recording.md.
#include "record/export_formats.h"

#include <string_view>

namespace export_ffmpeg {
constexpr ExportFormat FORMATS[EXPORT_FORMAT_COUNT] = {
    // H.264 High and AAC-LC at the show's own sample rate; a low CRF keeps the blocks crisp.
    {".mp4", "mp4", "libx264", "H.264 (libx264)", "aac", "AAC",
     "preset=veryfast:tune=animation:profile=high:crf=22:rc-lookahead=4:bf=2:threads=3:"
     "x264-params=sliced-threads=0\\:me=dia\\:subme=0\\:partitions=none\\:weightp=0",
     "", "movflags=+faststart", int(MIX_RATE), 96000, Finish::REWRITE, ChapterStyle::CHAPTERS},
    // AV1 by SVT-AV1 at constant quality and Opus at 48 kHz (the sound is resampled).
    {".webm", "webm", "libsvtav1", "AV1 (SVT-AV1)", "libopus", "Opus (libopus)",
     "preset=12:crf=34:svtav1-params=lp=2\\:lookahead=0", "", "", 48000, 96000, Finish::TRAILER,
     ChapterStyle::CHAPTERS},
    // The recording's own samples, lossless.
    {".flac", "flac", nullptr, nullptr, "flac", "FLAC", "", "", "", int(MIX_RATE), 0,
     Finish::REWRITE, ChapterStyle::COMMENTS},
    // Opus at 48 kHz, as the WebM's sound.
    {".opus", "ogg", nullptr, nullptr, "libopus", "Opus (libopus)", "", "", "", 48000, 96000,
     Finish::REWRITE, ChapterStyle::COMMENTS},
};

static_assert(std::string_view(FORMATS[0].suffix) == EXPORT_SUFFIXES[0] &&
              std::string_view(FORMATS[1].suffix) == EXPORT_SUFFIXES[1] &&
              std::string_view(FORMATS[2].suffix) == EXPORT_SUFFIXES[2] &&
              std::string_view(FORMATS[3].suffix) == EXPORT_SUFFIXES[3]);

const ExportFormat* format_for(const char* name) {
  for (const ExportFormat& f : FORMATS) {
    if (ends_with_folded(name, f.suffix)) return &f;
  }
  return nullptr;
}
}  // namespace export_ffmpeg
