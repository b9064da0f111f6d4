// The export's muxer.
#include "record/export_muxer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace export_ffmpeg {
namespace {
constexpr const char* FRAGMENT_SECONDS_US = "1000000";
constexpr const char* CLUSTER_MS = "1000";

// The muxer's options as "key=value:key=value" (empty: none), parsed into `options`.
int muxer_options(const char* text, AVDictionary** options) {
  return text[0] ? av_dict_parse_string(options, text, "=", ":", 0) : 0;
}

}  // namespace

void muxer_free(AVFormatContext*& muxer, bool file_open) {
  if (!muxer) return;
  if (file_open) avio_closep(&muxer->pb);
  avformat_free_context(muxer);
  muxer = nullptr;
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

std::string comment_time(int64_t frame) {
  int64_t ms = av_rescale(frame, 1000, FRAME_RATE);
  char text[32];
  std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld.%03lld", (long long)(ms / 3600000),
                (long long)(ms / 60000 % 60), (long long)(ms / 1000 % 60), (long long)(ms % 1000));
  return text;
}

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

namespace {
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

}  // namespace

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
}  // namespace export_ffmpeg
