// The export module, corvandel-export.so: the recordings written through FFmpeg's libraries.
// MP4 (H.264 by libx264, AAC) and WebM (AV1 by SVT-AV1, Opus) carry the picture, each
// recorded Tick scaled to 1600x1200 (5x6 blocks) in BT.709 YUV 4:2:0; FLAC and Ogg Opus carry
// the sound alone. The sound is converted by libswresample to the audio encoder's format and
// rate (AAC and FLAC at 22050 Hz, Opus at 48 kHz). The program loads this module only when a
// recording's name asks for one of these formats (record/export_module.h); the encoders run
// their own threads.
//
// A picture that exactly repeats the one before is not encoded again: the frame before lasts
// longer (variable frame rate, every time a whole Tick of 1/70 s). The file is written so that
// a recording cut off (a kill, a crash, a full disk) keeps what it wrote: MP4 as fragments of
// about a second, each with its own index, WebM as clusters of at most a second, FLAC and Ogg
// as they come, flushed as they are made. Closing the file then finishes it: the MP4, FLAC and
// Ogg files are copied once more, stream for stream, into their final form (the MP4 with one
// index at the front, each with its chapters); the WebM gets its chapters with its index.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/machine.h"
#include "record/export_module.h"
#include "record/recorder_status.h"
#include "record/zmbv.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libavutil/mathematics.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace {
// Every source pixel becomes a 5x6 block: 1600x1200, square pixels, the 4:3 screen.
constexpr uint32_t EXPORT_SCALE_X = DISPLAY_SCALE_X;
constexpr uint32_t EXPORT_SCALE_Y = DISPLAY_SCALE_Y;
constexpr uint32_t EXPORT_WIDTH = DISPLAY_WIDTH;
constexpr uint32_t EXPORT_HEIGHT = DISPLAY_HEIGHT;
constexpr int SOURCE_RATE = int(AUDIO_RATE);  // the recording's sound: 315 samples per Tick, mono
constexpr int FRAME_RATE = int(TICKS_PER_SECOND);
// A key frame every 5 s.
constexpr int KEY_INTERVAL = 5 * FRAME_RATE;
// Variable rate only: a still picture is encoded again after a second, so that it reaches the
// file.
constexpr int64_t LONGEST_HOLD = FRAME_RATE;
constexpr int CONVERTED_CAPACITY = 4096;  // samples; one Tick at 48 kHz is 686
constexpr size_t NAME_BYTES = 512;
constexpr int ERRNO_MAX = 4096;          // FFmpeg's own error codes lie far above the system's
constexpr size_t DURATION_SLOTS = 1024;  // pictures inside the encoder, far more than it holds
constexpr const char* FRAGMENT_SECONDS_US = "1000000";
constexpr const char* CLUSTER_MS = "1000";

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
constexpr ExportFormat FORMATS[] = {
    // H.264 High and AAC-LC; AAC runs at the show's own rate, so the sound is not resampled.
    // Flat areas with hard edges: a low CRF keeps the 5x6 blocks crisp, the animation tune
    // deblocks less and keeps more reference frames. Every picture x264 holds is a 1600x1200
    // frame with its half-pixel planes, about 12 MB: a lookahead of 4 pictures, 2 B-frames and
    // 2 threads that share each picture by slices (rather than a picture each, which holds
    // three more) keep the whole show's export at about 160 MB (the defaults held about 21
    // pictures, 275 MB), for a file 0.7 % larger and 0.8 dB below the defaults, at twice real
    // time on two cores.
    {".mp4", "mp4", "libx264", "H.264 (libx264)", "aac", "AAC",
     "preset=veryfast:tune=animation:profile=high:crf=22:rc-lookahead=4:bf=2:threads=3:"
     "x264-params=sliced-threads=0\\:me=dia\\:subme=1",
     "", "movflags=+faststart", SOURCE_RATE, 96000, Finish::REWRITE, ChapterStyle::CHAPTERS},
    // AV1 by SVT-AV1 at constant quality and Opus, which takes 48 kHz: the sound is resampled.
    // On the night pan, the heartbeat and the wall at dawn (30 s) it made files 27 % smaller
    // than the MP4's at 0.3 dB more, for 1.4 times x264's CPU; VP9 (libvpx, realtime, speed 8)
    // needed half as much again as the MP4 for the same quality, and six times x264's CPU in its
    // good mode to come near its size. No look-ahead (it only costs memory and time on these
    // flat pictures) and two threads, as the MP4's x264.
    {".webm", "webm", "libsvtav1", "AV1 (SVT-AV1)", "libopus", "Opus (libopus)",
     "preset=12:crf=34:svtav1-params=lp=2\\:lookahead=0", "", "", 48000, 96000, Finish::TRAILER,
     ChapterStyle::CHAPTERS},
    // The recording's own samples, lossless.
    {".flac", "flac", nullptr, nullptr, "flac", "FLAC", "", "", "", SOURCE_RATE, 0, Finish::REWRITE,
     ChapterStyle::COMMENTS},
    // Opus at 48 kHz, as the WebM's sound.
    {".opus", "ogg", nullptr, nullptr, "libopus", "Opus (libopus)", "", "", "", 48000, 96000,
     Finish::REWRITE, ChapterStyle::COMMENTS},
};

