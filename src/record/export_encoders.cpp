// The export's encoders and resampling.
#include "record/export_encoders.h"

#include <cstdlib>
#include <cstring>

namespace export_ffmpeg {
namespace {
constexpr int KEY_INTERVAL = 5 * FRAME_RATE;  // a key frame every 5 s
constexpr int CONVERTED_CAPACITY = 4096;      // samples; one Tick at 48 kHz is 686
}  // namespace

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
    if (codec == e.audio && std::strcmp(e.format->muxer, "webm") == 0 &&
        codec->initial_padding > 0) {
      // The encoder's first packet starts before 0 by its pre-skip, the samples decoders drop;
      // Matroska keeps that as the track's codec delay, and its blocks start at 0 with the
      // picture's.
      if (e.packet->pts != AV_NOPTS_VALUE) e.packet->pts += codec->initial_padding;
      if (e.packet->dts != AV_NOPTS_VALUE) e.packet->dts += codec->initial_padding;
    }
    if (codec == e.video) {
      // A picture's time rounded down into the stream's time base (WebM's milliseconds, at most
      // 1 ms early): a tool that takes it back to Ticks by rounding finds its own Tick, also
      // when it first moves the file's start to the sound's, whose first packet lies Opus's
      // pre-skip (6.5 ms, stored as 7) before 0.
      const auto down = AVRounding(AV_ROUND_DOWN | AV_ROUND_PASS_MINMAX);
      e.packet->pts = av_rescale_q_rnd(e.packet->pts, codec->time_base, stream->time_base, down);
      e.packet->dts = av_rescale_q_rnd(e.packet->dts, codec->time_base, stream->time_base, down);
      e.packet->duration = av_rescale_q(e.packet->duration, codec->time_base, stream->time_base);
      e.packet->time_base = stream->time_base;
    } else {
      av_packet_rescale_ts(e.packet, codec->time_base, stream->time_base);
    }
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
                              AV_SAMPLE_FMT_S16, int(MIX_RATE), 0, nullptr);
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

}  // namespace export_ffmpeg
