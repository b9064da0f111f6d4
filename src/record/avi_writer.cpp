// The Recorder: the AVI file from its RIFF header to its index, one video and one audio chunk
// per recorded Tick, the closing fade of picture and sound, pacing to real time, the size
// guard and the first-error-wins status.
#include "record/avi_writer.h"

#include <bit>
#include <initializer_list>
#include <utility>
#include <cstring>

#include "core/alloc.h"
#include "core/keyboard.h"
#include "core/tick_clock.h"
#include "record/deflate.h"
#include "record/video_export.h"
#include "record/zmbv.h"
#include "sound/capture.h"

Recorder recorder;

namespace {
static_assert(std::endian::native == std::endian::little,
              "samples and index entries are written as they lie in memory");

constexpr uint32_t AUDIO_RATE = AUDIO_SAMPLES_PER_FRAME * TICKS_PER_SECOND;
static_assert(AUDIO_RATE == 22050, "315 samples per Tick at 70 Ticks per second");
constexpr uint32_t MICROSECONDS_PER_FRAME = 1000000 / TICKS_PER_SECOND;  // 14285
constexpr uint32_t AVIF_HAS_INDEX = 16;
constexpr uint32_t AVIF_IS_INTERLEAVED = 256;
constexpr uint32_t AVI_STREAM_HEADER_BYTES = 56;
constexpr uint32_t BITMAP_INFO_BYTES = 40;
constexpr uint32_t WAVE_FORMAT_BYTES = 18;
constexpr uint32_t CHUNK_HEADER_BYTES = 8;
constexpr uint32_t GAIN_UNITY = 65536;
// Pacing to a card that plays the captured sound: wait while it has more than this queued.
constexpr uint32_t PACE_QUEUED_SAMPLES = 1102;
constexpr uint32_t PACE_MAX_TICKS = 3;

// Where the encoder's compressed bytes go: straight into the file.
void deflate_to_file(const uint8_t* bytes, size_t count) { avi_write(bytes, count); }

uint32_t position() { return uint32_t(recorder.byte_count); }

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
  Recorder& r = recorder;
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
  avi_write_u32(AUDIO_RATE);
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
  avi_write_u32(AUDIO_RATE);
  avi_write_u32(AUDIO_RATE * 2);  // bytes per second
  avi_write_u16(2);               // block align
  avi_write_u16(16);              // bits per sample
  avi_write_u16(0);               // extra size
  list_end(audio);
  list_end(hdrl);

  avi_write_fourcc("LIST");
  r.movi_size_at = position();
  avi_write_u32(0);
  r.movi_at = position();
  avi_write_fourcc("movi");
}

void avi_write_chunk(const char* id, const void* data, uint32_t size, uint32_t flags) {
  Recorder& r = recorder;
  if (r.status != REC_OK) return;
  if (!avi_index_add(id, flags, uint32_t(r.byte_count - r.movi_at), size)) return;
  avi_write_fourcc(id);
  avi_write_u32(size);
  avi_write(data, size);
  if (size & 1) avi_write_u8(0);
  if (size > r.largest_chunk) r.largest_chunk = size;
}

// Frees what the recorder owns and closes the file as it stands.
void recorder_release() {
  Recorder& r = recorder;
  if (r.file) std::fclose(r.file);
  r.file = nullptr;
  for (uint8_t** block : {&r.file_buffer, &r.capture_frame, &r.current_frame, &r.previous_frame,
                          &r.row_a, &r.row_b}) {
    mem_free(*block);
    *block = nullptr;
  }
  mem_free(r.audio);
  r.audio = nullptr;
  mem_free(r.index);
  r.index = nullptr;
  r.index_count = 0;
  r.index_capacity = 0;
}

