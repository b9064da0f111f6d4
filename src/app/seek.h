// Seeking: any moment of the show reached exactly by running the show forward in fixed time,
// without presenting or encoding, from its start (every subsystem back as at program start).
// Start-up calls seek_start_at for /START before the first pass; in playback the main loop calls
// seek_poll once a pass, which takes the window's (or the page's) requests and seeks. The show
// map says where each playlist entry starts, for the keys, the title and /START's check.
#pragma once
#include <cstdint>

// Page Up this soon after an entry's start goes to the entry before, as music players do.
constexpr uint32_t SEEK_ENTRY_GRACE_TICKS = 3 * 70;
// A showing of the opening scene, in passes: its preparation is done within its first 490
// Ticks, the ready cues come at 490, the swell lasts 224 and the driver ends it 2 Ticks later.
constexpr uint32_t SCENE0_SHOWING_TICKS = 490 + 224 + 2;

// The show map of the playlist in use (or the built-in order): the show Tick at which entry
// `entry` starts in a straight run (entry == count: the length of one pass through the
// playlist) and the entry at a Tick of that pass.
int show_map_count();
uint32_t show_map_start(int entry);
uint32_t show_map_length();
int show_map_entry_at(uint32_t tick);
int show_map_scene(int entry);
// "2:05" for Tick 8750 (whole seconds, minutes not bounded).
void show_time_text(uint32_t tick, char* out, int size);

// Show Tick 0 is the scenes' time now (start-up, right after the show starts at position 0).
void seek_origin_set();
// Ticks of show since its start, counting on through the loops.
uint32_t seek_show_tick();

// Start-up, before the first pass: runs the show forward to `target` (passes 0 .. target - 1
// as a recording's, without presenting or recording them). On fixed time (a recording) the
// main loop's first pass is then Tick `target`. In playback the target's pass runs too and its
// picture is shown, as after a seek; the caller waits for the next Tick before its first pass.
void seek_start_at(uint32_t target, bool on_fixed_time);
// Called every SEEK_PROGRESS_PASSES passes of a run forward with the passes done and the
// target (null: none), e.g. to show where a long /START has got to.
constexpr uint32_t SEEK_PROGRESS_PASSES = 1024;
void seek_set_progress(void (*hook)(uint32_t done, uint32_t target));

// Playback, once a pass: when requests wait, works out the target from them (the latest wins)
// and seeks there: the subsystems back as at start, the show run forward to the target, that
// Tick's picture presented (paused or not) and the card's ring started again from silence.
// True when the show moved; the caller then waits for the next Tick before its next pass.
bool seek_poll();

// The target that requests give from show Tick `here` (of one pass through the playlist).
struct ViewerRequest;
uint32_t seek_target(uint32_t here, const ViewerRequest* requests, int count);

// Every subsystem of the show back as at program start and the show at position 0 (the
// machine, the card, the window and the recorder stay as they are).
void show_rewind();

// Tests and benchmarks: how long the last seek took, in passes run forward.
uint32_t seek_last_passes();
void seek_reset();  // tests: origin 0, no seek made
