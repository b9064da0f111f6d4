// The AVI container of a recording: the file from its RIFF header to its index, one video and
// one audio chunk per recorded frame, the header fields patched at close, and the size guard.
#include "record/avi_writer.h"

#include <bit>
#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include <io.h>
#include <sys/stat.h>
#else
#include <sys/stat.h>
#endif

#include "core/alloc.h"
#include "platform/platform.h"
#include "record/zmbv.h"
#include "timer/tick_clock.h"
#include "video/frame_buffer.h"

AviWriter avi;

namespace {
static_assert(std::endian::native == std::endian::little,
              "samples and index entries are written as they lie in memory");

constexpr uint32_t MICROSECONDS_PER_FRAME = 1000000 / TICKS_PER_SECOND;  // 14285
constexpr uint32_t AVIF_HAS_INDEX = 16;
constexpr uint32_t AVIF_IS_INTERLEAVED = 256;
constexpr uint32_t AVI_STREAM_HEADER_BYTES = 56;
constexpr uint32_t BITMAP_INFO_BYTES = 40;
constexpr uint32_t WAVE_FORMAT_BYTES = 18;
constexpr uint32_t CHUNK_HEADER_BYTES = 8;

// The failure that the writes in progress keep: the file's, or finishing's own.
RecorderResult& current_failure() { return avi.finishing ? avi.finish_failure : avi.failure; }

bool ok() { return current_failure().status == REC_OK; }

// Keeps the first failure (of the frames, or of finishing).
void keep_failure(int code, int error_number) {
  RecorderResult& f = current_failure();
  if (f.status != REC_OK) return;
  f.status = code;
  f.error_number = error_number;
}

// A failed system call: the status with the call's error number.
void fail_system(int code) { keep_failure(code, errno); }

uint32_t position() { return uint32_t(avi.byte_count); }

// Notes where a list's size field lies; list_end writes the size once the list is complete.
uint32_t list_begin(const char* type) {
  avi_write_fourcc("LIST");
  uint32_t size_at = position();
  avi_write_u32(0);
  avi_write_fourcc(type);
  return size_at;
}

void list_end(uint32_t size_at) { avi_patch_u32(size_at, position() - size_at - 4); }

void write_zeros(int count) {
  for (int i = 0; i < count; ++i) avi_write_u32(0);
}

void avi_write_header() {
  AviWriter& r = avi;
  avi_write_fourcc("RIFF");
  r.riff_size_at = position();
  avi_write_u32(0);
  avi_write_fourcc("AVI ");

  uint32_t hdrl = list_begin("hdrl");
  avi_write_fourcc("avih");
  avi_write_u32(56);
  avi_write_u32(MICROSECONDS_PER_FRAME);
  r.max_bytes_per_second_at = position();
  avi_write_u32(0);
  avi_write_u32(0);  // padding granularity
  avi_write_u32(AVIF_HAS_INDEX | AVIF_IS_INTERLEAVED);
  r.total_frames_at = position();
  avi_write_u32(0);
  avi_write_u32(0);  // initial frames
  avi_write_u32(2);  // streams
  r.suggested_buffer_at = position();
  avi_write_u32(0);
  avi_write_u32(SCREEN_WIDTH);
  avi_write_u32(SCREEN_HEIGHT);
  write_zeros(4);  // reserved

  uint32_t video = list_begin("strl");
  avi_write_fourcc("strh");
  avi_write_u32(AVI_STREAM_HEADER_BYTES);
  avi_write_fourcc("vids");
  avi_write_fourcc("ZMBV");
  avi_write_u32(0);  // flags
  avi_write_u16(0);  // priority
  avi_write_u16(0);  // language
  avi_write_u32(0);  // initial frames
  avi_write_u32(1);  // scale
  avi_write_u32(TICKS_PER_SECOND);
  avi_write_u32(0);  // start
  r.video_length_at = position();
  avi_write_u32(0);
  r.video_buffer_at = position();
  avi_write_u32(0);
  avi_write_u32(0xFFFFFFFFu);  // quality: default
  avi_write_u32(0);            // sample size: varies
  avi_write_u16(0);
  avi_write_u16(0);
  avi_write_u16(SCREEN_WIDTH);
  avi_write_u16(SCREEN_HEIGHT);
  avi_write_fourcc("strf");
  avi_write_u32(BITMAP_INFO_BYTES);
  avi_write_u32(BITMAP_INFO_BYTES);
  avi_write_u32(SCREEN_WIDTH);
  avi_write_u32(SCREEN_HEIGHT);
  avi_write_u16(1);   // planes
  avi_write_u16(32);  // bits per pixel
  avi_write_fourcc("ZMBV");
  avi_write_u32(RGB32_FRAME_BYTES);
  write_zeros(4);  // resolution, colours used, colours important
  list_end(video);

  uint32_t audio = list_begin("strl");
  avi_write_fourcc("strh");
  avi_write_u32(AVI_STREAM_HEADER_BYTES);
  avi_write_fourcc("auds");
  avi_write_u32(0);  // handler
  avi_write_u32(0);  // flags
  avi_write_u16(0);  // priority
  avi_write_u16(0);  // language
  avi_write_u32(0);  // initial frames
  avi_write_u32(1);  // scale
  avi_write_u32(MIX_RATE);
  avi_write_u32(0);  // start
  r.audio_length_at = position();
  avi_write_u32(0);
  r.audio_buffer_at = position();
  avi_write_u32(0);
  avi_write_u32(0xFFFFFFFFu);  // quality: default
  avi_write_u32(2);            // sample size
  write_zeros(2);              // frame rectangle
  avi_write_fourcc("strf");
  avi_write_u32(WAVE_FORMAT_BYTES);
  avi_write_u16(1);  // PCM
  avi_write_u16(1);  // mono
  avi_write_u32(MIX_RATE);
  avi_write_u32(MIX_RATE * 2);  // bytes per second
  avi_write_u16(2);             // block align
  avi_write_u16(16);            // bits per sample
  avi_write_u16(0);             // extra size
  list_end(audio);
  list_end(hdrl);

  avi_write_fourcc("LIST");
  r.movi_size_at = position();
  avi_write_u32(0);
  r.movi_at = position();
  avi_write_fourcc("movi");
}

}  // namespace

