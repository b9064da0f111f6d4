// The export's muxer.
#include "record/export_muxer.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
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

// FLAC's seek table: a point a second, each the first frame at or after it.
struct SeekPoint {
  uint64_t sample;  // the frame's first sample
  uint64_t offset;  // its first byte, counted from the first frame's
  uint32_t samples;
};
constexpr uint64_t SEEK_SPACING = MIX_RATE;
constexpr size_t SEEK_POINT_BYTES = 18;
constexpr size_t BLOCK_HEADER_BYTES = 4;
constexpr uint8_t FLAC_PADDING = 1;
constexpr uint8_t FLAC_SEEKTABLE = 3;
constexpr uint8_t FLAC_LAST_BLOCK = 0x80;
std::vector<SeekPoint> seek_points;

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
  const bool collect_seek_points = std::strcmp(e.format->muxer, "flac") == 0;
  uint64_t frames_bytes = 0;
  seek_points.clear();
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
    if (r >= 0 && collect_seek_points) {
      // The final form writes each frame as it comes, one after the other.
      const AVStream* st = in->streams[packet->stream_index];
      const uint64_t sample =
          uint64_t(av_rescale_q(packet->pts, st->time_base, AVRational{1, int(MIX_RATE)}));
      if (seek_points.empty() || sample >= seek_points.back().sample + SEEK_SPACING) {
        seek_points.push_back(SeekPoint{
            sample, frames_bytes,
            uint32_t(av_rescale_q(packet->duration, st->time_base, AVRational{1, int(MIX_RATE)}))});
      }
      frames_bytes += uint64_t(packet->size);
    }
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

uint64_t read_be(const uint8_t* p, int n) {
  uint64_t v = 0;
  for (int i = 0; i < n; ++i) v = v << 8 | p[i];
  return v;
}

void put_be(uint8_t* p, uint64_t v, int n) {
  for (int i = n - 1; i >= 0; --i, v >>= 8) p[i] = uint8_t(v & 255);
}

// Puts a SEEKTABLE into the FLAC file's last metadata block, its PADDING, in place: the frames
// stay where they are, so the points' offsets hold. The points are thinned to fit. A file whose
// last block is not a padding large enough for one point is left as it is.
int flac_add_seek_table(const char* path) {
  if (seek_points.empty()) return 0;
  FILE* f = std::fopen(path, "r+b");
  if (!f) return AVERROR(errno);
  int r = 0;
  uint8_t magic[4];
  long at = 4;
  if (std::fread(magic, 1, 4, f) != 4 || std::memcmp(magic, "fLaC", 4) != 0) {
    r = AVERROR_INVALIDDATA;
  }
  uint8_t header[BLOCK_HEADER_BYTES];
  for (;;) {
    if (r < 0 || std::fseek(f, at, SEEK_SET) != 0 ||
        std::fread(header, 1, sizeof header, f) != sizeof header) {
      if (r >= 0) r = AVERROR_INVALIDDATA;
      break;
    }
    const uint64_t length = read_be(header + 1, 3);
    if (!(header[0] & FLAC_LAST_BLOCK)) {
      at += long(BLOCK_HEADER_BYTES + length);
      continue;
    }
    if ((header[0] & 0x7f) != FLAC_PADDING || length < SEEK_POINT_BYTES) break;
    // The table, then what is left of the padding as a block of its own (or none).
    const size_t room = size_t(length);
    size_t fit = room / SEEK_POINT_BYTES;
    if (fit * SEEK_POINT_BYTES != room && room - fit * SEEK_POINT_BYTES < BLOCK_HEADER_BYTES) {
      --fit;  // the rest cannot hold a padding block's header
    }
    if (fit == 0) break;
    const size_t step = (seek_points.size() + fit - 1) / fit;
    std::vector<SeekPoint> kept;
    for (size_t i = 0; i < seek_points.size(); i += step) kept.push_back(seek_points[i]);
    const size_t table = kept.size() * SEEK_POINT_BYTES;
    std::vector<uint8_t> block(BLOCK_HEADER_BYTES + room, 0);
    const bool rest = table != room;
    block[0] = uint8_t(FLAC_SEEKTABLE | (rest ? 0 : FLAC_LAST_BLOCK));
    put_be(&block[1], table, 3);
    for (size_t i = 0; i < kept.size(); ++i) {
      uint8_t* p = &block[BLOCK_HEADER_BYTES + i * SEEK_POINT_BYTES];
      put_be(p, kept[i].sample, 8);
      put_be(p + 8, kept[i].offset, 8);
      put_be(p + 16, kept[i].samples, 2);
    }
    if (rest) {
      uint8_t* p = &block[BLOCK_HEADER_BYTES + table];
      p[0] = FLAC_PADDING | FLAC_LAST_BLOCK;
      put_be(p + 1, room - table - BLOCK_HEADER_BYTES, 3);
    }
    if (std::fseek(f, at, SEEK_SET) != 0 ||
        std::fwrite(block.data(), 1, block.size(), f) != block.size()) {
      r = AVERROR(errno);
    }
    break;
  }
  if (std::fclose(f) != 0 && r >= 0) r = AVERROR(errno);
  return r;
}
}  // namespace

namespace {
constexpr const char* SPARE_SUFFIX = ".corvandel-tmp";
constexpr size_t HASH_DIGITS = 16;

uint64_t name_hash(const std::string& text) {  // FNV-1a, 64 bits
  uint64_t h = 0xcbf29ce484222325ull;
  for (unsigned char c : text) h = (h ^ c) * 0x100000001b3ull;
  return h;
}

std::string directory_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string base_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}
}  // namespace

