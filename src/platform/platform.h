// The stand-in machine: everything the show needs from the host, behind one narrow interface.
// Backends: SDL2 (window, keyboard, audio device), Windows (the same on the system's own
// interfaces; its own build), headless (no window, no device), the browser's page (canvas,
// keys, Web Audio; src/platform/web/, its own build) and, in the tests, a double whose clock
// and card are stepped by hand. Nothing outside src/platform/ includes SDL, a Windows header or
// a browser interface; time reaches the logic only as Ticks.
#pragma once
#include <atomic>
#include <cstdint>
#include <cstdio>

#include "core/machine.h"

// Sample format of the card's output, as its DMA transfer would deliver it.
enum class AudioFormat { Signed16, Unsigned8 };

// Called on the audio device's thread to fill `bytes` bytes of output.
using AudioFill = void (*)(uint8_t* out, int bytes);

// The timer interrupt: called on the clock thread `elapsed` timer input clocks (1,193,182 Hz)
// after the timer fired; returns the clocks from that firing to the next one.
// `elapsed` is at most TIMER_ELAPSED_MAX (about 30 minutes): a firing later than that is
// reported as that late, so that `elapsed` plus the next firing fits in 32 bits.
using ClockHandler = uint32_t (*)(uint32_t elapsed);
constexpr uint32_t TIMER_ELAPSED_MAX = 0x7FFFFFFF;

constexpr uint32_t RETRACE_LEAD = 512;  // the timer fires this many clocks before the retrace

struct Platform {
  const char* name;
  // Opens the window; false when there is no display to open it on.
  bool (*display_open)();
  void (*display_close)();
  // Shows 320x200 palette indices through a 256-entry DAC palette of 6-bit components.
  void (*display_show)(const uint8_t* pixels, const uint8_t* dac);
  // The display's frame length in timer input clocks, 0 when there is no retrace to lock to.
  uint32_t (*measure_retrace)();
  // Starts the timer: `handler` runs with the interrupt lock held at every firing.
  void (*clock_start)(ClockHandler handler, uint32_t first_fire);
  void (*clock_stop)();
  // Returns once `word` differs from `value`, idling (or spinning, with `spin`) meanwhile.
  void (*wait_change)(const std::atomic<uint32_t>& word, uint32_t value, bool spin);
  // Opens the audio device at AUDIO_RATE (22050 Hz) mono; false when it cannot be opened.
  bool (*audio_open)(AudioFormat format, AudioFill fill);
  void (*audio_close)();
};

extern const Platform platform_sdl;      // the Linux build's window, keyboard and audio device
extern const Platform platform_windows;  // the Windows build's
extern const Platform platform_headless;
// The machine with a display that this build plays the show on (the SDL2 window on Linux, the
// Windows window, the page's canvas in the browser build): start-up tries it before headless.
extern const Platform& platform_display;

// The backend in use: start-up chooses it, tests install their double.
const Platform& platform();
void platform_use(const Platform* backend);

// The keyboard stand-in: from install to remove, Escape, closing the window, SIGINT and SIGTERM
// set `quit_flag` to 1 (backends call platform_request_quit). Installs the signal handlers
// unless platform_signals_install did so already.
void platform_keyboard_install(std::atomic<uint32_t>* quit_flag);
void platform_keyboard_remove();
void platform_request_quit();

// Pause (Space on the window): the machine stands still. The clock counts no Ticks and the
// time paused is not lateness when it goes on; the card plays silence without moving its play
// position or counting interrupts. Quitting resumes it, so that the show can end. A show on
// fixed time (a recording) takes no pause: fixed time turns pausing off and resumes.
void platform_pause_set(bool on);  // ignored while pausing is off
void platform_pause_toggle();
bool platform_paused();
void platform_pause_allow(bool allowed);
void platform_pause_reset();  // tests: running, pausing allowed
// Seeking (the window's and the page's seek keys and bar): the backend posts what the viewer
// asked for, in order; the show's thread takes the requests at its next pass (or while it runs
// forward to an earlier one) and works out the target, so presses never pile up into work.
enum SeekKind : int {
  SEEK_BY_SECONDS = 0,  // amount: seconds of show, forward (> 0) or back (< 0)
  SEEK_BY_ENTRIES = 1,  // amount: playlist entries, forward (> 0) or back (< 0)
  SEEK_TO_TICK = 2,     // amount: a show Tick (the page's bar)
};
struct SeekRequest {
  SeekKind kind;
  int32_t amount;
};
constexpr int SEEK_QUEUE = 32;  // requests kept; the oldest give way to newer ones
void platform_seek_post(SeekRequest request);
// The windows' seek keys: `codes` are the backend's codes of Left, Right, Page Up, Page Down and
// Home, in that order. A key among them posts its request (back and forward 10 s, the previous
// and next playlist entry, the start) and gives true; any other key gives false.
bool platform_seek_key(int64_t key, const int64_t (&codes)[5]);
// Moves up to `max` waiting requests, oldest first, into `out`; returns how many.
int platform_seek_take(SeekRequest* out, int max);
bool platform_seek_waiting();
// Where the show is, for the backend to tell (window title, page's bar): the show Tick, the
// length of one pass through the playlist in Ticks, and the text of the playlist entry there.
// Also called with `seeked` true after a seek, when the title says so for a moment.
void platform_position_set(uint32_t tick, uint32_t length, const char* entry, bool seeked);
struct ShowPosition {
  uint32_t tick;
  uint32_t length;
  char entry[64];
  uint32_t seeks;  // counts seeks, so that a backend notices a new one
};
ShowPosition platform_position();
// The show map for a seek bar: one line per playlist entry, "<start Tick> <title>", then
// "<length Ticks>" alone. Start-up sets it; the page reads it.
void platform_map_set(const char* text);
const char* platform_map();

