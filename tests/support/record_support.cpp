// Test support for the recorder: AVI reader, zlib-based ZMBV decoder, scratch folders and
// outside tools: whether one is installed, and what ffprobe says of a file.
#include "support/record_support.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "support/program_runner.h"

std::vector<uint8_t> record_read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

uint32_t record_u32(const std::vector<uint8_t>& b, size_t at) {
  if (at + 4 > b.size()) return 0;
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
         uint32_t(b[at + 3]) << 24;
}

uint16_t record_u16(const std::vector<uint8_t>& b, size_t at) {
  if (at + 2 > b.size()) return 0;
  return uint16_t(b[at] | b[at + 1] << 8);
}

std::string record_fourcc(const std::vector<uint8_t>& b, size_t at) {
  if (at + 4 > b.size()) return "";
  return std::string(reinterpret_cast<const char*>(b.data() + at), 4);
}

RecordAvi record_parse_avi(const std::string& path) {
  RecordAvi avi;
  avi.bytes = record_read_file(path);
  const auto& b = avi.bytes;
  if (record_fourcc(b, 0) != "RIFF" || record_fourcc(b, 8) != "AVI ") {
    avi.error = "not a RIFF AVI file";
    return avi;
  }
  // Top-level: the hdrl list, the movi list, idx1.
  size_t at = 12;
  while (at + 8 <= b.size()) {
    std::string id = record_fourcc(b, at);
    uint32_t size = record_u32(b, at + 4);
    if (id == "LIST" && record_fourcc(b, at + 8) == "movi") {
      avi.movi_code = at + 8;
      avi.movi_end = at + 8 + size;
      size_t c = at + 12;
      while (c + 8 <= avi.movi_end && c + 8 <= b.size()) {
        uint32_t chunk_size = record_u32(b, c + 4);
        avi.chunks.push_back({record_fourcc(b, c), c, chunk_size});
        c += 8 + chunk_size + (chunk_size & 1);
      }
      if (c != avi.movi_end) avi.error = "movi chunks do not end where the movi list does";
    } else if (id == "idx1") {
      avi.has_index = true;
      for (size_t e = at + 8; e + 16 <= at + 8 + size && e + 16 <= b.size(); e += 16) {
        avi.index.push_back({record_fourcc(b, e), record_u32(b, e + 4), record_u32(b, e + 8),
                             record_u32(b, e + 12)});
      }
    }
    at += 8 + size + (size & 1);
  }
  return avi;
}

namespace {
constexpr size_t PICTURE_BYTES = 256000;
constexpr size_t ROW_BYTES = 1280;
constexpr int BLOCKS_X = 20;
constexpr int BLOCKS_Y = 13;
constexpr size_t TABLE_BYTES = BLOCKS_X * BLOCKS_Y * 2;
}  // namespace

RecordZmbvDecoder::RecordZmbvDecoder() : stream_(new z_stream{}), picture_(PICTURE_BYTES) {}

RecordZmbvDecoder::~RecordZmbvDecoder() {
  auto* z = static_cast<z_stream*>(stream_);
  if (stream_open_) inflateEnd(z);
  delete z;
}

bool RecordZmbvDecoder::decode(const uint8_t* data, size_t size) {
  auto* z = static_cast<z_stream*>(stream_);
  if (size < 1) {
    error = "empty frame";
    return false;
  }
  last_key_ = (data[0] & 1) != 0;
  size_t skip = 1;
  if (last_key_) {
    static const uint8_t header[7] = {1, 0, 1, 1, 8, 16, 16};
    if (size < 7 || std::memcmp(data, header, 7) != 0) {
      error = "unexpected key frame header";
      return false;
    }
    skip = 7;
    if (stream_open_) inflateEnd(z);
    *z = z_stream{};
    if (inflateInit(z) != Z_OK) {
      error = "inflateInit failed";
      return false;
    }
    stream_open_ = true;
  } else if (!stream_open_) {
    error = "delta frame without a key frame";
    return false;
  }
  inflated_.assign(PICTURE_BYTES + TABLE_BYTES + 1, 0);  // one spare byte catches overruns
  z->next_in = const_cast<Bytef*>(data + skip);
  z->avail_in = uInt(size - skip);
  z->next_out = inflated_.data();
  z->avail_out = uInt(inflated_.size());
  int rc = inflate(z, Z_SYNC_FLUSH);
  if (rc != Z_OK || z->avail_in != 0) {
    error = "inflate: rc " + std::to_string(rc) + ", " + std::to_string(z->avail_in) +
            " bytes left over";
    return false;
  }
  inflated_.resize(inflated_.size() - z->avail_out);

  if (last_key_) {
    if (inflated_.size() != PICTURE_BYTES) {
      error = "key frame inflates to " + std::to_string(inflated_.size()) + " bytes";
      return false;
    }
    picture_ = inflated_;
    return true;
  }
  if (inflated_.size() < TABLE_BYTES) {
    error = "delta frame shorter than its block table";
    return false;
  }
  size_t xor_at = TABLE_BYTES;
  for (int by = 0; by < BLOCKS_Y; ++by) {
    for (int bx = 0; bx < BLOCKS_X; ++bx) {
      uint8_t vx = inflated_[2 * (by * BLOCKS_X + bx)];
      uint8_t vy = inflated_[2 * (by * BLOCKS_X + bx) + 1];
      if ((vx & ~1) != 0 || vy != 0) {
        error = "block with a motion vector";
        return false;
      }
      if (!(vx & 1)) continue;
      int rows = by == BLOCKS_Y - 1 ? 8 : 16;
      for (int r = 0; r < rows; ++r) {
        if (xor_at + 64 > inflated_.size()) {
          error = "XOR data ends early";
          return false;
        }
        uint8_t* p = picture_.data() + (by * 16 + r) * ROW_BYTES + bx * 64;
        for (int i = 0; i < 64; ++i) p[i] ^= inflated_[xor_at++];
      }
    }
  }
  if (xor_at != inflated_.size()) {
    error = "XOR data longer than the changed blocks";
    return false;
  }
  return true;
}