bool avi_alloc() {
  avi.failure = RecorderResult{};
  avi.finish_failure = RecorderResult{};
  avi.finishing = false;
  avi.file_buffer = static_cast<uint8_t*>(mem_alloc(RECORDER_FILE_BUFFER_BYTES));
  return avi.file_buffer != nullptr;
}

int avi_create(const char* name) {
  AviWriter& a = avi;
  a.byte_count = 0;
  a.frames_written = 0;
  a.audio_samples_written = 0;
  a.largest_chunk = 0;
  a.largest_video_chunk = 0;
  a.index_count = 0;
  a.index_capacity = 0;
  a.file = platform_fopen(name, "wb");
  if (!a.file) {
    fail_system(REC_CANNOT_CREATE);
    return REC_CANNOT_CREATE;
  }
  std::setvbuf(a.file, reinterpret_cast<char*>(a.file_buffer), _IOFBF, RECORDER_FILE_BUFFER_BYTES);
  avi_write_header();
  return a.failure.status;
}

void avi_write_frame(bool key, AviVideoEmitter emit, void* context, const int16_t* audio) {
  AviWriter& a = avi;
  if (!ok()) return;
  if (a.byte_count > a.size_guard) {
    avi_set_error(REC_SIZE_LIMIT);
    return;
  }
  uint64_t chunk_at = a.byte_count;
  avi_write_fourcc("00dc");
  avi_write_u32(0);
  uint64_t data_start = a.byte_count;
  emit(context);
  uint32_t size = uint32_t(a.byte_count - data_start);
  if (size & 1) avi_write_u8(0);
  avi_patch_u32(data_start - 4, size);
  if (ok() &&
      avi_index_add("00dc", key ? AVI_INDEX_KEY_FRAME : 0, uint32_t(chunk_at - a.movi_at), size)) {
    if (size > a.largest_chunk) a.largest_chunk = size;
    if (size > a.largest_video_chunk) a.largest_video_chunk = size;
  }
  a.frames_written += 1;
  avi_write_chunk("01wb", audio, AUDIO_CHUNK_BYTES, AVI_INDEX_KEY_FRAME);
  a.audio_samples_written += AUDIO_SAMPLES_PER_FRAME;
}

void avi_write_chunk(const char* id, const void* data, uint32_t size, uint32_t flags) {
  AviWriter& a = avi;
  if (!ok()) return;
  if (!avi_index_add(id, flags, uint32_t(a.byte_count - a.movi_at), size)) return;
  avi_write_fourcc(id);
  avi_write_u32(size);
  avi_write(data, size);
  if (size & 1) avi_write_u8(0);
  if (size > a.largest_chunk) a.largest_chunk = size;
}

void avi_write(const void* bytes, size_t count) {
  AviWriter& a = avi;
  if (!ok() || count == 0) return;
  if (std::fwrite(bytes, 1, count, a.file) != count) {
    fail_system(REC_WRITE_ERROR);
    return;
  }
  a.byte_count += count;
}

void avi_write_u8(uint8_t value) { avi_write(&value, 1); }

void avi_write_u16(uint16_t value) {
  uint8_t bytes[2] = {uint8_t(value), uint8_t(value >> 8)};
  avi_write(bytes, 2);
}

void avi_write_u32(uint32_t value) {
  uint8_t bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16),
                      uint8_t(value >> 24)};
  avi_write(bytes, 4);
}

void avi_write_fourcc(const char* code) { avi_write(code, 4); }