// SIGINT and SIGTERM from install to remove: they set `quit_flag` to 1 and are noted. The
// program installs them first thing, so that a signal during start-up (a playlist that does not
// end) still ends the show with its report. SIGTSTP (Ctrl+Z) pauses the machine as Space does,
// then stops the process as its default action would; when the process continues, the machine
// goes on where it stopped (a show paused before stays paused). The keyboard's install does
// the same when the program has not.
void platform_signals_install(std::atomic<uint32_t>* quit_flag);
void platform_signals_remove();
// The first signal that came since platform_signals_install (SIGINT, SIGTERM), 0 when none.
int platform_quit_signal();

// The display server went away during the show (the window's connection lost): the backend
// sets it, asks the show to end, and the program then exits with status 1.
bool platform_display_lost();
void platform_display_lost_set();

// Why the audio device could not be opened, in the host's words ("" when nothing failed yet).
// Backends set it when audio_open fails.
const char* platform_audio_error();
void platform_set_audio_error(const char* reason);

// The global interrupt lock: "interrupts disabled" for the program thread, held by the clock
// thread and the audio callback while their handler logic runs. Not recursive.
void interrupts_disable();
void interrupts_enable();

struct InterruptLock {
  InterruptLock() { interrupts_disable(); }
  ~InterruptLock() { interrupts_enable(); }
  InterruptLock(const InterruptLock&) = delete;
  InterruptLock& operator=(const InterruptLock&) = delete;
};

// The window's size at open: the largest 4:3 size, at most 1280x960 and in steps of 4x3, that
// fits an area of `width` x `height` pixels (320x240 at the least).
constexpr int WINDOW_WIDTH_MAX = 1280;
constexpr int WINDOW_HEIGHT_MAX = 960;
struct WindowSize {
  int width;
  int height;
};
WindowSize window_fit(int width, int height);

// The host's command line and files. The program's texts and file names are UTF-8. On Windows
// the command line comes in UTF-16: platform_host_start replaces argv by its UTF-8 form (kept
// until the program ends) and makes the console show UTF-8; elsewhere it changes nothing.
void platform_host_start(int* argc, char*** argv);
// fopen of a UTF-8 name (on Windows through the name's UTF-16 form).
FILE* platform_fopen(const char* name, const char* mode);
// Whether reading `file` can wait for ever (a pipe, a terminal, a socket: it waits for a writer),
// unlike a file on a disk. The reader then makes it unbuffered and calls platform_wait_to_read
// before each read, so that what stdio holds never hides from the wait.
bool platform_file_waits(FILE* file);
// Waits until `file` has something to read (or its end), or until `quit_flag` is set: false
// when the show is asked to end. SIGINT and SIGTERM are let in only while it waits, so that a
// signal that comes just before the wait ends it rather than being missed.
bool platform_wait_to_read(FILE* file, const std::atomic<uint32_t>& quit_flag);
// Creates `name` anew for writing bytes, failing (errno EEXIST) when it exists.
FILE* platform_create_new(const char* name);
// Removes the file `name`; false (errno set) when it cannot.
bool platform_remove(const char* name);

// The 70 Hz clock thread and idle wait shared by the desktop and headless backends. A window's
// backend passes `on_start`, run first on the clock thread, to raise its priority: the thread
// stands in for the timer chip's interrupt, which no busy program beside the show delays.
void clock_thread_start(ClockHandler handler, uint32_t first_fire, void (*on_start)());
void clock_thread_stop();
void clock_thread_wait(const std::atomic<uint32_t>& word, uint32_t value, bool spin);