// Waits, unless /FAST, so that the recording runs at about the show's own speed: at the card's
// pace when it plays the captured sound, else at the Tick clock's.
void recorder_pace() {
  Recorder& r = recorder;
  if (r.flags & RECORDER_FAST) return;
  uint32_t now = tick_count.load();
  if (sound_card_capturing()) {
    uint32_t began = now;
    while (sound_queued() > PACE_QUEUED_SAMPLES && tick_diff(began, now) < PACE_MAX_TICKS &&
           !quit_requested.load()) {
      wait_tick_change(now);
      now = tick_count.load();
    }
    return;
  }
  while (tick_diff(r.open_tick, now) < r.frames_written && !quit_requested.load()) {
    wait_tick_change(now);
    now = tick_count.load();
  }
}
}  // namespace

void avi_write(const void* bytes, size_t count) {
  Recorder& r = recorder;
  if (r.status != REC_OK || count == 0) return;
  if (std::fwrite(bytes, 1, count, r.file) != count) {
    avi_set_error(REC_WRITE_ERROR);
    return;
  }
  r.byte_count += count;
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
  Recorder& r = recorder;
  if (r.status == REC_WRITE_ERROR) return;
  uint8_t bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16),
                      uint8_t(value >> 24)};
  if (std::fseek(r.file, long(offset), SEEK_SET) != 0 || std::fwrite(bytes, 1, 4, r.file) != 4) {
    avi_set_error(REC_WRITE_ERROR);
  }
  if (std::fseek(r.file, long(r.byte_count), SEEK_SET) != 0) avi_set_error(REC_WRITE_ERROR);
}

void avi_set_error(int code) {
  if (recorder.status == REC_OK) recorder.status = code;
}

bool avi_index_add(const char* id, uint32_t flags, uint32_t offset, uint32_t size) {
  Recorder& r = recorder;
  if (r.index_count == r.index_capacity) {
    void* grown = mem_realloc(r.index, (r.index_count + AVI_INDEX_GROWTH) * sizeof(AviIndexEntry));
    if (!grown) {
      avi_set_error(REC_NO_MEMORY);
      return false;
    }
    r.index = static_cast<AviIndexEntry*>(grown);
    r.index_capacity += AVI_INDEX_GROWTH;
  }
  AviIndexEntry& e = r.index[r.index_count++];
  std::memcpy(e.id, id, 4);
  e.flags = flags;
  e.offset = offset;
  e.size = size;
  return true;
}

void zmbv_encode_frame(bool key) {
  uint64_t chunk_at = recorder.byte_count;
  if (recorder.status != REC_OK) return;
  avi_write_fourcc("00dc");
  avi_write_u32(0);
  uint64_t data_start = recorder.byte_count;
  zmbv_compress_frame(recorder.current_frame, recorder.previous_frame, key, recorder.row_a,
                      recorder.row_b);
  uint32_t size = uint32_t(recorder.byte_count - data_start);
  if (size & 1) avi_write_u8(0);
  avi_patch_u32(data_start - 4, size);
  if (recorder.status != REC_OK) return;
  if (avi_index_add("00dc", key ? AVI_INDEX_KEY_FRAME : 0, uint32_t(chunk_at - recorder.movi_at),
                    size)) {
    if (size > recorder.largest_chunk) recorder.largest_chunk = size;
    if (size > recorder.largest_video_chunk) recorder.largest_video_chunk = size;
  }
}

void recorder_set_limits(uint32_t time_limit, uint32_t fade_length) {
  recorder.time_limit = time_limit;
  recorder.fade_length = time_limit != 0 && time_limit < fade_length ? time_limit : fade_length;
}