struct Chapter {
  int64_t frame;  // the Tick it starts at, from the recording's first
  std::string title;
};

// Everything an export holds between open and close; all null or zero while closed.
struct VideoExport {
  const ExportHost* host;
  const ExportFormat* format;
  std::string name;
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
  int64_t frames;         // Ticks received
  int64_t pictures_sent;  // to the picture encoder
  bool holding;           // `picture` holds a picture not yet sent to the encoder
  int64_t held_since;     // the Tick it starts at
  int64_t durations[DURATION_SLOTS];  // Ticks each picture in the encoder lasts, by its time
  int64_t samples_sent;               // audio samples sent, the next audio frame's timestamp
  bool variable_rate;  // repeated pictures carried by the time of the one before
  std::vector<Chapter> chapters;
  bool file_open;
  bool reported;  // a failure has been kept with the recording's result
  int failed;     // its status
};

VideoExport exporter;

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
  for (const ExportFormat& f : FORMATS) {
    if (ends_with_folded(name, f.suffix)) return &f;
  }
  return nullptr;
}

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

// Closes and frees a muxer with its file.
void muxer_free(AVFormatContext*& muxer, bool file_open) {
  if (!muxer) return;
  if (file_open) avio_closep(&muxer->pb);
  avformat_free_context(muxer);
  muxer = nullptr;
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

// Passes every packet the encoder has ready to the muxer. A picture's packet lasts as long as
// the picture did.
int drain(AVCodecContext* codec, AVStream* stream) {
  VideoExport& e = exporter;
  for (;;) {
    int r = avcodec_receive_packet(codec, e.packet);
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return 0;
    if (r < 0) return r;
    if (codec == e.video && e.packet->pts != AV_NOPTS_VALUE) {
      e.packet->duration =
          e.variable_rate ? e.durations[size_t(e.packet->pts) % DURATION_SLOTS] : 1;
    }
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

// Sends the held picture, lasting until Tick `until`.
int send_held_picture(int64_t until) {
  VideoExport& e = exporter;
  if (!e.holding) return 0;
  e.holding = false;
  e.picture->pts = e.held_since;
  e.durations[size_t(e.held_since) % DURATION_SLOTS] = until - e.held_since;
  ++e.pictures_sent;
  return encode(e.video, e.video_stream, e.picture);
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
  c->thread_count = 0;  // the encoder's own choice, unless the table sets "threads"
  if (e.muxer->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  // SVT-AV1 writes lines of its own to standard error while it starts, unless told otherwise:
  // only its warnings and errors, unless the user set its level.
  setenv("SVT_LOG", "2", 0);
  AVDictionary* options = nullptr;
  const char* extra = std::getenv("CORVANDEL_EXPORT_VIDEO_OPTIONS");  // encoder experiments
  int r = av_dict_parse_string(&options, e.format->video_options, "=", ":", 0);
  if (r >= 0 && extra && *extra) r = av_dict_parse_string(&options, extra, "=", ":", 0);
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

// Opens `url` for writing, files only: "file:" keeps FFmpeg from reading a protocol ("http:",
// "pipe:") into a name, and no other protocol is allowed.
int open_file(AVFormatContext* muxer, const char* url) {
  AVDictionary* io_options = nullptr;
  av_dict_set(&io_options, "protocol_whitelist", "file", 0);
  int r = avio_open2(&muxer->pb, url, AVIO_FLAG_WRITE, nullptr, &io_options);
  av_dict_free(&io_options);
  return r;
}

// The muxer's options as "key=value:key=value" (empty: none), parsed into `options`.
int muxer_options(const char* text, AVDictionary** options) {
  return text[0] ? av_dict_parse_string(options, text, "=", ":", 0) : 0;
}

// The options that write the file as it is recorded: a fragment or cluster about every
// second, each written as soon as it is complete.
int recording_options(const ExportFormat* f, AVDictionary** options) {
  int r = muxer_options(f->muxer_options, options);
  if (r < 0) return r;
  if (std::strcmp(f->muxer, "mp4") == 0) {
    // Each fragment has its own index (moof), so that a cut-off file plays up to its last
    // whole fragment. The file's header (an index of no samples) waits for the first fragment,
    // which tells it the pictures' reordering delay: its edit list then starts the picture at
    // 0 with the sound.
    r = av_dict_set(options, "movflags", "+frag_keyframe+empty_moov+delay_moov+default_base_moof",
                    0);
    if (r >= 0) r = av_dict_set(options, "frag_duration", FRAGMENT_SECONDS_US, 0);
  } else if (std::strcmp(f->muxer, "webm") == 0) {
    r = av_dict_set(options, "cluster_time_limit", CLUSTER_MS, 0);
  }
  return r;
}

// "hh:mm:ss.mmm" of a chapter's start, as Vorbis comments write it.
std::string comment_time(int64_t frame) {
  int64_t ms = av_rescale(frame, 1000, FRAME_RATE);
  char text[32];
  std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld.%03lld", (long long)(ms / 3600000),
                (long long)(ms / 60000 % 60), (long long)(ms / 1000 % 60), (long long)(ms % 1000));
  return text;
}

// Puts the chapters into a muxer that has not written its header (or, for Matroska, its
// trailer): each ends where the next starts, the last at `end` (Ticks).
int add_chapters(AVFormatContext* muxer, const std::vector<Chapter>& chapters, ChapterStyle style,
                 int64_t end) {
  for (size_t i = 0; i < chapters.size(); ++i) {
    const Chapter& c = chapters[i];
    int64_t stop = i + 1 < chapters.size() ? chapters[i + 1].frame : end;
    if (style == ChapterStyle::COMMENTS) {
      char key[32];
      std::snprintf(key, sizeof key, "CHAPTER%03zu", i);
      int r = av_dict_set(&muxer->metadata, key, comment_time(c.frame).c_str(), 0);
      std::snprintf(key, sizeof key, "CHAPTER%03zuNAME", i);
      if (r >= 0) r = av_dict_set(&muxer->metadata, key, c.title.c_str(), 0);
      if (r < 0) return r;
      continue;
    }
    AVChapter* chapter = static_cast<AVChapter*>(av_mallocz(sizeof(AVChapter)));
    if (!chapter) return AVERROR(ENOMEM);
    if (av_dynarray_add_nofree(&muxer->chapters, reinterpret_cast<int*>(&muxer->nb_chapters),
                               chapter) < 0) {
      av_free(chapter);
      return AVERROR(ENOMEM);
    }
    chapter->id = int64_t(i) + 1;
    chapter->time_base = AVRational{1, FRAME_RATE};
    chapter->start = c.frame;
    chapter->end = stop;
    int r = av_dict_set(&chapter->metadata, "title", c.title.c_str(), 0);
    if (r < 0) return r;
  }
  return 0;
}

// Copies the finished recording `from` stream for stream into `to`, in the format's final form
// with the chapters.
int rewrite(const char* from, const char* to) {
  VideoExport& e = exporter;
  AVFormatContext* in = nullptr;
  AVFormatContext* out = nullptr;
  AVPacket* packet = nullptr;
  bool out_open = false;
  AVDictionary* options = nullptr;
  av_dict_set(&options, "protocol_whitelist", "file", 0);
  int r = avformat_open_input(&in, from, nullptr, &options);
  av_dict_free(&options);
  if (r >= 0) r = avformat_find_stream_info(in, nullptr);  // FLAC's frames need their times
  if (r >= 0) r = avformat_alloc_output_context2(&out, nullptr, e.format->muxer, to);
  if (r >= 0 && !out) r = AVERROR(ENOMEM);
  for (unsigned i = 0; r >= 0 && i < in->nb_streams; ++i) {
    AVStream* s = avformat_new_stream(out, nullptr);
    if (!s) {
      r = AVERROR(ENOMEM);
      break;
    }
    r = avcodec_parameters_copy(s->codecpar, in->streams[i]->codecpar);
    s->codecpar->codec_tag = 0;
    s->time_base = in->streams[i]->time_base;
    s->avg_frame_rate = in->streams[i]->avg_frame_rate;
    s->r_frame_rate = in->streams[i]->r_frame_rate;
    s->sample_aspect_ratio = in->streams[i]->sample_aspect_ratio;
  }
  if (r >= 0) r = add_chapters(out, e.chapters, e.format->chapters, e.frames);
  if (r >= 0) {
    av_opt_set(out, "protocol_whitelist", "file", 0);
    r = open_file(out, to);
    out_open = r >= 0;
  }
  if (r >= 0) r = muxer_options(e.format->final_options, &options);
  if (r >= 0) r = avformat_write_header(out, &options);
  av_dict_free(&options);
  if (r >= 0) {
    packet = av_packet_alloc();
    if (!packet) r = AVERROR(ENOMEM);
  }
  while (r >= 0) {
    r = av_read_frame(in, packet);
    if (r == AVERROR_EOF) {
      r = av_write_trailer(out);
      break;
    }
    if (r < 0) break;
    AVStream* from_stream = in->streams[packet->stream_index];
    AVStream* to_stream = out->streams[packet->stream_index];
    av_packet_rescale_ts(packet, from_stream->time_base, to_stream->time_base);
    packet->pos = -1;
    r = av_interleaved_write_frame(out, packet);
  }
  if (r >= 0) avio_flush(out->pb);
  if (r >= 0 && out->pb->error < 0) r = out->pb->error;
  if (out_open) {
    int closed = avio_closep(&out->pb);
    if (r >= 0) r = closed;
  }
  av_packet_free(&packet);
  avformat_free_context(out);
  avformat_close_input(&in);
  return r;
}

// The recording as written, put into its final form in its place: written beside it under a
// name of its own, then renamed over it. If that fails, the recording stays as it was written
// (it plays) and the failure is told.
int finish_by_rewrite() {
  VideoExport& e = exporter;
  std::string spare = e.name + ".XXXXXX";
  int fd = mkstemp(spare.data());
  if (fd < 0) return AVERROR(errno);
  struct stat written {};
  if (stat(e.name.c_str(), &written) == 0) fchmod(fd, written.st_mode & 07777);
  close(fd);
  int r = rewrite(("file:" + e.name).c_str(), ("file:" + spare).c_str());
  if (r >= 0 && std::rename(spare.c_str(), e.name.c_str()) != 0) r = AVERROR(errno);
  if (r < 0) std::remove(spare.c_str());
  return r;
}
}  // namespace

namespace {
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

int export_close() {
  VideoExport& e = exporter;
  if (!e.muxer) return REC_OK;
  if (e.failed != REC_OK) {
    // A write error or the like: the file stays as it was written (it plays up to its last
    // whole fragment or cluster).
    int status = e.failed;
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
  if (status == REC_OK && e.format->finish == Finish::REWRITE) {
    r = finish_by_rewrite();
    if (r < 0) status = fail_write(r);
  }
  release();
  return status;
}

void export_reset() { release(); }

constexpr ExportModule MODULE = {
    EXPORT_MODULE_ABI, export_handles, export_open,  export_frame,
    export_chapter,    export_close,   export_reset,
};
}  // namespace

extern "C" __attribute__((visibility("default"))) const ExportModule* corvandel_export_module() {
  return &MODULE;
}
