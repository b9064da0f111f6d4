// The export through FFmpeg's libraries: each recorded Tick scaled to 1600x1200 (5x6 blocks)
// in BT.709 YUV 4:2:0 and encoded with libx264 (MP4) or libvpx-vp9 (WebM), its sound converted
// by libswresample to the audio encoder's format and rate (AAC at 22050 Hz, Opus at 48 kHz).
// The recorder calls it once per Tick; the encoders run their own threads.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "record/video_export.h"
#include "record/zmbv.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace {
constexpr int SOURCE_RATE = int(AUDIO_RATE);  // the recording's sound: 315 samples per Tick, mono
constexpr int FRAME_RATE = int(TICKS_PER_SECOND);
constexpr int KEY_INTERVAL = 5 * FRAME_RATE;  // a key frame every 5 s: seeking stays quick
constexpr int CONVERTED_CAPACITY = 4096;      // samples; one Tick at 48 kHz is 686
constexpr size_t NAME_BYTES = 512;
constexpr int ERRNO_MAX = 4096;  // FFmpeg's own error codes lie far above the system's

// One row per format, in the order of EXPORT_SUFFIXES: the muxer, the encoders and their
// settings.
struct ExportFormat {
  const char* muxer;
  const char* video_encoder;
  const char* video_name;  // for messages
  const char* audio_encoder;
  const char* audio_name;
  const char* video_options;  // the encoder's own options, "key=value:key=value"
  int audio_rate;
  int64_t audio_bit_rate;
};
constexpr ExportFormat FORMATS[] = {
    // H.264 High and AAC-LC; AAC runs at the show's own rate, so the sound is not resampled.
    // Flat areas with hard edges: a low CRF keeps the 5x6 blocks crisp, the animation tune
    // deblocks less and keeps more reference frames for the repeated pictures; the veryfast
    // preset keeps up with the show on two cores.
    {.muxer = "mp4",
     .video_encoder = "libx264",
     .video_name = "H.264 (libx264)",
     .audio_encoder = "aac",
     .audio_name = "AAC",
     .video_options = "preset=veryfast:tune=animation:profile=high:crf=22",
     .audio_rate = SOURCE_RATE,
     .audio_bit_rate = 96000},
    // VP9 at constant quality and Opus, which takes 48 kHz: the sound is resampled. libvpx's
    // "good" deadline is seven times slower here for 10 % less size: the realtime deadline at
    // its fastest speed; rows and tiles let it use every core.
    {.muxer = "webm",
     .video_encoder = "libvpx-vp9",
     .video_name = "VP9 (libvpx-vp9)",
     .audio_encoder = "libopus",
     .audio_name = "Opus (libopus)",
     .video_options = "crf=30:b=0:deadline=realtime:cpu-used=8:row-mt=1:tile-columns=2",
     .audio_rate = 48000,
     .audio_bit_rate = 96000},
};
static_assert(sizeof FORMATS / sizeof FORMATS[0] == EXPORT_FORMAT_COUNT, "a row per suffix");
constexpr const ExportFormat* MP4 = &FORMATS[0];

// Everything an export holds between open and close; all null or zero while closed.
struct VideoExport {
  const ExportFormat* format;
  AVFormatContext* muxer;
  AVCodecContext* video;
  AVCodecContext* audio;
  AVStream* video_stream;
  AVStream* audio_stream;
  AVFrame* picture;  // 1600x1200 yuv420p
  AVFrame* sound;    // one audio encoder frame
  AVPacket* packet;
  SwrContext* resampler;
  AVAudioFifo* fifo;      // converted samples waiting for a whole encoder frame
  uint8_t* converted[1];  // one Tick's samples in the encoder's format (mono: one plane)
  int64_t frames;         // pictures sent, the next picture's timestamp
  int64_t samples_sent;   // audio samples sent, the next audio frame's timestamp
  bool file_open;
};

VideoExport exporter;
// The export's first failure, from open to the next open (closing frees the rest).
RecorderResult export_failure;

// Colours of the 256 palette entries: luma, and chroma in 1/256 steps so that two can be
// averaged before rounding.
struct ColourTable {
  uint8_t luma[DAC_COLOURS];
  int32_t cb[DAC_COLOURS];
  int32_t cr[DAC_COLOURS];
};