void avi_patch_u32(uint64_t offset, uint32_t value) {
  AviWriter& a = avi;
  if (current_failure().status == REC_WRITE_ERROR) return;
  uint8_t bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16),
                      uint8_t(value >> 24)};
  if (std::fseek(a.file, long(offset), SEEK_SET) != 0 || std::fwrite(bytes, 1, 4, a.file) != 4) {
    fail_system(REC_WRITE_ERROR);
  }
  if (std::fseek(a.file, long(a.byte_count), SEEK_SET) != 0) fail_system(REC_WRITE_ERROR);
}

void avi_set_error(int code) { keep_failure(code, 0); }

int avi_status() { return avi.failure.status; }

bool avi_index_add(const char* id, uint32_t flags, uint32_t offset, uint32_t size) {
  AviWriter& a = avi;
  if (a.index_count == a.index_capacity) {
    void* grown = mem_realloc(a.index, (a.index_count + AVI_INDEX_GROWTH) * sizeof(AviIndexEntry));
    if (!grown) {
      avi_set_error(REC_NO_MEMORY);
      return false;
    }
    a.index = static_cast<AviIndexEntry*>(grown);
    a.index_capacity += AVI_INDEX_GROWTH;
  }
  AviIndexEntry& e = a.index[a.index_count++];
  std::memcpy(e.id, id, 4);
  e.flags = flags;
  e.offset = offset;
  e.size = size;
  return true;
}

int avi_finish() {
  AviWriter& a = avi;
  if (!a.file) return a.failure.status;
  // After a write error the file is left as it stands: no index, header fields still 0.
  if (a.failure.status == REC_WRITE_ERROR) return a.failure.status;
  a.finishing = true;
  a.finish_failure = RecorderResult{};
  uint64_t movi_end = a.byte_count;
  avi_write_fourcc("idx1");
  avi_write_u32(a.index_count * uint32_t(sizeof(AviIndexEntry)));
  avi_write(a.index, a.index_count * sizeof(AviIndexEntry));

  avi_patch_u32(a.movi_size_at, uint32_t(movi_end - AVI_MOVI_CODE_OFFSET));
  avi_patch_u32(a.riff_size_at, uint32_t(a.byte_count - 8));
  avi_patch_u32(a.max_bytes_per_second_at,
                (a.largest_video_chunk + AUDIO_CHUNK_BYTES) * TICKS_PER_SECOND);
  avi_patch_u32(a.total_frames_at, a.frames_written);
  avi_patch_u32(a.suggested_buffer_at, a.largest_chunk + CHUNK_HEADER_BYTES);
  avi_patch_u32(a.video_length_at, a.frames_written);
  avi_patch_u32(a.video_buffer_at, a.largest_video_chunk + CHUNK_HEADER_BYTES);
  avi_patch_u32(a.audio_length_at, a.audio_samples_written);
  avi_patch_u32(a.audio_buffer_at, AUDIO_CHUNK_BYTES + CHUNK_HEADER_BYTES);
  if (std::fflush(a.file) != 0) fail_system(REC_WRITE_ERROR);
  a.finishing = false;
  if (a.finish_failure.status != REC_OK) a.failure = a.finish_failure;
  return a.failure.status;
}

long long file_bytes_on_disk(FILE* file) {
#ifdef _WIN32
  struct _stat64 st {};
  if (_fstat64(_fileno(file), &st) != 0) return -1;
#else
  struct stat st {};
  if (fstat(fileno(file), &st) != 0) return -1;
#endif
  return (st.st_mode & S_IFMT) == S_IFREG ? (long long)st.st_size : -1;
}

uint32_t avi_frames_held() {
  const AviWriter& a = avi;
  if (a.failure.status != REC_WRITE_ERROR || !a.file) return a.frames_written;
  std::fflush(a.file);  // what the buffer still holds goes, or fails, now
  const long long size = file_bytes_on_disk(a.file);
  if (size < 0) return a.frames_written;
  // Each frame ends with its sound chunk: count those that lie whole in the file.
  uint32_t held = 0;
  for (uint32_t i = 0; i < a.index_count; ++i) {
    const AviIndexEntry& e = a.index[i];
    if (std::memcmp(e.id, "01wb", 4) != 0) continue;
    const uint64_t end =
        uint64_t(a.movi_at) + e.offset + CHUNK_HEADER_BYTES + e.size + (e.size & 1);
    if (end > uint64_t(size)) break;
    ++held;
  }
  return held < a.frames_written ? held : a.frames_written;
}

void avi_release() {
  AviWriter& a = avi;
  if (a.file) std::fclose(a.file);
  a.file = nullptr;
  mem_free(a.file_buffer);
  a.file_buffer = nullptr;
  mem_free(a.index);
  a.index = nullptr;
  a.index_count = 0;
  a.index_capacity = 0;
}

void avi_reset() {
  avi_release();
  avi = AviWriter{};
}
