// Test support for the recorder: an AVI reader, an independent ZMBV decoder built on zlib's
// inflate, a scratch folder, whether an outside tool is installed and what ffprobe says of a file.
// Programs are run by support/program_runner.h.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

std::vector<uint8_t> record_read_file(const std::string& path);
uint32_t record_u32(const std::vector<uint8_t>& bytes, size_t at);
uint16_t record_u16(const std::vector<uint8_t>& bytes, size_t at);
std::string record_fourcc(const std::vector<uint8_t>& bytes, size_t at);

struct RecordChunk {
  std::string id;
  size_t offset;  // of the chunk header in the file
  uint32_t size;
};

struct RecordIndexEntry {
  std::string id;
  uint32_t flags;
  uint32_t offset;
  uint32_t size;
};

// A recording split into its parts; `error` says what does not fit the AVI layout, if anything.
struct RecordAvi {
  std::vector<uint8_t> bytes;
  size_t movi_code = 0;             // offset of the "movi" code
  size_t movi_end = 0;              // end of the movi list as its size says
  std::vector<RecordChunk> chunks;  // walked from the movi list in file order
  std::vector<RecordIndexEntry> index;
  bool has_index = false;
  std::string error;
};
RecordAvi record_parse_avi(const std::string& path);

// Decodes ZMBV frames as the format defines them (key frames restart the inflater, every frame
// is inflated with a sync flush, XOR blocks with zero vectors), independently of the encoder.
class RecordZmbvDecoder {
 public:
  RecordZmbvDecoder();
  ~RecordZmbvDecoder();
  RecordZmbvDecoder(const RecordZmbvDecoder&) = delete;
  RecordZmbvDecoder& operator=(const RecordZmbvDecoder&) = delete;

  // Decodes one frame's bytes; false with `error` set when they are not a valid frame.
  bool decode(const uint8_t* data, size_t size);
  const std::vector<uint8_t>& picture() const { return picture_; }
  // What the last frame inflated to: the raw picture, or the block table and XOR rows.
  const std::vector<uint8_t>& inflated() const { return inflated_; }
  bool last_was_key() const { return last_key_; }
  std::string error;

 private:
  void* stream_ = nullptr;  // z_stream
  bool stream_open_ = false;
  bool last_key_ = false;
  std::vector<uint8_t> picture_;
  std::vector<uint8_t> inflated_;
};

// A fresh empty folder, removed with its contents on destruction.
class RecordScratch {
 public:
  RecordScratch();
  ~RecordScratch();
  RecordScratch(const RecordScratch&) = delete;
  RecordScratch& operator=(const RecordScratch&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

bool record_have_tool(const char* name);  // e.g. "ffmpeg", found on PATH

// ffprobe's key=value lines for `file` in `folder`, asked with `what` (its options such as
// -select_streams and -show_entries); ffprobe must answer without an error.
std::map<std::string, std::string> record_probe(const std::string& folder, const std::string& file,
                                                const std::vector<std::string>& what);

// The sound of recordings, for comparing a file's track with the AVI's.
// The AVI's sound track: its "01wb" chunks' bytes, in order (16-bit little-endian samples).
std::string record_avi_sound(const std::string& path);
// A file's (first) sound stream decoded by ffmpeg to 16-bit little-endian mono at 22050 Hz;
// ffmpeg must succeed.
std::string record_decoded_sound(const std::string& folder, const std::string& file);
// 16-bit little-endian sample bytes as samples.
std::vector<int16_t> record_samples(const std::string& bytes);
// The normalised correlation of `b` against `a` shifted by `lag` samples.
double record_correlation(const std::vector<int16_t>& a, const std::vector<int16_t>& b, int lag);
// The lag within -`reach`..`reach` samples at which `b` follows `a` best, and the correlation
// there (the first such lag on a tie).
struct RecordBestLag {
  int lag = 0;
  double correlation = -1;
};
RecordBestLag record_best_lag(const std::vector<int16_t>& a, const std::vector<int16_t>& b,
                              int reach);
