// The browser machine: the picture on the page's canvas through the DAC palette, the card
// played by Web Audio, Escape from the page's keys, and the 70 Hz timer from the browser's
// clock (slowed or sped up at the page's request). The page's scripts (page.js and its
// modules) own the canvas, the overlay, the audio graph and the keys;
// start-up reaches this backend through platform_display in the browser build.
//
// The show runs on the page's only thread. Every wait for a Tick returns to the browser
// (Asyncify's emscripten_sleep), which then paints, plays and reads keys; the timer "interrupt"
// runs inside those waits, at the firings that have come due.
#include <emscripten.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/version.h"
#include "platform/platform.h"

namespace {
constexpr int PULL_MAX_SAMPLES = 4096;  // the most the page pulls from the card at once
constexpr double YIELD_EVERY_MS = 40;   // a late show still hands the page its thread this often
// Before the click and while the page is hidden or paused; the show goes on at most this long
// after the page lets it (its sound is already playing again by then).
constexpr double HOLD_POLL_MS = 10;

// What the page asks of the machine (page.js sets it from the address).
enum class PageMode { Play = 0, Fixed = 1 };

struct WebState {
  bool open = false;
  PageMode mode = PageMode::Play;
  // The display: the last picture handed over, with its palette.
  bool any_shown = false;
  uint8_t pixels[SCREEN_PIXELS] = {};
  uint8_t dac[DAC_BYTES] = {};
  uint8_t rgba[SCREEN_PIXELS * 4] = {};
  // The timer.
  ClockHandler handler = nullptr;
  bool clock_running = false;
  bool held = true;      // the clock stands still (before the click, hidden, paused)
  double fire_ms = 0;    // when the timer fires next, on the browser's clock
  uint32_t firings = 0;  // handler calls since the clock started
  double speed = 1;      // Ticks come this many times as often as in real time (1/8 to 2)
  bool escape = false;   // Escape was pressed: the clock no longer stands still
  double last_yield_ms = 0;
  // The card.
  AudioFill fill = nullptr;
  AudioFormat format = AudioFormat::Signed16;
  uint8_t pulled[PULL_MAX_SAMPLES * 2] = {};
  char position[96] = {};  // web_position's answer, read by the page at once
};
WebState web;

// ---- The page's side (page.js) ----

EM_JS(int, page_mode, (), { return CorvandelPage.mode(); });
EM_JS(int, page_running, (), { return CorvandelPage.running() ? 1 : 0; });
EM_JS(void, page_display_open, (const char* title),
      { CorvandelPage.displayOpen(UTF8ToString(title)); });
EM_JS(void, page_display_close, (), { CorvandelPage.displayClose(); });
EM_JS(void, page_draw, (const uint8_t* rgba, int bytes),
      { CorvandelPage.draw(HEAPU8.subarray(rgba, rgba + bytes)); });
EM_JS(int, page_frame_wanted, (uint32_t frame), { return CorvandelPage.frameWanted(frame); });
EM_JS(void, page_frame_shown, (uint32_t frame), { CorvandelPage.frameShown(frame); });
EM_JS(void, page_audio_open, (int sixteen_bit), { CorvandelPage.audioOpen(sixteen_bit != 0); });
EM_JS(void, page_audio_close, (), { CorvandelPage.audioClose(); });

// Converts the last picture through its palette and puts it on the canvas.
void draw_picture() {
  uint8_t colours[DAC_COLOURS][4];
  for (int i = 0; i < DAC_COLOURS; ++i) {
    colours[i][0] = dac_to_8bit(web.dac[3 * i]);
    colours[i][1] = dac_to_8bit(web.dac[3 * i + 1]);
    colours[i][2] = dac_to_8bit(web.dac[3 * i + 2]);
    colours[i][3] = 255;
  }
  for (int i = 0; i < SCREEN_PIXELS; ++i) std::memcpy(web.rgba + 4 * i, colours[web.pixels[i]], 4);
  page_draw(web.rgba, int(sizeof web.rgba));
}

// ---- Display ----

bool web_display_open() {
  if (!web.open) {
    web.mode = page_mode() == 1 ? PageMode::Fixed : PageMode::Play;
    web.any_shown = false;
    page_display_open(CORVANDEL_TITLE);
    web.open = true;
  }
  return true;
}

void web_display_close() {
  if (!web.open) return;
  page_display_close();
  web.open = false;
}

// In fixed time the canvas shows only the frames the page asked for (see the wait below).
void web_display_show(const uint8_t* pixels, const uint8_t* dac) {
  if (!web.open) return;
  // A picture equal to the last one (the scenes draw on every other Tick) is not converted
  // and handed over again: the canvas already shows it.
  if (web.any_shown && std::memcmp(web.pixels, pixels, sizeof web.pixels) == 0 &&
      std::memcmp(web.dac, dac, sizeof web.dac) == 0) {
    return;
  }
  std::memcpy(web.pixels, pixels, sizeof web.pixels);
  std::memcpy(web.dac, dac, sizeof web.dac);
  web.any_shown = true;
  if (web.mode == PageMode::Play) draw_picture();
}

uint32_t web_measure_retrace() {
  // Playing, the canvas is refreshed at every Tick: a display running at exactly 70 Hz. In
  // fixed time there is no display to lock to, as on the headless machine that records.
  return web.open && web.mode == PageMode::Play ? TIMER_CLOCKS_PER_FRAME : 0;
}

// ---- Timer ----

double clocks_to_ms(uint64_t clocks) { return double(clocks) * 1000.0 / TIMER_HZ; }

void web_clock_start(ClockHandler handler, uint32_t first_fire) {
  web.handler = handler;
  web.clock_running = true;
  web.held = true;
  web.firings = 0;
  web.fire_ms = emscripten_get_now() + clocks_to_ms(first_fire);
  web.last_yield_ms = emscripten_get_now();
}

void web_clock_stop() {
  web.clock_running = false;
  web.handler = nullptr;
}

uint32_t fire(uint32_t elapsed) {
  InterruptLock irq;
  ++web.firings;
  return web.handler(elapsed);
}

// Runs the timer interrupt for every firing whose retrace has come, each told how late it is.
void run_due_firings() {
  double now = emscripten_get_now();
  const double lead_ms = clocks_to_ms(RETRACE_LEAD);
  while (web.clock_running && now >= web.fire_ms + lead_ms) {
    double late = (now - web.fire_ms) * TIMER_HZ / 1000.0 * web.speed;
    uint32_t elapsed = late >= 4294967295.0 ? 0xFFFFFFFFu : uint32_t(late);
    web.fire_ms += clocks_to_ms(fire(elapsed)) / web.speed;
  }
}

void sleep_ms(double ms) {
  emscripten_sleep(unsigned(ms < 0 ? 0 : std::ceil(ms)));
  web.last_yield_ms = emscripten_get_now();
}

// Fixed time, as a recording without a card runs: the timer fires at once whenever the show
// waits for it, and the recorder waits for one Tick after each frame it writes. So the Nth
// firing follows frame N - 1; the page gets the frames it asked for, then the show ends.
void fixed_time_step() {
  if (!web.clock_running) {
    sleep_ms(HOLD_POLL_MS);
    return;
  }
  fire(RETRACE_LEAD);
  uint32_t frame = web.firings - 1;
  int wanted = page_frame_wanted(frame);
  if (wanted != 0 && web.any_shown) {
    draw_picture();
    page_frame_shown(frame);
    if (wanted == 2) platform_request_quit();
  }
  if (emscripten_get_now() - web.last_yield_ms >= 100) sleep_ms(0);
}

// Playing: before the click the clock stands still once the first picture is on the canvas
// (until then it runs without pacing, so that the page can show that picture); it stands still
// again while the page is hidden or paused, and goes on with a Tick due at once, none counted
// late for the time it stood. Running, it follows the browser's clock.
void web_wait_change(const std::atomic<uint32_t>& word, uint32_t value, bool) {
  // The page cannot spin: every wait returns to the browser, which is also what /NOIDLE needs.
  // A seek asked for ends the wait, so that a paused (or not yet started) show seeks too.
  while (word.load() == value && !platform_viewer_waiting()) {
    if (web.mode == PageMode::Fixed) {
      fixed_time_step();
      continue;
    }
    if (!web.clock_running) {
      sleep_ms(HOLD_POLL_MS);
      continue;
    }
    if (!page_running() && !web.escape) {
      web.held = true;
      if (!web.any_shown) {
        fire(RETRACE_LEAD);
        continue;
      }
      sleep_ms(HOLD_POLL_MS);
      continue;
    }
    if (web.held) {
      // The machine starts (or goes on) now: the next firing is due at once.
      web.held = false;
      web.fire_ms = emscripten_get_now() - clocks_to_ms(RETRACE_LEAD);
    }
    run_due_firings();
    if (word.load() != value) break;
    sleep_ms(web.fire_ms + clocks_to_ms(RETRACE_LEAD) - emscripten_get_now());
  }
  // A show that is late never waits; it still lets the page paint, play and read keys.
  if (web.mode == PageMode::Play && emscripten_get_now() - web.last_yield_ms >= YIELD_EVERY_MS) {
    sleep_ms(0);
  }
}

// ---- Card ----

bool web_audio_open(AudioFormat format, AudioFill fill) {
  // Fixed time runs as a recording on a machine without a card.
  if (!web.open || web.mode == PageMode::Fixed) return false;
  web.format = format;
  web.fill = fill;
  page_audio_open(format == AudioFormat::Signed16 ? 1 : 0);
  return true;
}

void web_audio_close() {
  if (!web.fill) return;
  page_audio_close();
  web.fill = nullptr;
}
}  // namespace