int recorder_open(const char* name, uint32_t flags) {
  Recorder& r = recorder;
  if (r.open) return REC_OK;
  r.status = REC_OK;
  r.flags = flags;
  r.byte_count = 0;
  r.frames_written = 0;
  r.audio_samples_written = 0;
  r.largest_chunk = 0;
  r.largest_video_chunk = 0;
  r.index_count = 0;
  r.index_capacity = 0;
  r.capture_pending = 0;

  r.capture_frame = static_cast<uint8_t*>(mem_alloc(FRAME_BYTES));
  r.current_frame = static_cast<uint8_t*>(mem_alloc(RGB32_FRAME_BYTES));
  r.previous_frame = static_cast<uint8_t*>(mem_alloc(RGB32_FRAME_BYTES));
  r.row_a = static_cast<uint8_t*>(mem_alloc(RGB32_ROW_BYTES));
  r.row_b = static_cast<uint8_t*>(mem_alloc(RGB32_ROW_BYTES));
  r.audio = static_cast<int16_t*>(mem_alloc(AUDIO_CHUNK_BYTES));
  r.file_buffer = static_cast<uint8_t*>(mem_alloc(RECORDER_FILE_BUFFER_BYTES));
  if (!r.capture_frame || !r.current_frame || !r.previous_frame || !r.row_a || !r.row_b ||
      !r.audio || !r.file_buffer) {
    recorder_release();
    r.status = REC_NO_MEMORY;
    return r.status;
  }

  r.exporting = video_export_wanted(name);
  if (r.exporting) r.status = video_export_open(name);
  if (r.exporting && r.status != REC_OK) {
    recorder_release();
    return r.status;
  }
  r.file = r.exporting ? nullptr : std::fopen(name, "wb");
  if (!r.exporting && !r.file) {
    recorder_release();
    r.status = REC_CANNOT_CREATE;
    return r.status;
  }
  if (r.file) {
    std::setvbuf(r.file, reinterpret_cast<char*>(r.file_buffer), _IOFBF,
                 RECORDER_FILE_BUFFER_BYTES);
  }

  // A frame recorded before the first presentation shows the current screen.
  if (draw_target) {
    std::memcpy(r.capture_frame, draw_target, FRAME_BYTES);
  } else {
    std::memset(r.capture_frame, 0, FRAME_BYTES);
  }
  std::memcpy(r.step_palette, palette_shadow, PALETTE_BYTES);

  deflate_reset(deflate_to_file);
  if (!r.exporting) avi_write_header();
  if (r.status != REC_OK) {
    recorder_release();
    return r.status;
  }

  post_present_hook = recorder_capture;
  fixed_time_set(1);
  r.open_tick = tick_count.load();
  r.open = 1;
  return REC_OK;
}

void recorder_capture() {
  Recorder& r = recorder;
  std::memcpy(r.capture_frame, draw_target, FRAME_BYTES);
  std::memcpy(r.capture_palette, palette_shadow, PALETTE_BYTES);
  r.capture_pending = 1;
}

uint32_t recorder_fade_factor() {
  const Recorder& r = recorder;
  if (r.time_limit == 0 || r.fade_length == 0) return FADE_FULL;
  if (uint64_t(r.frames_written) + r.fade_length < r.time_limit) return FADE_FULL;
  if (r.frames_written >= r.time_limit) return 0;
  return uint32_t(uint64_t(r.time_limit - 1 - r.frames_written) * FADE_FULL / r.fade_length);
}

uint32_t audio_fade_gain(uint32_t sample) {
  const Recorder& r = recorder;
  if (r.time_limit == 0 || r.fade_length == 0) return GAIN_UNITY;
  uint64_t end = uint64_t(r.time_limit) * AUDIO_SAMPLES_PER_FRAME;
  uint64_t length = uint64_t(r.fade_length) * AUDIO_SAMPLES_PER_FRAME;
  if (sample + length <= end) return GAIN_UNITY;
  if (sample >= end) return 0;
  uint32_t k = 0;
  while ((length >> k) > 65535) ++k;
  return uint32_t(((end - sample) >> k) * GAIN_UNITY / (length >> k));
}

