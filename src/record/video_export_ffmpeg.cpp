// The export module, corvandel-export.so: the recordings written through FFmpeg's libraries.
// MP4 (H.264 by libx264, AAC) and WebM (AV1 by SVT-AV1, Opus) carry the picture, each
// recorded Tick scaled to 1600x1200 (5x6 blocks) in BT.709 YUV 4:2:0; FLAC and Ogg Opus carry
// the sound alone. The sound is converted by libswresample to the audio encoder's format and
// rate (AAC and FLAC at 22050 Hz, Opus at 48 kHz). The program loads this module only when a
// recording's name asks for one of these formats (record/export_module.h); the encoders run
// their own threads.
//
// Every Tick is one picture of 1/70 s (constant frame rate); a picture that exactly repeats
// the one before is the same frame sent again, which the encoder codes as a skip. The
// variable rate (CORVANDEL_EXPORT_RATE=variable, for comparisons) does not send it again and
// lets the picture before last longer. This unit holds the module's calls; the format table,
// the picture conversion, the encoders and the muxer are units of their own (export_*.cpp). The
// file is written so that a recording cut off (a kill, a crash, a full disk) keeps what it wrote:
// MP4 as fragments of about a second, each with its own index, WebM as clusters of at most a
// second, FLAC and Ogg as they come, flushed as they are made. Closing the file then finishes it:
// the MP4, FLAC and Ogg files are copied once more, stream for stream, into their final form (the
// MP4 with one index at the front, each with its chapters); the WebM gets its chapters with its
// index.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/machine.h"
#include "record/export_encoders.h"
#include "record/export_formats.h"
#include "record/export_module.h"
#include "record/export_muxer.h"
#include "record/export_picture.h"
#include "record/export_state.h"
#include "record/recorder_status.h"

namespace export_ffmpeg {
VideoExport exporter;
}  // namespace export_ffmpeg

