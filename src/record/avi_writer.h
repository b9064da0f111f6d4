// The AVI 1.0 container of a recording: the RIFF header, one ZMBV video chunk and one PCM audio
// chunk per recorded frame, the idx1 index, the header fields patched at close, and the 2 GB
// guard. The recorder creates and finishes the file; its encoding pipeline hands it each frame,
// in order, with avi_write_frame.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "record/recorded_frame.h"
#include "record/recorder_status.h"

constexpr uint32_t RECORDER_FILE_BUFFER_BYTES = 65536;
constexpr uint32_t AVI_INDEX_GROWTH = 4096;  // entries added each time the index fills
constexpr uint32_t AVI_INDEX_KEY_FRAME = 16;
constexpr uint32_t AVI_MOVI_CODE_OFFSET = 322;        // where "movi" lies in the file
constexpr uint64_t RECORDER_SIZE_GUARD = 1900000000;  // bytes; keeps AVI 1.0 files below 2 GB
constexpr uint32_t AVI_VIDEO_PIECE_BYTES = 16384;     // the encoder's output buffer: one write

// One idx1 entry, the same 16 bytes in memory and in the file.
struct AviIndexEntry {
  char id[4];
  uint32_t flags;
  uint32_t offset;  // from the "movi" code to the chunk header
  uint32_t size;    // chunk data size without the pad byte
};
static_assert(sizeof(AviIndexEntry) == 16, "idx1 entries are written as they lie in memory");

// One instance, `avi`; every field is 0 or null while no file is open, but the size guard.
struct AviWriter {
  FILE* file;
  uint8_t* file_buffer;  // the file's full buffering
  uint64_t byte_count;   // bytes written so far: the end-of-file position
  AviIndexEntry* index;
  uint32_t index_count;
  uint32_t index_capacity;
  uint32_t frames_written;
  uint32_t audio_samples_written;
  uint32_t largest_chunk;
  uint32_t largest_video_chunk;
  uint64_t size_guard = RECORDER_SIZE_GUARD;  // tests lower it
  // The file's first failure, which stops writing frames. Finishing (the index and the header's
  // fields) goes on after any failure but a write error and keeps its own first failure, which
  // then replaces the earlier one: the file was not finished.
  RecorderResult failure;
  RecorderResult finish_failure;
  bool finishing;
  // Offsets of the header fields patched at close, noted while the header is written.
  uint32_t riff_size_at;
  uint32_t max_bytes_per_second_at;
  uint32_t total_frames_at;
  uint32_t suggested_buffer_at;
  uint32_t video_length_at;
  uint32_t video_buffer_at;
  uint32_t audio_length_at;
  uint32_t audio_buffer_at;
  uint32_t movi_size_at;
  uint32_t movi_at;  // the "movi" code: index offsets count from here
};

extern AviWriter avi;

// Takes the file buffer of a new file, its status REC_OK (false when it cannot be allocated).
bool avi_alloc();
// Creates the file and writes the header: REC_OK, REC_CANNOT_CREATE or a write error.
int avi_create(const char* name);
// Writes the index and patches the header (not after a write error), flushes. The file's
// status: an earlier failure, unless finishing failed to write.
int avi_finish();
// The frames the file holds: all those written, but after a write error only those whose
// video and sound chunks lie whole within what reached the file.
uint32_t avi_frames_held();
// The bytes that reached the open file (its size), or -1 when it cannot be told.
long long file_bytes_on_disk(FILE* file);
// Closes the file as it stands and frees the buffer and the index.
void avi_release();

// Emits a video frame's bytes through avi_write, from the "00dc" chunk's data start.
using AviVideoEmitter = void (*)(void* context);
// One recorded frame: past the size guard the recording stops (REC_SIZE_LIMIT, nothing
// written); else the "00dc" chunk whose data `emit` writes (a key frame when `key`), with its
// pad byte, size and index entry, then the "01wb" chunk of 315 samples. Counts the frame.
void avi_write_frame(bool key, AviVideoEmitter emit, void* context, const int16_t* audio);
// The file's status (its first failure's code); the failure itself is avi.failure.
int avi_status();

// The file writing. Every write is skipped once the status is not 0.
void avi_write(const void* bytes, size_t count);
void avi_write_u8(uint8_t value);
void avi_write_u16(uint16_t value);
void avi_write_u32(uint32_t value);
void avi_write_fourcc(const char* code);
void avi_patch_u32(uint64_t offset, uint32_t value);
// Keeps `code` as the file's failure unless one is kept already (no system error).
void avi_set_error(int code);
bool avi_index_add(const char* id, uint32_t flags, uint32_t offset, uint32_t size);
void avi_write_chunk(const char* id, const void* data, uint32_t size, uint32_t flags);

// Tests: closes the file without finishing it, frees everything, clears every field.
void avi_reset();