void recorder_frame() {
  Recorder& r = recorder;
  if (!r.open) return;
  if (r.byte_count > r.size_guard) {
    avi_set_error(REC_SIZE_LIMIT);
    recorder_close();
    quit_requested.store(1);
    return;
  }

  const uint8_t* palette = r.capture_pending ? r.capture_palette : r.step_palette;
  uint32_t fade = recorder_fade_factor();
  if (!r.exporting) {
    frame_to_rgb32(r.capture_frame, palette, fade, r.current_frame);
    zmbv_encode_frame(r.frames_written % ZMBV_KEY_INTERVAL == 0);
    std::swap(r.current_frame, r.previous_frame);
  }
  r.frames_written += 1;

  sound_capture(r.audio, AUDIO_SAMPLES_PER_FRAME);
  if (r.time_limit != 0 && r.fade_length != 0) {
    for (uint32_t i = 0; i < AUDIO_SAMPLES_PER_FRAME; ++i) {
      uint32_t g = audio_fade_gain(r.audio_samples_written + i);
      if (g < GAIN_UNITY) r.audio[i] = int16_t((int32_t(r.audio[i]) * int32_t(g >> 1)) >> 15);
    }
  }
  if (r.exporting) {
    avi_set_error(video_export_frame(r.capture_frame, palette, fade, r.audio,
                                     AUDIO_SAMPLES_PER_FRAME));
  } else {
    avi_write_chunk("01wb", r.audio, AUDIO_CHUNK_BYTES, AVI_INDEX_KEY_FRAME);
  }
  r.audio_samples_written += AUDIO_SAMPLES_PER_FRAME;

  if (r.status != REC_OK || (r.time_limit != 0 && r.frames_written >= r.time_limit)) {
    recorder_close();
    quit_requested.store(1);
    return;
  }
  recorder_pace();
  fixed_time_advance();
  std::memcpy(r.step_palette, palette_shadow, PALETTE_BYTES);
  r.capture_pending = 0;
}

void recorder_close() {
  Recorder& r = recorder;
  if (!r.open) return;
  r.open = 0;
  post_present_hook = nullptr;
  fixed_time_set(0);

  if (r.exporting) avi_set_error(video_export_close());
  // After a write error the file is left as it stands: no index, header fields still 0.
  if (!r.exporting && r.status != REC_WRITE_ERROR) {
    int saved = r.status;
    r.status = REC_OK;
    uint64_t movi_end = r.byte_count;
    avi_write_fourcc("idx1");
    avi_write_u32(r.index_count * uint32_t(sizeof(AviIndexEntry)));
    avi_write(r.index, r.index_count * sizeof(AviIndexEntry));

    avi_patch_u32(r.movi_size_at, uint32_t(movi_end - AVI_MOVI_CODE_OFFSET));
    avi_patch_u32(r.riff_size_at, uint32_t(r.byte_count - 8));
    avi_patch_u32(r.max_bytes_per_second_at,
                  (r.largest_video_chunk + AUDIO_CHUNK_BYTES) * TICKS_PER_SECOND);
    avi_patch_u32(r.total_frames_at, r.frames_written);
    avi_patch_u32(r.suggested_buffer_at, r.largest_chunk + CHUNK_HEADER_BYTES);
    avi_patch_u32(r.video_length_at, r.frames_written);
    avi_patch_u32(r.video_buffer_at, r.largest_video_chunk + CHUNK_HEADER_BYTES);
    avi_patch_u32(r.audio_length_at, r.audio_samples_written);
    avi_patch_u32(r.audio_buffer_at, AUDIO_CHUNK_BYTES + CHUNK_HEADER_BYTES);
    if (std::fflush(r.file) != 0) avi_set_error(REC_WRITE_ERROR);
    if (r.status == REC_OK) r.status = saved;
  }
  recorder_release();
}

int recorder_status() { return recorder.status; }

uint32_t recorder_frames() { return recorder.frames_written; }

void recorder_set_size_guard(uint64_t bytes) { recorder.size_guard = bytes; }

void recorder_reset() {
  video_export_reset();
  if (recorder.open) {
    post_present_hook = nullptr;
    fixed_time_set(0);
  }
  recorder_release();
  recorder = Recorder{};
  recorder.size_guard = RECORDER_SIZE_GUARD;
}