// BT.709 with studio range (luma 16..235, chroma 16..240), as the streams are tagged.
void colour_table_build(const uint8_t* palette, uint32_t fade, ColourTable& t) {
  constexpr double KR = 0.2126;
  constexpr double KB = 0.0722;
  for (int i = 0; i < DAC_COLOURS; ++i) {
    // The components exactly as the AVI's 32-bit frame holds them.
    double r = double((dac_to_8bit(palette[3 * i]) * fade) >> 8);
    double g = double((dac_to_8bit(palette[3 * i + 1]) * fade) >> 8);
    double b = double((dac_to_8bit(palette[3 * i + 2]) * fade) >> 8);
    double y = KR * r + (1 - KR - KB) * g + KB * b;
    t.luma[i] = uint8_t(16.5 + y * 219 / 255);
    t.cb[i] = int32_t((128 + (b - y) / (2 * (1 - KB)) * 224 / 255) * 256 + 0.5);
    t.cr[i] = int32_t((128 + (r - y) / (2 * (1 - KR)) * 224 / 255) * 256 + 0.5);
  }
}

// Scales the 320x200 picture into the 1600x1200 frame: each pixel a 5x6 luma block. Chroma
// has one sample per 2x2 luma pixels; six rows are three chroma rows, but five columns are two
// and a half chroma columns, so every fifth chroma sample straddles two source pixels and
// takes the mean of their chroma, as a box filter over the full picture would.
void picture_fill(const uint8_t* pixels, const ColourTable& t, AVFrame* f) {
  for (uint32_t sy = 0; sy < uint32_t(SCREEN_HEIGHT); ++sy) {
    const uint8_t* src = pixels + sy * SCREEN_WIDTH;
    uint8_t* luma = f->data[0] + ptrdiff_t(sy * EXPORT_SCALE_Y) * f->linesize[0];
    for (uint32_t sx = 0; sx < uint32_t(SCREEN_WIDTH); ++sx) {
      std::memset(luma + sx * EXPORT_SCALE_X, t.luma[src[sx]], EXPORT_SCALE_X);
    }
    for (uint32_t k = 1; k < EXPORT_SCALE_Y; ++k) {
      std::memcpy(luma + ptrdiff_t(k) * f->linesize[0], luma, EXPORT_WIDTH);
    }
    uint32_t chroma_row = sy * EXPORT_SCALE_Y / 2;
    uint8_t* cb = f->data[1] + ptrdiff_t(chroma_row) * f->linesize[1];
    uint8_t* cr = f->data[2] + ptrdiff_t(chroma_row) * f->linesize[2];
    for (uint32_t cx = 0; cx < EXPORT_WIDTH / 2; ++cx) {
      uint8_t a = src[2 * cx / EXPORT_SCALE_X];
      uint8_t b = src[(2 * cx + 1) / EXPORT_SCALE_X];
      cb[cx] = uint8_t((t.cb[a] + t.cb[b] + 256) >> 9);
      cr[cx] = uint8_t((t.cr[a] + t.cr[b] + 256) >> 9);
    }
    for (uint32_t k = 1; k < EXPORT_SCALE_Y / 2; ++k) {
      std::memcpy(cb + ptrdiff_t(k) * f->linesize[1], cb, EXPORT_WIDTH / 2);
      std::memcpy(cr + ptrdiff_t(k) * f->linesize[2], cr, EXPORT_WIDTH / 2);
    }
  }
}

const ExportFormat* format_for(const char* name) {
  int format = video_export_format(name);
  return format < 0 ? nullptr : &FORMATS[format];
}

// Keeps the first failure, for the line on standard error that names the file: what failed and
// FFmpeg's reason.
int fail(int status, const char* what, int av_error) {
  if (export_failure.status == REC_OK) {
    char reason[AV_ERROR_MAX_STRING_SIZE] = "";
    if (av_error != 0) av_strerror(av_error, reason, sizeof reason);
    export_failure.status = status;
    std::snprintf(export_failure.reason, sizeof export_failure.reason, "%s%s%s", what,
                  reason[0] ? ": " : "", reason);
  }
  return status;
}

int fail_open(const char* what, int av_error) {
  return fail(av_error == AVERROR(ENOMEM) ? REC_NO_MEMORY : REC_CANNOT_CREATE, what, av_error);
}

