// The Recorder: capture, the closing fade, pacing, limits and status around the writer that
// turns each recorded frame into the file.
#include "record/recorder.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/alloc.h"
#include "platform/host_lock.h"
#include "platform/platform.h"
#include "record/avi_writer.h"
#include "record/encode_pipeline.h"
#include "record/frame_writer.h"
#include "record/zmbv.h"
#include "sound/capture.h"
#include "sound/mix_ring.h"
#include "timer/quit_and_idle.h"
#include "timer/tick_clock.h"

Recorder recorder;

namespace {
constexpr uint32_t GAIN_UNITY = 65536;
// Pacing to a card that plays the captured sound: wait while it has more than the pump keeps
// ahead of the play position queued.
constexpr uint32_t PACE_QUEUED_SAMPLES = PUMP_LEAD;
constexpr uint32_t PACE_MAX_TICKS = 3;

// ---- The writers: the first row that wants the name takes the recording ----

// A new kind of file goes in front of the AVI, which takes every name.
constexpr const FrameWriter* FRAME_WRITERS[] = {&wav_frame_writer, &export_frame_writer,
                                                &avi_frame_writer};

const FrameWriter& frame_writer_for(const char* name) {
  for (const FrameWriter* w : FRAME_WRITERS) {
    if (w->wants(name)) return *w;
  }
  return avi_frame_writer;
}

// Keeps a writer's result: the first failure of the recording wins.
int keep(const RecorderResult& result) {
  recorder_keep(result);
  return result.status;
}

// ---- The recorder ----

// Frees what the recorder owns and closes the file as it stands.
void recorder_release() {
  Recorder& r = recorder;
  if (r.writer) r.writer->release();
  r.writer_open = 0;
  host_file_unclaim(&r.claim);
  mem_free(r.capture_frame);
  r.capture_frame = nullptr;
  mem_free(r.audio);
  r.audio = nullptr;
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
  while (tick_diff(r.open_tick, now) < r.frames_recorded && !quit_requested.load()) {
    wait_tick_change(now);
    now = tick_count.load();
  }
}
}  // namespace

void recorder_set_limits(uint32_t time_limit, uint32_t fade_length) {
  recorder.time_limit = time_limit;
  recorder.fade_length = time_limit != 0 && time_limit < fade_length ? time_limit : fade_length;
}

namespace {
// What the name holds decides what may be done with it before anything is run: a stream (a
// pipe, a FIFO, a terminal) cannot take a file that is finished by seeking back into it, and a
// regular file is claimed, so that a second recording of the same name is refused rather than
// both writing it.
RecorderResult claim_file(const FrameWriter& w, const char* name) {
  const HostFileKind kind = host_file_kind(name);
  if (kind == HostFileKind::Stream) {
    if (w.needs_seek && w.needs_seek(name)) {
      char why[192];
      std::snprintf(why, sizeof why,
                    "%s (a pipe or a terminal: this file is finished by seeking back into it)",
                    std::strerror(ESPIPE));
      return recorder_result_because(REC_CANNOT_CREATE, why);
    }
    return RecorderResult{};
  }
  if (kind != HostFileKind::Regular && kind != HostFileKind::Missing) return RecorderResult{};
  const int error = host_file_claim(name, &recorder.claim);
  recorder.claim_kept_file = error == 0 && !recorder.claim.created;
  if (error == EWOULDBLOCK) {
    return recorder_result_because(REC_CANNOT_CREATE, "another recording is writing this file");
  }
  return error != 0 ? recorder_result_of(REC_CANNOT_CREATE, error) : RecorderResult{};
}

// The writer opens the file when the first frame is ready to be written.
// The writer creates (or truncates) the file when the first frame is ready to be written.
int writer_open_now() {
  Recorder& r = recorder;
  r.writer_open = 1;
  return keep(r.writer->open(r.file_name, r.threads));
}
}  // namespace

int recorder_open(const char* name, uint32_t flags) {
  Recorder& r = recorder;
  if (r.open) return REC_OK;
  recorder_result = RecorderResult{};
  r.flags = flags;
  r.frames_recorded = 0;
  r.frames_kept = 0;
  r.capture_pending = false;
  r.reached_limit = 0;
  r.untouched = RECORDER_UNTOUCHED_NONE;
  r.claim_kept_file = 0;
  r.threads = r.threads_asked ? r.threads_asked : pipeline_threads_wanted();
  if (std::snprintf(r.file_name, sizeof r.file_name, "%s", name) >= int(sizeof r.file_name)) {
    return keep(recorder_result_of(REC_CANNOT_CREATE, ENAMETOOLONG));
  }

  r.writer = &frame_writer_for(name);
  if (keep(claim_file(*r.writer, name)) != REC_OK) return recorder_result.status;
  r.capture_frame = static_cast<uint8_t*>(mem_alloc(FRAME_BYTES));
  r.audio = static_cast<int16_t*>(mem_alloc(AUDIO_CHUNK_BYTES));
  r.chapter = nullptr;
  if (!r.capture_frame || !r.audio) keep(recorder_result_of(REC_NO_MEMORY));
  // A file that is there already is left as it was until the first frame is ready; any other
  // name is opened by its writer now, so that what cannot be started fails before the show.
  if (recorder_result.status == REC_OK && !r.claim_kept_file) writer_open_now();
  if (recorder_result.status != REC_OK) {
    const bool created = r.claim.created;
    recorder_release();
    if (created) platform_remove(name);
    return recorder_result.status;
  }

  // A frame recorded before the first presentation shows the current screen.
  if (draw_target) {
    std::memcpy(r.capture_frame, draw_target, FRAME_BYTES);
  } else {
    std::memset(r.capture_frame, 0, FRAME_BYTES);
  }
  std::memcpy(r.step_palette, palette_shadow, PALETTE_BYTES);

  post_present_hook = recorder_capture;
  fixed_time_set(1);
  r.open_tick = tick_count.load();
  r.open = true;
  return REC_OK;
}