namespace {
using namespace export_ffmpeg;

// Variable rate only: a still picture is encoded again after a second, so that it reaches the
// file.
constexpr int64_t LONGEST_HOLD = FRAME_RATE;
constexpr size_t NAME_BYTES = 512;
constexpr int ERRNO_MAX = 4096;  // FFmpeg's own error codes lie far above the system's
uint32_t kept_after_close;       // the Ticks the last file closed holds

// Keeps the first failure with the recording's result, for the line on standard error that
// names the file: what failed and FFmpeg's reason.
int fail(int status, const char* what, int av_error) {
  VideoExport& e = exporter;
  if (!e.reported) {
    e.reported = true;
    e.failed = status;
    char reason[AV_ERROR_MAX_STRING_SIZE] = "";
    if (av_error != 0) av_strerror(av_error, reason, sizeof reason);
    char told[sizeof RecorderResult::reason];
    std::snprintf(told, sizeof told, "%s%s%s", what, reason[0] ? ": " : "", reason);
    if (e.host) e.host->fail_because(status, told);
  }
  return status;
}

int fail_open(const char* what, int av_error) {
  return fail(av_error == AVERROR(ENOMEM) ? REC_NO_MEMORY : REC_CANNOT_CREATE, what, av_error);
}

// A file operation's failure: told as the AVI's are, by the system's error number, when FFmpeg
// passes one on; else in FFmpeg's words.
int fail_file(int status, const char* what, int av_error) {
  VideoExport& e = exporter;
  const int error_number = AVUNERROR(av_error);
  if (av_error >= 0 || error_number >= ERRNO_MAX) return fail(status, what, av_error);
  if (!e.reported) {
    e.reported = true;
    e.failed = status;
    if (e.host) e.host->fail(status, error_number);
  }
  return status;
}

int fail_write(int av_error) {
  if (av_error == AVERROR(ENOMEM)) return fail(REC_NO_MEMORY, "out of memory", av_error);
  return fail_file(REC_WRITE_ERROR, "write error", av_error);
}

// Frees everything; the file is closed as it stands.
void release() {
  VideoExport& e = exporter;
  // SVT-AV1 waits at close for the end of its stream, and a stream it was given no picture of
  // never ends: an encoder not at its end (a recording ended before its first picture, a file
  // that cannot be written, a failure mid-way) is sent a black picture if it had none, then its
  // end, and what it still makes is dropped. An encoder already at its end refuses the end and
  // closes as it is. Should even that picture fail, the encoder is left open rather than waited
  // for.
  if (e.video && avcodec_is_open(e.video)) {
    int r = 0;
    if (e.pictures_sent == 0) {
      AVFrame* black = av_frame_alloc();
      r = black ? 0 : AVERROR(ENOMEM);
      if (r >= 0) {
        black->format = e.video->pix_fmt;
        black->width = e.video->width;
        black->height = e.video->height;
        black->pts = 0;
        r = av_frame_get_buffer(black, 0);
      }
      if (r >= 0) {
        const ptrdiff_t lines[4] = {black->linesize[0], black->linesize[1], black->linesize[2], 0};
        r = av_image_fill_black(black->data, lines, e.video->pix_fmt, e.video->color_range,
                                black->width, black->height);
      }
      if (r >= 0) r = avcodec_send_frame(e.video, black);
      av_frame_free(&black);
    }
    if (r >= 0 && avcodec_send_frame(e.video, nullptr) >= 0) {
      AVPacket* left = av_packet_alloc();
      while (left && avcodec_receive_packet(e.video, left) >= 0) av_packet_unref(left);
      av_packet_free(&left);
    }
    if (r < 0) e.video = nullptr;
  }
  avcodec_free_context(&e.video);
  avcodec_free_context(&e.audio);
  av_frame_free(&e.picture);
  av_frame_free(&e.sound);
  av_packet_free(&e.packet);
  swr_free(&e.resampler);
  if (e.fifo) av_audio_fifo_free(e.fifo);
  e.fifo = nullptr;
  av_freep(&e.converted[0]);
  muxer_free(e.muxer, e.file_open);
  const ExportHost* host = e.host;
  e = VideoExport{};
  e.host = host;
}

bool export_handles(const char* name) { return name && format_for(name); }

int export_open(const char* name, const ExportHost* host) {
  release();
  VideoExport& e = exporter;
  e.host = host;
  e.format = format_for(name);
  if (!e.format) return fail(REC_CANNOT_CREATE, "not a name the export writes", 0);
  if (std::strlen(name) >= NAME_BYTES) return fail(REC_CANNOT_CREATE, "the name is too long", 0);
  e.name = name;
  const char* rate = std::getenv("CORVANDEL_EXPORT_RATE");
  e.variable_rate = rate && std::strcmp(rate, "variable") == 0;
  av_log_set_level(AV_LOG_QUIET);  // failures are told once, with the recording's result

  // The encoders first: an FFmpeg built without one leaves no empty file behind.
  const bool has_video = e.format->video_encoder != nullptr;
  const AVCodec* video_codec =
      has_video ? avcodec_find_encoder_by_name(e.format->video_encoder) : nullptr;
  const AVCodec* audio_codec = avcodec_find_encoder_by_name(e.format->audio_encoder);
  char what[128];
  if ((has_video && !video_codec) || !audio_codec) {
    std::snprintf(what, sizeof what, "this FFmpeg has no %s encoder",
                  audio_codec ? e.format->video_name : e.format->audio_name);
    return fail(REC_CANNOT_CREATE, what, 0);
  }

  char url[NAME_BYTES + 8];
  std::snprintf(url, sizeof url, "file:%s", name);
  int r = avformat_alloc_output_context2(&e.muxer, nullptr, e.format->muxer, url);
  if (r < 0 || !e.muxer) {
    int status = fail_open("cannot set up the file", r < 0 ? r : AVERROR(ENOMEM));
    release();
    return status;
  }
  av_opt_set(e.muxer, "protocol_whitelist", "file", 0);
  e.muxer->flush_packets = 1;  // what the muxer wrote goes to the file at once

  if (has_video) {
    r = open_video_encoder(video_codec);
    if (r < 0) {
      std::snprintf(what, sizeof what, "cannot start the %s encoder", e.format->video_name);
      int status = fail_open(what, r);
      release();
      return status;
    }
  }
  r = open_audio_encoder(audio_codec);
  if (r >= 0) r = open_sound_path();
  if (r < 0) {
    std::snprintf(what, sizeof what, "cannot start the %s encoder", e.format->audio_name);
    int status = fail_open(what, r);
    release();
    return status;
  }
  e.packet = av_packet_alloc();
  r = e.packet ? 0 : AVERROR(ENOMEM);
  if (r >= 0 && has_video) {
    e.picture = av_frame_alloc();
    if (e.picture) {
      e.picture->format = AV_PIX_FMT_YUV420P;
      e.picture->width = EXPORT_WIDTH;
      e.picture->height = EXPORT_HEIGHT;
      r = av_frame_get_buffer(e.picture, 0);
    } else {
      r = AVERROR(ENOMEM);
    }
  }
  if (r >= 0 && has_video) {
    e.video_stream = add_stream(e.video);
    if (!e.video_stream) r = AVERROR(ENOMEM);
  }
  if (r >= 0) {
    e.audio_stream = add_stream(e.audio);
    if (!e.audio_stream) r = AVERROR(ENOMEM);
  }
  if (r < 0) {
    int status = fail_open("cannot set up the file", r);
    release();
    return status;
  }
  if (has_video) {
    e.video_stream->avg_frame_rate = AVRational{FRAME_RATE, 1};
    e.video_stream->r_frame_rate = AVRational{FRAME_RATE, 1};
  }

  r = open_file(e.muxer, url);
  if (r < 0) {
    int status = r == AVERROR(ENOMEM) ? fail_open("cannot create the file", r)
                                      : fail_file(REC_CANNOT_CREATE, "cannot create the file", r);
    release();
    return status;
  }
  e.file_open = true;
  // Only a regular file is read back: anything else the name leads to (a device such as
  // /dev/null or /dev/full, a WebM's pipe) keeps the form it is written in, which needs no
  // second pass.
  if (resolve_target() < 0) e.target.clear();
  if (e.format->finish == Finish::REWRITE) remove_stale_spare();

  AVDictionary* options = nullptr;
  r = recording_options(e.format, &options);
  if (r >= 0) r = avformat_write_header(e.muxer, &options);
  av_dict_free(&options);
  if (r >= 0) avio_flush(e.muxer->pb);  // a disk that refuses writes says so now
  if (r < 0 || e.muxer->pb->error < 0) {
    int status = fail_write(r < 0 ? r : e.muxer->pb->error);
    release();
    return status;
  }
  return REC_OK;
}

// Constant rate: every Tick is a picture one Tick long. A repeated picture is the same frame
// sent again, which the encoder codes as a skip of the whole picture at a few bytes.
int send_every_tick(const ExportFrame* f) {
  VideoExport& e = exporter;
  int r = 0;
  if (!f->repeat || e.pictures_sent == 0) {
    r = av_frame_make_writable(e.picture);
    if (r < 0) return r;
    ColourTable colours;
    colour_table_build(f->palette, f->fade, colours);
    picture_fill(f->pixels, colours, e.picture);
  }
  e.picture->pts = e.frames;
  ++e.pictures_sent;
  return encode(e.video, e.video_stream, e.picture);
}

// Variable rate: a repeated picture is not encoded again; the one before lasts longer.
int send_new_pictures(const ExportFrame* f) {
  VideoExport& e = exporter;
  int r = 0;
  if (!f->repeat || !e.holding) {
    // A new picture: the one held lasted until now.
    r = send_held_picture(e.frames);
    if (r >= 0) r = av_frame_make_writable(e.picture);
    if (r >= 0) {
      ColourTable colours;
      colour_table_build(f->palette, f->fade, colours);
      picture_fill(f->pixels, colours, e.picture);
      e.holding = true;
      e.held_since = e.frames;
    }
  } else if (e.frames - e.held_since >= LONGEST_HOLD) {
    // The same picture for a second: it goes to the file now and again from here.
    r = send_held_picture(e.frames);
    e.holding = true;
    e.held_since = e.frames;
  }
  return r;
}

int export_frame(const ExportFrame* f) {
  VideoExport& e = exporter;
  if (!e.muxer) return REC_WRITE_ERROR;
  int r = 0;
  if (e.video) r = e.variable_rate ? send_new_pictures(f) : send_every_tick(f);
  e.frames += 1;
  if (r >= 0) r = queue_sound(f->audio, int(f->samples));
  if (r >= 0) r = encode_queued_sound(false);
  if (r >= 0 && e.muxer->pb->error < 0) r = e.muxer->pb->error;
  return r < 0 ? fail_write(r) : REC_OK;
}

int export_chapter(const char* title) {
  VideoExport& e = exporter;
  if (!e.muxer) return REC_WRITE_ERROR;
  e.chapters.push_back(Chapter{e.frames, title});
  return REC_OK;
}

// After a failure: the Ticks the file as written holds, read back from it (none from a file
// that cannot be read back, such as a pipe).
void count_what_the_file_holds() {
  VideoExport& e = exporter;
  if (e.file_open) {
    avio_closep(&e.muxer->pb);
    e.file_open = false;
  }
  const int64_t held = frames_in_file();
  kept_after_close = uint32_t(held < e.frames ? held : e.frames);
}

int export_close() {
  VideoExport& e = exporter;
  kept_after_close = uint32_t(e.frames);
  if (!e.muxer) return REC_OK;
  if (e.failed != REC_OK) {
    // A write error or the like: the file stays as it was written (it plays up to its last
    // whole fragment or cluster).
    int status = e.failed;
    count_what_the_file_holds();
    release();
    return status;
  }
  // The held picture, the encoders' delayed frames and the resampler's last samples, then the
  // trailer.
  int r = 0;
  if (e.video && e.variable_rate) r = send_held_picture(e.frames);
  if (r >= 0) r = queue_sound(nullptr, 0);
  if (r >= 0) r = encode_queued_sound(true);
  if (r >= 0) r = encode(e.audio, e.audio_stream, nullptr);
  // A stream given no picture (the recording ended before its first) has nothing to drain;
  // release() ends it.
  if (r >= 0 && e.video && e.pictures_sent > 0) r = encode(e.video, e.video_stream, nullptr);
  if (r >= 0 && e.format->finish == Finish::TRAILER) {
    r = add_chapters(e.muxer, e.chapters, e.format->chapters, e.frames);
  }
  if (r >= 0) r = av_write_trailer(e.muxer);
  if (r >= 0) avio_flush(e.muxer->pb);
  if (r >= 0 && e.muxer->pb->error < 0) r = e.muxer->pb->error;
  int status = r < 0 ? fail_write(r) : REC_OK;
  if (e.file_open) {
    int closed = avio_closep(&e.muxer->pb);
    e.file_open = false;
    if (closed < 0 && status == REC_OK) status = fail_write(closed);
  }
  if (status == REC_OK && e.format->finish == Finish::REWRITE && !e.target.empty()) {
    r = finish_by_rewrite();
    if (r < 0) status = fail_write(r);
  }
  if (status != REC_OK) count_what_the_file_holds();
  release();
  return status;
}

void export_reset() { release(); }

uint32_t export_frames_kept() { return kept_after_close; }

constexpr ExportModule MODULE = {
    EXPORT_MODULE_ABI, export_handles, export_open,  export_frame,
    export_chapter,    export_close,   export_reset, export_frames_kept,
};
}  // namespace

extern "C" __attribute__((visibility("default"))) const ExportModule* corvandel_export_module() {
  return &MODULE;
}