std::string spare_base_name(const std::string& base, size_t name_max) {
  std::string spare = "." + base + SPARE_SUFFIX;
  if (spare.size() <= name_max) return spare;
  // Too long to sit beside it: the name's start and a hash of the whole name, cut at a
  // character's first byte (UTF-8).
  char hash[HASH_DIGITS + 2];
  std::snprintf(hash, sizeof hash, "~%016llx", (unsigned long long)name_hash(base));
  const size_t fixed = 1 + (sizeof hash - 1) + std::strlen(SPARE_SUFFIX);
  size_t keep = name_max > fixed ? name_max - fixed : 0;
  if (keep > base.size()) keep = base.size();
  while (keep > 0 && (static_cast<unsigned char>(base[keep]) & 0xc0) == 0x80) --keep;
  return "." + base.substr(0, keep) + hash + SPARE_SUFFIX;
}

std::string spare_path(const std::string& target) {
  const std::string dir = directory_of(target);
  long name_max = pathconf(dir.c_str(), _PC_NAME_MAX);
  if (name_max <= 0) name_max = NAME_MAX;
  return (dir == "/" ? "" : dir) + "/" + spare_base_name(base_of(target), size_t(name_max));
}

int resolve_target() {
  VideoExport& e = exporter;
  char* resolved = realpath(e.name.c_str(), nullptr);
  if (!resolved) return AVERROR(errno);
  e.target = resolved;
  std::free(resolved);
  struct stat st {};
  if (stat(e.target.c_str(), &st) != 0) return AVERROR(errno);
  if (!S_ISREG(st.st_mode)) return AVERROR(EINVAL);
  return 0;
}

void remove_stale_spare() {
  VideoExport& e = exporter;
  if (e.target.empty()) return;
  const std::string spare = spare_path(e.target);
  // A spare another recording still holds (it is finishing a file of the same name) stays.
  const int fd = open(spare.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ELOOP) unlink(spare.c_str());  // a link under that name is not ours to follow
    return;
  }
  struct stat st {};
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0) {
    unlink(spare.c_str());
  }
  close(fd);
}

namespace {
// The target opened for reading without waiting, if it is a regular file (-1 otherwise), and
// the name FFmpeg reads it by.
int open_regular(std::string& url) {
  VideoExport& e = exporter;
  if (e.target.empty()) return -1;
  const int fd = open(e.target.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    errno = EINVAL;
    return -1;
  }
  url = "/proc/self/fd/" + std::to_string(fd);
  if (access(url.c_str(), R_OK) != 0) url = e.target;  // no /proc: the name just checked
  url = "file:" + url;
  return fd;
}
}  // namespace

int64_t frames_in_file() {
  std::string url;
  const int fd = open_regular(url);
  if (fd < 0) return 0;
  AVFormatContext* in = nullptr;
  AVDictionary* options = nullptr;
  av_dict_set(&options, "protocol_whitelist", "file", 0);
  int r = avformat_open_input(&in, url.c_str(), nullptr, &options);
  av_dict_free(&options);
  if (r >= 0) r = avformat_find_stream_info(in, nullptr);
  AVPacket* packet = r >= 0 ? av_packet_alloc() : nullptr;
  int64_t frames = 0;
  while (packet && in->nb_streams > 0 && av_read_frame(in, packet) >= 0) {
    const AVStream* s = in->streams[packet->stream_index];
    if (packet->stream_index == 0 && packet->pts != AV_NOPTS_VALUE &&
        !(packet->flags & AV_PKT_FLAG_CORRUPT)) {
      const int64_t end = av_rescale_q_rnd(packet->pts + packet->duration, s->time_base,
                                           AVRational{1, FRAME_RATE}, AV_ROUND_DOWN);
      if (end > frames) frames = end;
    }
    av_packet_unref(packet);
  }
  av_packet_free(&packet);
  avformat_close_input(&in);
  close(fd);
  return frames;
}

int finish_by_rewrite() {
  VideoExport& e = exporter;
  // The recording is read back from the file itself: opened without waiting and checked to be
  // a regular file, so that nothing that was put under the name since can hold the close.
  std::string from;
  const int source = open_regular(from);
  if (source < 0) return AVERROR(errno);
  struct stat written {};
  fstat(source, &written);
  // The copy is made beside the target under a name of its own, locked as the recording's file
  // is: once it is renamed over the target, a second recording of that name is still refused
  // until this one has ended.
  const std::string spare = spare_path(e.target);
  remove_stale_spare();  // one still held makes the open below fail (EEXIST): it is not ours
  const int fd = open(spare.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    const int error = errno;
    close(source);
    return AVERROR(error);
  }
  flock(fd, LOCK_EX | LOCK_NB);
  fchmod(fd, written.st_mode & 07777);
  int r = rewrite(from.c_str(), ("file:" + spare).c_str());
  close(source);
  if (r >= 0 && std::strcmp(e.format->muxer, "flac") == 0) r = flac_add_seek_table(spare.c_str());
  if (r >= 0 && std::rename(spare.c_str(), e.target.c_str()) != 0) r = AVERROR(errno);
  if (r < 0) unlink(spare.c_str());
  close(fd);
  return r;
}
}  // namespace export_ffmpeg