void recorder_capture() {
  Recorder& r = recorder;
  std::memcpy(r.capture_frame, draw_target, FRAME_BYTES);
  std::memcpy(r.capture_palette, palette_shadow, PALETTE_BYTES);
  r.capture_pending = true;
}

void recorder_begin_here(const uint8_t* picture) {
  Recorder& r = recorder;
  if (!r.open) return;
  std::memcpy(r.capture_frame, picture, FRAME_BYTES);
  std::memcpy(r.step_palette, palette_shadow, PALETTE_BYTES);
  r.capture_pending = false;
  r.open_tick = tick_count.load();
}

void recorder_set_chapter(const char* title) { recorder.chapter = title; }

uint32_t recorder_fade_factor() {
  const Recorder& r = recorder;
  if (r.time_limit == 0 || r.fade_length == 0) return FADE_FULL;
  if (uint64_t(r.frames_recorded) + r.fade_length < r.time_limit) return FADE_FULL;
  if (r.frames_recorded >= r.time_limit) return 0;
  return uint32_t(uint64_t(r.time_limit - 1 - r.frames_recorded) * FADE_FULL / r.fade_length);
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
  if (!r.writer_open && writer_open_now() != REC_OK) {
    recorder_close();
    quit_requested.store(1);
    return;
  }

  RecordedFrame f{};
  f.pixels = r.capture_frame;
  f.palette = r.capture_pending ? r.capture_palette : r.step_palette;
  f.fade = recorder_fade_factor();
  f.repeat = r.frames_recorded > 0 && !r.capture_pending && f.fade == r.last_fade &&
             std::memcmp(f.palette, r.last_palette, PALETTE_BYTES) == 0;
  std::memcpy(r.last_palette, f.palette, PALETTE_BYTES);
  r.last_fade = f.fade;

  uint32_t first_sample = r.frames_recorded * AUDIO_SAMPLES_PER_FRAME;
  sound_capture(r.audio, AUDIO_SAMPLES_PER_FRAME);
  if (r.time_limit != 0 && r.fade_length != 0) {
    for (uint32_t i = 0; i < AUDIO_SAMPLES_PER_FRAME; ++i) {
      uint32_t g = audio_fade_gain(first_sample + i);
      if (g < GAIN_UNITY) r.audio[i] = int16_t((int32_t(r.audio[i]) * int32_t(g >> 1)) >> 15);
    }
  }
  f.audio = r.audio;
  f.chapter = r.chapter;
  r.chapter = nullptr;
  if (f.chapter && r.writer->chapter) keep(r.writer->chapter(f.chapter));
  keep(r.writer->frame(f));
  r.frames_recorded += 1;

  if (r.time_limit != 0 && r.frames_recorded >= r.time_limit) r.reached_limit = 1;
  if (recorder_result.status != REC_OK || r.reached_limit) {
    recorder_close();
    quit_requested.store(1);
    return;
  }
  recorder_pace();
  fixed_time_advance();
  std::memcpy(r.step_palette, palette_shadow, PALETTE_BYTES);
  r.capture_pending = false;
}

void recorder_close() {
  Recorder& r = recorder;
  if (!r.open) return;
  r.open = false;
  post_present_hook = nullptr;
  fixed_time_set(0);
  r.frames_kept = r.frames_recorded;
  const bool created = r.claim.created;
  if (!r.writer_open) {
    // Ended before its first frame was ready (a stop during /START's run forward): the file
    // is as it was, and one this recording created goes.
    r.untouched = created ? RECORDER_UNTOUCHED_REMOVED : RECORDER_UNTOUCHED_KEPT;
  } else if (r.frames_recorded > 0 || recorder_result.status == REC_OK) {
    keep(r.writer->close(&r.frames_kept));
    // A file this recording created and ended before its first frame holds no picture: it goes.
    if (r.frames_recorded == 0 && created) r.untouched = RECORDER_UNTOUCHED_REMOVED;
  }
  // Else the writer's open failed: recorder_release frees what it took, and a file this
  // recording created holds nothing and goes.
  recorder_release();
  if (created && r.frames_recorded == 0) platform_remove(r.file_name);
}

int recorder_status() { return recorder_result.status; }

int recorder_error_number() { return recorder_result.error_number; }

int recorder_untouched() { return recorder.untouched; }

bool recorder_reached_limit() { return recorder.reached_limit != 0; }

uint32_t recorder_frames() {
  return recorder.open ? recorder.frames_recorded : recorder.frames_kept;
}

void recorder_set_threads(uint32_t threads) { recorder.threads_asked = threads; }

void recorder_set_size_guard(uint64_t bytes) { avi.size_guard = bytes; }

void recorder_reset() {
  if (recorder.open) {
    post_present_hook = nullptr;
    fixed_time_set(0);
  }
  recorder_release();
  for (const FrameWriter* w : FRAME_WRITERS) w->release();
  avi_reset();
  uint32_t threads_asked = recorder.threads_asked;
  recorder = Recorder{};
  recorder.threads_asked = threads_asked;
  recorder_result = RecorderResult{};
}
