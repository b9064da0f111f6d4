// The export's muxer: the file opened for writing (files only), the options that write it as
// it is recorded, the chapters in the format's own form, and the final form that closing
// copies the recording into. Called by the module's calls (record/video_export_ffmpeg.cpp).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "record/export_state.h"

namespace export_ffmpeg {
// Closes and frees a muxer with its file.
void muxer_free(AVFormatContext*& muxer, bool file_open);
// A stream for the encoder's packets, in its time base.
AVStream* add_stream(const AVCodecContext* codec);
// Opens `url` for writing, files only: "file:" keeps FFmpeg from reading a protocol ("http:",
// "pipe:") into a name, and no other protocol is allowed.
int open_file(AVFormatContext* muxer, const char* url);
// The options that write the file as it is recorded: a fragment or cluster about every
// second, each written as soon as it is complete.
int recording_options(const ExportFormat* f, AVDictionary** options);
// "hh:mm:ss.mmm" of a chapter's start, as Vorbis comments write it.
std::string comment_time(int64_t frame);
// Puts the chapters into a muxer that has not written its header (or, for Matroska, its
// trailer): each ends where the next starts, the last at `end` (Ticks).
int add_chapters(AVFormatContext* muxer, const std::vector<Chapter>& chapters, ChapterStyle style,
                 int64_t end);
// The name of the copy that closing writes beside a file named `base`: ".base.corvandel-tmp",
// or, where that would pass `name_max` bytes, the start of `base` and a hash of all of it. The
// same name always gives the same copy's name, so a copy left by a kill is found again.
std::string spare_base_name(const std::string& base, size_t name_max);
// The copy's full name beside `target`.
std::string spare_path(const std::string& target);
// Follows the recording's name (links included) to the file it opened: a regular file, or a
// failure (EINVAL for anything else, which is not read back).
int resolve_target();
// Removes the copy a recording of the same file left when it was killed while finishing, unless
// a recording still holds it.
void remove_stale_spare();
// The recording as written, put into its final form in its place: written beside the file the
// name leads to under a name of its own, then renamed over it (a link stays a link). If that
// fails, the recording stays as it was written (it plays) and the failure is told.
int finish_by_rewrite();
// The Ticks the closed file holds, read back from it: the end of its first stream's last whole
// packet. 0 when it is not a regular file or cannot be read.
int64_t frames_in_file();
}  // namespace export_ffmpeg
