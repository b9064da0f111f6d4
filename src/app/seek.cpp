// Seeking: the show map, the show's position, the requests' targets, the subsystems put back as
// at start, and the show run forward in fixed time without presenting or encoding.
#include "app/seek.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app/seek_queue.h"
#include "app/subsystems.h"
#include "platform/platform.h"
#include "scenes/playlist.h"
#include "scenes/scene_driver.h"
#include "scenes/scene_titles.h"
#include "scenes/sequencer.h"
#include "sound/mix_ring.h"
#include "timer/quit_and_idle.h"
#include "timer/tick_clock.h"
#include "video/frame_buffer.h"
#include "video/palette.h"

namespace {
constexpr uint32_t SAMPLES_PER_TICK = AUDIO_SAMPLES_PER_TICK;  // one Tick of sound
// While running forward, waiting requests are looked at every this many passes (a few ms).
constexpr uint32_t REQUEST_CHECK_PASSES = 64;
// The last passes before the target keep their pictures in video memory, so that it holds the
// last one presented: a second of show, many times the longest a scene goes without presenting.
constexpr uint32_t KEEP_PICTURE_PASSES = 70;

struct SeekState {
  Tick origin = 0;  // the scenes' time at show Tick 0
  uint32_t last_passes = 0;
};
SeekState seek;

// Ticks of a straight run that the playlist's entry `entry` lasts: from the pass that sets its
// scene to the pass in which that scene hands over (the driver starts a scene one pass after it
// is set and ends it `total` Ticks after that).
uint32_t entry_ticks(int scene) {
  if (scene == 0) return SCENE0_SHOWING_TICKS;
  return scene_rows[scene]->timing.total + 1;
}

bool playlist_in_use() { return playlist_count() >= 1; }

// A Tick of sound mixed as a recording takes it, in the same chunks, and let go: the voices
// and the ramp move on as they would, without making the samples nobody hears.
void mix_tick() {
  if (!blaster.sound_active) return;
  for (uint32_t done = 0; done < SAMPLES_PER_TICK;) {
    uint32_t piece = std::min(SAMPLES_PER_TICK - done, MIX_CHUNK);
    mix_chunk_unheard(piece);
    done += piece;
  }
}

// One pass of a straight run, unseen: the scene's driver, a Tick of sound, the fixed time on.
void pass_quietly() {
  scene_run();
  mix_tick();
  fixed_time_advance();
}

void tell_position(bool seeked) {
  const uint32_t length = show_map_length();
  const uint32_t here = length ? seek_show_tick() % length : 0;
  platform_position_set(here, length, scene_short_title(show_map_scene(show_map_entry_at(here))),
                        seeked);
}
}  // namespace

int show_map_count() { return playlist_in_use() ? playlist_count() : SCENE_COUNT; }

int show_map_scene(int entry) {
  if (entry < 0 || entry >= show_map_count()) return -1;
  return playlist_in_use() ? playlist_get(entry) : entry;
}

uint32_t show_map_start(int entry) {
  uint32_t start = 0;
  for (int e = 0; e < entry && e < show_map_count(); ++e) start += entry_ticks(show_map_scene(e));
  return start;
}

uint32_t show_map_length() { return show_map_start(show_map_count()); }

int show_map_entry_at(uint32_t tick) {
  uint32_t start = 0;
  for (int e = 0; e < show_map_count(); ++e) {
    start += entry_ticks(show_map_scene(e));
    if (tick < start) return e;
  }
  return show_map_count() - 1;
}

void show_time_text(uint32_t tick, char* out, int size) {
  const uint32_t seconds = tick / TICKS_PER_SECOND;
  std::snprintf(out, size_t(size), "%u:%02u", seconds / 60, seconds % 60);
}

namespace {
void tell_map() {
  uint32_t starts[PLAYLIST_MAX];
  const char* titles[PLAYLIST_MAX];
  const int count = std::min(show_map_count(), PLAYLIST_MAX);
  for (int e = 0; e < count; ++e) {
    starts[e] = show_map_start(e);
    titles[e] = scene_short_title(show_map_scene(e));
  }
  platform_show_map_set(starts, titles, count, show_map_length());
  seek_queue_install();
}
}  // namespace

void seek_origin_set() {
  seek.origin = time_now();
  tell_map();
  tell_position(false);
}

uint32_t seek_show_tick() { return tick_diff(seek.origin, time_now()); }

