// What the viewer asks of the show, and what the backend shows of it. The backends report the
// viewer's requests (a window's keys, the page's keys and bar) through hooks that the program
// installs, and display what the program hands them as plain data: where the show is, its
// length, and where each playlist entry starts with its title. What a request means for the
// show (its target, the queue that holds it until the show's thread takes it) is the program's.
#pragma once
#include <cstdint>
#include <string>

// The kinds of request. The numbers are what the page sends (web_seek).
enum class ViewerAsk : int32_t {
  SeekSeconds = 0,  // amount: seconds of show, forward (> 0) or back (< 0)
  SeekEntries = 1,  // amount: playlist entries, forward (> 0) or back (< 0)
  SeekTick = 2,     // amount: a show Tick (the page's bar)
  FrameStep = 3,    // amount: frames, forward (> 0) or back (< 0)
  SpeedStep = 4,    // amount: a step up (> 0) or down (< 0), 0 back to normal speed
  VolumeStep = 5,   // amount: a step up (> 0) or down (< 0)
  MuteToggle = 6,
};
constexpr int32_t VIEWER_ASK_LAST = int32_t(ViewerAsk::MuteToggle);
struct ViewerRequest {
  ViewerAsk kind;
  int32_t amount;
};
constexpr bool operator==(ViewerRequest a, ViewerRequest b) {
  return a.kind == b.kind && a.amount == b.amount;
}

// The keys of a window that can mean a request; the program says what each one means.
enum class ViewerKey { Left, Right, PageUp, PageDown, Home };

struct ViewerHooks {
  void (*ask)(ViewerRequest request);  // takes a request, on the backend's thread
  bool (*key)(ViewerKey key);          // a window's key: true when it made a request
  bool (*waiting)();                   // whether requests wait for the show's thread
};
// Installs the program's hooks (nullptr: none; requests are then dropped).
void platform_viewer_install(const ViewerHooks* hooks);

// For the backends. Each hands the request on and wakes the idle waits, so that a paused show,
// whose thread sleeps in a wait, takes it too.
void platform_viewer_ask(ViewerRequest request);
bool platform_viewer_key(ViewerKey key);  // false when the key means nothing
// A window's character keys, the same in every backend and the page: `9`/`0` the volume down
// and up, `m` mute, `.`/`,` a frame step forward and back, `[`/`]` the speed down and up.
// Volume and mute change the device's output here; the others go to the program's hooks.
// False when the character means nothing.
bool platform_viewer_char(uint32_t ch);
// For the waits: true while requests wait for the show's thread (false without hooks).
bool platform_viewer_waiting();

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

// The show's map for a seek bar: entry e starts at show Tick `starts[e]` and is titled
// `titles[e]`; `length` is one pass through the playlist. Kept as text, one line per entry,
// "<start Tick> <title>", then "<length Ticks>" alone (entries beyond what fits are left out).
void platform_show_map_set(const uint32_t* starts, const char* const* titles, int count,
                           uint32_t length);
const char* platform_show_map();
// The same, copied under the lock that its setting takes: for a reader on another thread (a
// window's display) while the show's thread may set it.
std::string platform_show_map_copy();