RecordScratch::RecordScratch() {
  std::string pattern = (std::filesystem::temp_directory_path() / "corvandel-rec-XXXXXX").string();
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (mkdtemp(buffer.data())) path_ = buffer.data();
}

RecordScratch::~RecordScratch() {
  std::error_code ignored;
  if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

bool record_have_tool(const char* name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string candidate = dirs.substr(start, end - start) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

std::map<std::string, std::string> record_probe(const std::string& folder, const std::string& file,
                                                const std::vector<std::string>& what) {
  std::vector<std::string> argv = {"ffprobe", "-v", "error"};
  argv.insert(argv.end(), what.begin(), what.end());
  argv.insert(argv.end(), {"-of", "default=nw=1", file});
  RunResult run = run_command(argv, {.folder = folder});
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  std::map<std::string, std::string> fields;
  size_t at = 0;
  while (at < run.out.size()) {
    size_t end = run.out.find('\n', at);
    if (end == std::string::npos) end = run.out.size();
    std::string line = run.out.substr(at, end - at);
    size_t eq = line.find('=');
    if (eq != std::string::npos) fields[line.substr(0, eq)] = line.substr(eq + 1);
    at = end + 1;
  }
  return fields;
}

std::string record_avi_sound(const std::string& path) {
  RecordAvi avi = record_parse_avi(path);
  EXPECT_EQ(avi.error, "");
  std::string bytes;
  for (const RecordChunk& chunk : avi.chunks) {
    if (chunk.id != "01wb") continue;
    bytes.append(reinterpret_cast<const char*>(avi.bytes.data() + chunk.offset + 8), chunk.size);
  }
  return bytes;
}

std::string record_decoded_sound(const std::string& folder, const std::string& file) {
  RunResult run = run_command({"ffmpeg", "-v", "error", "-i", file, "-map", "0:a:0", "-ac", "1",
                               "-ar", "22050", "-f", "s16le", "-"},
                              {.folder = folder});
  EXPECT_EQ(run.exit_status, 0) << run.err;
  return run.out;
}

std::vector<int16_t> record_samples(const std::string& bytes) {
  std::vector<int16_t> samples(bytes.size() / 2);
  for (size_t i = 0; i < samples.size(); ++i) {
    samples[i] = int16_t(uint16_t(uint8_t(bytes[2 * i]) | uint8_t(bytes[2 * i + 1]) << 8));
  }
  return samples;
}

double record_correlation(const std::vector<int16_t>& a, const std::vector<int16_t>& b, int lag) {
  double ab = 0, aa = 0, bb = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    long j = long(i) + lag;
    if (j < 0 || size_t(j) >= b.size()) continue;
    ab += double(a[i]) * b[size_t(j)];
    aa += double(a[i]) * a[i];
    bb += double(b[size_t(j)]) * b[size_t(j)];
  }
  return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0;
}

RecordBestLag record_best_lag(const std::vector<int16_t>& a, const std::vector<int16_t>& b,
                              int reach) {
  RecordBestLag best;
  for (int lag = -reach; lag <= reach; ++lag) {
    double r = record_correlation(a, b, lag);
    if (r > best.correlation) best = {lag, r};
  }
  return best;
}