uint32_t seek_target(uint32_t here, const ViewerRequest* requests, int count) {
  const uint32_t length = show_map_length();
  uint32_t target = here;
  for (int i = 0; i < count; ++i) {
    const ViewerRequest& r = requests[i];
    if (r.kind == ViewerAsk::SeekSeconds) {
      const int64_t moved = int64_t(target) + int64_t(r.amount) * TICKS_PER_SECOND;
      // Back stops at the start; forward past the end goes on into the next pass of the loop.
      target = moved <= 0 ? 0 : uint32_t(moved % length);
    } else if (r.kind == ViewerAsk::SeekEntries) {
      int entry = show_map_entry_at(target);
      int steps = r.amount;
      // The first press back goes to the start of the entry, unless that is only just behind.
      if (steps < 0 && target - show_map_start(entry) >= SEEK_ENTRY_GRACE_TICKS) ++steps;
      entry += steps;
      if (entry < 0) entry = 0;
      if (entry >= show_map_count()) entry %= show_map_count();  // past the last: the loop
      target = show_map_start(entry);
    } else if (r.kind == ViewerAsk::SeekTick) {
      target = r.amount <= 0 ? 0 : std::min(uint32_t(r.amount), length - 1);
    }
  }
  return target;
}

void show_rewind() { subsystems_rewind(); }

namespace {
void (*progress_hook)(uint32_t done, uint32_t target) = nullptr;

// Runs passes of a straight run, unseen, until `target` are done since the show's start, the
// fixed time going on from `base`. With `take_requests`, requests that wait meanwhile move the
// target: further on, the run goes on; behind it, the show starts again. False when the show
// was asked to end on the way.
bool run_forward(uint32_t& target, Tick base, bool take_requests) {
  uint32_t done = 0;
  while (done < target) {
    if (quit_requested.load()) return false;
    present_quiet(target - done <= KEEP_PICTURE_PASSES ? PRESENT_KEPT : PRESENT_DROPPED);
    pass_quietly();
    ++done;
    ++seek.last_passes;
    if (progress_hook && done % SEEK_PROGRESS_PASSES == 0) progress_hook(done, target);
    if (take_requests && done % REQUEST_CHECK_PASSES == 0 && seek_queue_waiting()) {
      ViewerRequest requests[SEEK_QUEUE];
      const int n = seek_queue_take(requests, SEEK_QUEUE);
      const uint32_t next = seek_target(target, requests, n);
      if (next < done) {
        fixed_time_run(1, base);
        show_rewind();
        done = 0;
      }
      target = next;
    }
  }
  return true;
}

// Around a run forward: the pump mixes nothing (the run mixes the show's sound itself) and
// presentation only fills video memory.
struct QuietRun {
  bool capture = sound_capture_mode_set(true);
  QuietRun() { present_quiet(PRESENT_KEPT); }
  ~QuietRun() {
    present_quiet(PRESENT_SHOWN);
    sound_capture_mode_set(capture);
  }
  QuietRun(const QuietRun&) = delete;
  QuietRun& operator=(const QuietRun&) = delete;
};

// The picture the show reached, in the colours it asked for, on the display now: the pending
// palette goes to the DAC at once (a paused clock would not upload it).
void show_reached_picture() {
  {
    InterruptLock lock;
    palette_upload_pending();
  }
  present_again();
}
}  // namespace

void seek_set_progress(void (*hook)(uint32_t done, uint32_t target)) { progress_hook = hook; }

void seek_start_at(uint32_t target, bool on_fixed_time) {
  const Tick base = time_now();
  if (!on_fixed_time) fixed_time_run(1, base);
  seek.last_passes = 0;
  {
    QuietRun quiet;
    show_start(0);
    seek.origin = base;
    // Playing, the target's own pass runs its scene too, as after a seek; a recording records
    // that pass itself.
    if (run_forward(target, base, false) && !on_fixed_time) scene_run();
  }
  tell_map();
  if (!on_fixed_time) {
    fixed_time_run(0, base + target);
    ring_restart();
    show_reached_picture();
  }
  tell_position(true);
}

bool seek_poll() {
  ViewerRequest requests[SEEK_QUEUE];
  const int n = seek_queue_take(requests, SEEK_QUEUE);
  const uint32_t length = show_map_length();
  if (n == 0 || length == 0) {
    tell_position(false);
    return false;
  }
  uint32_t target = seek_target(seek_show_tick() % length, requests, n);
  const Tick base = time_now();
  seek.last_passes = 0;
  ring_restart();  // nothing of the sound before the seek is heard after it
  {
    QuietRun quiet;
    fixed_time_run(1, base);
    show_rewind();
    seek.origin = base;
    // The target's own pass runs its scene too, so that its picture is the one shown; its
    // sound is mixed by the pump in real time, from where the run left the voices.
    if (run_forward(target, base, true)) scene_run();
  }
  fixed_time_run(0, base + target);
  ring_restart();
  show_reached_picture();
  tell_position(true);
  return true;
}

uint32_t seek_last_passes() { return seek.last_passes; }

void seek_reset() { seek = SeekState{}; }
