// The Recorder: the AVI 1.0 file (RIFF header, one ZMBV video and one PCM audio chunk per
// recorded Tick, idx1 index, header fields patched at close), the closing fade, the pacing and
// the 2 GB guard. Start-up opens it, the main loop calls recorder_frame once per pass, shutdown
// closes it; presentation hands it each shown picture through post_present_hook.
#pragma once
#include <cstdint>
#include <cstdio>

#include "record/recorder_status.h"
#include "video/frame_buffer.h"
#include "video/palette.h"

constexpr uint32_t AUDIO_SAMPLES_PER_FRAME = 315;  // 22050 Hz / 70 Hz
constexpr uint32_t AUDIO_CHUNK_BYTES = AUDIO_SAMPLES_PER_FRAME * 2;
constexpr uint32_t RECORDER_FILE_BUFFER_BYTES = 65536;
constexpr uint32_t AVI_INDEX_GROWTH = 4096;  // entries added each time the index fills
constexpr uint32_t AVI_INDEX_KEY_FRAME = 16;
constexpr uint32_t AVI_MOVI_CODE_OFFSET = 322;        // where "movi" lies in the file
constexpr uint64_t RECORDER_SIZE_GUARD = 1900000000;  // bytes; keeps AVI 1.0 files below 2 GB
constexpr uint32_t RECORDER_FAST = 1;                 // flag bit 0 (/FAST): no pacing

// One idx1 entry, the same 16 bytes in memory and in the file.
struct AviIndexEntry {
  char id[4];
  uint32_t flags;
  uint32_t offset;  // from the "movi" code to the chunk header
  uint32_t size;    // chunk data size without the pad byte
};
static_assert(sizeof(AviIndexEntry) == 16, "idx1 entries are written as they lie in memory");

// One instance, `recorder`; every field is 0 or null while closed, but the size guard.
struct Recorder {
  int open;
  int exporting;  // an .mp4 or .webm name: the frames go to video_export, not to an AVI file
  int status;     // RecorderStatus; the first error wins
  uint32_t flags;
  FILE* file;
  uint8_t* file_buffer;  // the file's full buffering
  uint64_t byte_count;   // bytes written so far: the end-of-file position
  // The picture to record: what presentation showed last, and the palettes to convert it with.
  uint8_t* capture_frame;
  uint8_t capture_palette[PALETTE_BYTES];
  uint8_t step_palette[PALETTE_BYTES];
  int capture_pending;
  // 32-bit frames (the previous one is what a decoder shows), encoder rows, one Tick of sound.
  uint8_t* current_frame;
  uint8_t* previous_frame;
  uint8_t* row_a;
  uint8_t* row_b;
  int16_t* audio;
  AviIndexEntry* index;
  uint32_t index_count;
  uint32_t index_capacity;
  uint32_t frames_written;
  uint32_t audio_samples_written;
  uint32_t largest_chunk;
  uint32_t largest_video_chunk;
  uint32_t open_tick;
  uint32_t time_limit;                        // frames, 0 = none
  uint32_t fade_length;                       // frames
  uint64_t size_guard = RECORDER_SIZE_GUARD;  // tests lower it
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

extern Recorder recorder;

void recorder_set_limits(uint32_t time_limit, uint32_t fade_length);
int recorder_open(const char* name, uint32_t flags);
void recorder_frame();
void recorder_close();
int recorder_status();
uint32_t recorder_frames();
void recorder_capture();  // post_present_hook while recording

// Gain of the closing audio fade at an absolute sample index: 65536 = unchanged, 0 = silence.
uint32_t audio_fade_gain(uint32_t sample);
// The video fade factor of the next frame: 256 = unchanged, 0 = black.
uint32_t recorder_fade_factor();

// The file writing the encoder shares. Every write is skipped once the status is not 0.
void avi_write(const void* bytes, size_t count);
void avi_write_u8(uint8_t value);
void avi_write_u16(uint16_t value);
void avi_write_u32(uint32_t value);
void avi_write_fourcc(const char* code);
void avi_patch_u32(uint64_t offset, uint32_t value);
void avi_set_error(int code);
bool avi_index_add(const char* id, uint32_t flags, uint32_t offset, uint32_t size);

// Writes the recorder's current frame as one "00dc" chunk of the recording, compressed by the
// ZMBV encoder, with its pad byte and index entry; a key frame when `key`, else a delta frame
// against the previous frame.
void zmbv_encode_frame(bool key);

// Tests: the guard's threshold in bytes (RECORDER_SIZE_GUARD at reset).
void recorder_set_size_guard(uint64_t bytes);
// Tests: closes without finishing the file, frees everything, clears every field.
void recorder_reset();