// A file operation's failure: told as the AVI's are, by the system's error number, when FFmpeg
// passes one on; else in FFmpeg's words.
int fail_file(int status, const char* what, int av_error) {
  const int error_number = AVUNERROR(av_error);
  if (av_error >= 0 || error_number >= ERRNO_MAX) return fail(status, what, av_error);
  if (export_failure.status == REC_OK) {
    export_failure.status = status;
    export_failure.error_number = error_number;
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
  avcodec_free_context(&e.video);
  avcodec_free_context(&e.audio);
  av_frame_free(&e.picture);
  av_frame_free(&e.sound);
  av_packet_free(&e.packet);
  swr_free(&e.resampler);
  if (e.fifo) av_audio_fifo_free(e.fifo);
  e.fifo = nullptr;
  av_freep(&e.converted[0]);
  if (e.muxer) {
    if (e.file_open) avio_closep(&e.muxer->pb);
    avformat_free_context(e.muxer);
  }
  e = VideoExport{};
}

// Passes every packet the encoder has ready to the muxer.
int drain(AVCodecContext* codec, AVStream* stream) {
  VideoExport& e = exporter;
  for (;;) {
    int r = avcodec_receive_packet(codec, e.packet);
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return 0;
    if (r < 0) return r;
    av_packet_rescale_ts(e.packet, codec->time_base, stream->time_base);
    e.packet->stream_index = stream->index;
    r = av_interleaved_write_frame(e.muxer, e.packet);  // takes the packet's data
    if (r < 0) return r;
  }
}

int encode(AVCodecContext* codec, AVStream* stream, const AVFrame* frame) {
  int r = avcodec_send_frame(codec, frame);
  if (r < 0) return r;
  return drain(codec, stream);
}

// Encodes whole audio frames from the queue; with `last`, also the rest as a shorter frame.
int encode_queued_sound(bool last) {
  VideoExport& e = exporter;
  int frame_size = e.audio->frame_size;
  for (;;) {
    int queued = av_audio_fifo_size(e.fifo);
    int n = queued < frame_size ? queued : frame_size;
    if (n == 0 || (n < frame_size && !last)) return 0;
    int r = av_frame_make_writable(e.sound);
    if (r < 0) return r;
    e.sound->nb_samples = n;
    if (av_audio_fifo_read(e.fifo, reinterpret_cast<void**>(e.sound->data), n) != n) {
      return AVERROR_BUG;
    }
    e.sound->pts = e.samples_sent;
    e.samples_sent += n;
    r = encode(e.audio, e.audio_stream, e.sound);
    if (r < 0) return r;
  }
}

// Converts samples (null: the resampler's remainder) and queues them for the audio encoder.
int queue_sound(const int16_t* samples, int count) {
  VideoExport& e = exporter;
  const uint8_t* in[1] = {reinterpret_cast<const uint8_t*>(samples)};
  for (;;) {
    int n = swr_convert(e.resampler, e.converted, CONVERTED_CAPACITY, samples ? in : nullptr,
                        samples ? count : 0);
    if (n < 0) return n;
    if (n > 0 && av_audio_fifo_write(e.fifo, reinterpret_cast<void**>(e.converted), n) < n) {
      return AVERROR(ENOMEM);
    }
    if (samples || n == 0) return 0;
  }
}

int open_video_encoder(const AVCodec* codec) {
  VideoExport& e = exporter;
  e.video = avcodec_alloc_context3(codec);
  if (!e.video) return AVERROR(ENOMEM);
  AVCodecContext* c = e.video;
  c->width = EXPORT_WIDTH;
  c->height = EXPORT_HEIGHT;
  c->sample_aspect_ratio = AVRational{1, 1};
  c->pix_fmt = AV_PIX_FMT_YUV420P;
  c->time_base = AVRational{1, FRAME_RATE};
  c->framerate = AVRational{FRAME_RATE, 1};
  c->gop_size = KEY_INTERVAL;
  c->color_range = AVCOL_RANGE_MPEG;
  c->colorspace = AVCOL_SPC_BT709;
  c->color_primaries = AVCOL_PRI_BT709;
  c->color_trc = AVCOL_TRC_BT709;
  c->thread_count = 0;  // the encoder's own choice
  if (e.muxer->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  AVDictionary* options = nullptr;
  int r = av_dict_parse_string(&options, e.format->video_options, "=", ":", 0);
  if (r >= 0) r = avcodec_open2(c, codec, &options);
  // An option the encoder did not take is a mistake in the table, not a matter of the machine.
  if (r >= 0 && av_dict_count(options) > 0) r = AVERROR(EINVAL);
  av_dict_free(&options);
  return r;
}

int open_audio_encoder(const AVCodec* codec) {
  VideoExport& e = exporter;
  e.audio = avcodec_alloc_context3(codec);
  if (!e.audio) return AVERROR(ENOMEM);
  AVCodecContext* c = e.audio;
  c->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
  c->sample_rate = e.format->audio_rate;
  av_channel_layout_default(&c->ch_layout, 1);
  c->bit_rate = e.format->audio_bit_rate;
  c->time_base = AVRational{1, e.format->audio_rate};
  if (e.muxer->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  return avcodec_open2(c, codec, nullptr);
}

int open_sound_path() {
  VideoExport& e = exporter;
  AVChannelLayout mono{};
  av_channel_layout_default(&mono, 1);
  int r = swr_alloc_set_opts2(&e.resampler, &mono, e.audio->sample_fmt, e.audio->sample_rate, &mono,
                              AV_SAMPLE_FMT_S16, SOURCE_RATE, 0, nullptr);
  if (r < 0) return r;
  r = swr_init(e.resampler);
  if (r < 0) return r;
  int frame_size = e.audio->frame_size > 0 ? e.audio->frame_size : 1024;
  e.fifo = av_audio_fifo_alloc(e.audio->sample_fmt, 1, 4 * frame_size);
  if (!e.fifo) return AVERROR(ENOMEM);
  r = av_samples_alloc(e.converted, nullptr, 1, CONVERTED_CAPACITY, e.audio->sample_fmt, 0);
  if (r < 0) return r;

  e.sound = av_frame_alloc();
  if (!e.sound) return AVERROR(ENOMEM);
  e.sound->format = e.audio->sample_fmt;
  e.sound->sample_rate = e.audio->sample_rate;
  e.sound->nb_samples = frame_size;
  r = av_channel_layout_copy(&e.sound->ch_layout, &mono);
  if (r < 0) return r;
  return av_frame_get_buffer(e.sound, 0);
}

AVStream* add_stream(const AVCodecContext* codec) {
  VideoExport& e = exporter;
  AVStream* s = avformat_new_stream(e.muxer, nullptr);
  if (!s) return nullptr;
  if (avcodec_parameters_from_context(s->codecpar, codec) < 0) return nullptr;
  s->time_base = codec->time_base;
  return s;
}
}  // namespace

const char* video_export_missing() { return nullptr; }

int video_export_open(const char* name) {
  video_export_reset();
  export_failure = RecorderResult{};
  VideoExport& e = exporter;
  e.format = format_for(name);
  if (!e.format) return fail(REC_CANNOT_CREATE, "not an .mp4 or .webm name", 0);
  av_log_set_level(AV_LOG_QUIET);  // failures are told once, with the recording's result

  // The encoders first: an FFmpeg built without one leaves no empty file behind.
  const AVCodec* video_codec = avcodec_find_encoder_by_name(e.format->video_encoder);
  const AVCodec* audio_codec = avcodec_find_encoder_by_name(e.format->audio_encoder);
  char what[128];
  if (!video_codec || !audio_codec) {
    std::snprintf(what, sizeof what, "this FFmpeg has no %s encoder",
                  video_codec ? e.format->audio_name : e.format->video_name);
    return fail(REC_CANNOT_CREATE, what, 0);
  }

  // The name is a file name whatever it holds: "file:" keeps FFmpeg from reading a protocol
  // ("http:", "pipe:") into it, and no other protocol is allowed.
  char url[NAME_BYTES + 8];
  std::snprintf(url, sizeof url, "file:%s", name);
  int r = avformat_alloc_output_context2(&e.muxer, nullptr, e.format->muxer, url);
  if (r < 0 || !e.muxer) {
    int status = fail_open("cannot set up the file", r < 0 ? r : AVERROR(ENOMEM));
    release();
    return status;
  }
  av_opt_set(e.muxer, "protocol_whitelist", "file", 0);

  r = open_video_encoder(video_codec);
  if (r < 0) {
    std::snprintf(what, sizeof what, "cannot start the %s encoder", e.format->video_name);
    int status = fail_open(what, r);
    release();
    return status;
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
  e.picture = av_frame_alloc();
  if (e.packet && e.picture) {
    e.picture->format = AV_PIX_FMT_YUV420P;
    e.picture->width = EXPORT_WIDTH;
    e.picture->height = EXPORT_HEIGHT;
    r = av_frame_get_buffer(e.picture, 0);
  } else {
    r = AVERROR(ENOMEM);
  }
  e.video_stream = r < 0 ? nullptr : add_stream(e.video);
  e.audio_stream = r < 0 ? nullptr : add_stream(e.audio);
  if (!e.video_stream || !e.audio_stream) {
    int status = fail_open("cannot set up the file", r < 0 ? r : AVERROR(ENOMEM));
    release();
    return status;
  }
  e.video_stream->avg_frame_rate = AVRational{FRAME_RATE, 1};
  e.video_stream->r_frame_rate = AVRational{FRAME_RATE, 1};

  AVDictionary* io_options = nullptr;
  av_dict_set(&io_options, "protocol_whitelist", "file", 0);
  r = avio_open2(&e.muxer->pb, url, AVIO_FLAG_WRITE, nullptr, &io_options);
  av_dict_free(&io_options);
  if (r < 0) {
    int status = r == AVERROR(ENOMEM) ? fail_open("cannot create the file", r)
                                      : fail_file(REC_CANNOT_CREATE, "cannot create the file", r);
    release();
    return status;
  }
  e.file_open = true;

  // MP4: the index moves to the front at the end, so that a browser plays while it loads.
  AVDictionary* muxer_options = nullptr;
  if (e.format == MP4) av_dict_set(&muxer_options, "movflags", "+faststart", 0);
  r = avformat_write_header(e.muxer, &muxer_options);
  av_dict_free(&muxer_options);
  if (r >= 0) avio_flush(e.muxer->pb);  // a disk that refuses writes says so now
  if (r < 0 || e.muxer->pb->error < 0) {
    int status = fail_write(r < 0 ? r : e.muxer->pb->error);
    release();
    return status;
  }
  return REC_OK;
}

int video_export_frame(const uint8_t* pixels, const uint8_t* palette, uint32_t fade,
                       const int16_t* audio, uint32_t samples) {
  VideoExport& e = exporter;
  if (!e.muxer) return REC_WRITE_ERROR;
  ColourTable colours;
  colour_table_build(palette, fade, colours);
  int r = av_frame_make_writable(e.picture);
  if (r < 0) return fail_write(r);
  picture_fill(pixels, colours, e.picture);
  e.picture->pts = e.frames++;
  r = encode(e.video, e.video_stream, e.picture);
  if (r >= 0) r = queue_sound(audio, int(samples));
  if (r >= 0) r = encode_queued_sound(false);
  if (r >= 0 && e.muxer->pb->error < 0) r = e.muxer->pb->error;
  return r < 0 ? fail_write(r) : REC_OK;
}

int video_export_close() {
  VideoExport& e = exporter;
  if (!e.muxer) return REC_OK;
  // The encoders' delayed frames and the resampler's last samples, then the trailer.
  int r = queue_sound(nullptr, 0);
  if (r >= 0) r = encode_queued_sound(true);
  if (r >= 0) r = encode(e.audio, e.audio_stream, nullptr);
  if (r >= 0) r = encode(e.video, e.video_stream, nullptr);
  if (r >= 0) r = av_write_trailer(e.muxer);
  if (r >= 0) avio_flush(e.muxer->pb);
  if (r >= 0 && e.muxer->pb->error < 0) r = e.muxer->pb->error;
  int status = r < 0 ? fail_write(r) : REC_OK;
  if (e.file_open) {
    int closed = avio_closep(&e.muxer->pb);
    e.file_open = false;
    if (closed < 0 && status == REC_OK) status = fail_write(closed);
  }
  release();
  return status;
}

void video_export_reset() { release(); }

const RecorderResult& video_export_failure() { return export_failure; }