// Called by the page's audio graph: the card plays the next `samples` samples (at most
// PULL_MAX_SAMPLES) into a buffer whose address it returns, 16-bit signed or 8-bit unsigned as
// the card was opened; silence when the card is closed.
extern "C" EMSCRIPTEN_KEEPALIVE const uint8_t* web_audio_pull(int samples) {
  int n = samples < 0 ? 0 : samples > PULL_MAX_SAMPLES ? PULL_MAX_SAMPLES : samples;
  bool sixteen = web.format == AudioFormat::Signed16;
  int bytes = n * (sixteen ? 2 : 1);
  if (web.fill) {
    web.fill(web.pulled, bytes);
  } else {
    std::memset(web.pulled, sixteen ? 0x00 : 0x80, size_t(bytes));
  }
  return web.pulled;
}

// Called by the page when Escape is pressed.
extern "C" EMSCRIPTEN_KEEPALIVE void web_escape() {
  web.escape = true;
  platform_request_quit();
}

// Called by the page's seek keys and bar: kind (a ViewerAsk's number) and amount of a request.
extern "C" EMSCRIPTEN_KEEPALIVE void web_seek(int kind, int amount) {
  if (kind < 0 || kind > VIEWER_ASK_LAST) return;
  platform_viewer_ask({ViewerAsk(kind), int32_t(amount)});
}

// Called by the page's speed keys: the show plays at eighths/8 of real time (1 to 16; other
// values are ignored). The page mutes the sound meanwhile and seeks to where the show is when
// it returns to 8, so that picture and sound are then those of a straight run.
extern "C" EMSCRIPTEN_KEEPALIVE void web_speed(int eighths) {
  if (eighths < 1 || eighths > 16) return;
  web.speed = eighths / 8.0;
}

// For the page's seek bar: where the show is (show Tick and length in Ticks, the entry's title
// after them), and the show map (see platform_show_map_set).
extern "C" EMSCRIPTEN_KEEPALIVE const char* web_position() {
  const ShowPosition p = platform_position();
  std::snprintf(web.position, sizeof web.position, "%u %u %s", p.tick, p.length, p.entry);
  return web.position;
}

extern "C" EMSCRIPTEN_KEEPALIVE const char* web_map() { return platform_show_map(); }

const Platform platform_web = {
    .name = "web",
    .display_open = web_display_open,
    .display_close = web_display_close,
    .display_show = web_display_show,
    .measure_retrace = web_measure_retrace,
    .clock_start = web_clock_start,
    .clock_stop = web_clock_stop,
    .wait_change = web_wait_change,
    .audio_open = web_audio_open,
    .audio_close = web_audio_close,
};

const Platform& platform_display = platform_web;
