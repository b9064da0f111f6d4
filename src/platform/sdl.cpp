// The SDL2 machine: a window that shows the 320x200 screen in its 4:3 shape with
// nearest-neighbour scaling and letterboxing, drawn on its own thread and opened at a size that
// fits the screen; the keyboard (Escape ends the show, Space pauses and resumes it, F12 takes a
// screenshot); and the audio device that plays the card's output, silence while the machine is
// paused, with the reason it gives when it cannot be opened.
#include <SDL.h>
#include <dlfcn.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <mutex>
#include <thread>

#include "core/version.h"
#include "platform/platform.h"
#include "platform/screenshot.h"

namespace {
// The window lives on a thread of its own, which creates it, reads its events and draws it:
// presenting may block on the host's vertical sync or a slow software renderer, and the show
// must keep its 70 Hz pace and keep the sound fed meanwhile. The show thread only hands over
// each picture with its palette.
struct WindowThread {
  std::thread thread;
  std::mutex mutex;
  std::condition_variable wake;
  bool running = false;
  bool frame_pending = false;
  bool any_shown = false;  // pixels and dac hold a picture handed over before
  uint8_t pixels[SCREEN_PIXELS] = {};
  uint8_t dac[DAC_BYTES] = {};
};
WindowThread window_thread;

struct SdlState {
  SDL_Window* window = nullptr;  // these three belong to the window thread
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  bool open = false;
  bool has_picture = false;   // the texture holds a picture (window thread)
  bool title_paused = false;  // the title says the show is paused (window thread)
  SDL_Rect usable{};          // the display's usable area at open (window thread)
  int frame_checks = 0;       // passes left to look for the window's frame (window thread)
  SDL_AudioDeviceID audio = 0;
  AudioFill fill = nullptr;
  uint8_t silence = 0;  // the device's silent byte in the format it was opened with
  uint32_t rgb[SCREEN_PIXELS] = {};
};
SdlState sdl;

// The last subsystem closed: let SDL release what it keeps besides (its D-Bus connection).
void quit_when_idle() {
  if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
}

void destroy_window() {
  if (sdl.texture) SDL_DestroyTexture(sdl.texture);
  if (sdl.renderer) SDL_DestroyRenderer(sdl.renderer);
  if (sdl.window) SDL_DestroyWindow(sdl.window);
  sdl.texture = nullptr;
  sdl.has_picture = false;
  sdl.title_paused = false;
  sdl.renderer = nullptr;
  sdl.window = nullptr;
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// The window's frame on the desktop (title bar and borders), 0 without a window manager.
struct Borders {
  int top = 0, left = 0, bottom = 0, right = 0;
};

Borders window_borders() {
  Borders b;
  if (SDL_GetWindowBordersSize(sdl.window, &b.top, &b.left, &b.bottom, &b.right) != 0) {
    return Borders{};
  }
  return b;
}

// Sizes and centres the window so that it and its frame lie wholly in the display's usable
// area (the screen without panels and docks).
void fit_window(const SDL_Rect& usable, const Borders& b) {
  WindowSize size = window_fit(usable.w - b.left - b.right, usable.h - b.top - b.bottom);
  SDL_SetWindowSize(sdl.window, size.width, size.height);
  int x = usable.x + b.left + (usable.w - b.left - b.right - size.width) / 2;
  int y = usable.y + b.top + (usable.h - b.top - b.bottom - size.height) / 2;
  SDL_SetWindowPosition(sdl.window, x, y);
}

// A window manager tells the frame's size some events after the window is shown: the window
// thread looks for it on its first passes and fits the window to it once. Later the window is
// the user's to move and resize.
constexpr int FRAME_CHECKS = 400;  // passes of about 5 ms

void fit_to_frame() {
  if (sdl.frame_checks == 0) return;
  --sdl.frame_checks;
  Borders b = window_borders();
  if (!b.top && !b.left && !b.bottom && !b.right) return;
  sdl.frame_checks = 0;
  if (SDL_GetWindowFlags(sdl.window) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_MAXIMIZED)) return;
  fit_window(sdl.usable, b);
}

bool create_window() {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  // Without a display SDL falls back to drivers that show nothing: that is no display.
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver || !std::strcmp(driver, "offscreen") || !std::strcmp(driver, "dummy") ||
      !std::strcmp(driver, "evdev")) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return false;
  }
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  SDL_Rect usable{0, 0, WINDOW_WIDTH_MAX, WINDOW_HEIGHT_MAX};
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0 || usable.w <= 0 || usable.h <= 0) {
    usable = SDL_Rect{0, 0, WINDOW_WIDTH_MAX, WINDOW_HEIGHT_MAX};
  }
  WindowSize size = window_fit(usable.w, usable.h);
  sdl.window = SDL_CreateWindow(CORVANDEL_TITLE, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                size.width, size.height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN);
  // The renderer may create the window anew for itself: it is made while the window is hidden,
  // so that only the window that stays is ever shown.
  if (sdl.window) sdl.renderer = SDL_CreateRenderer(sdl.window, -1, 0);
  if (sdl.renderer) {
    // A 320x200 picture shown on a 4:3 screen: pixels 1.2 times taller than wide.
    SDL_RenderSetLogicalSize(sdl.renderer, SCREEN_WIDTH, SCREEN_SHOWN_HEIGHT);
    sdl.texture = SDL_CreateTexture(sdl.renderer, SDL_PIXELFORMAT_ARGB8888,
                                    SDL_TEXTUREACCESS_STREAMING, SCREEN_WIDTH, SCREEN_HEIGHT);
  }
  if (!sdl.texture) {
    destroy_window();
    return false;
  }
  // The frame's size is known once the window manager has framed the window and said so,
  // after it is shown: the window thread fits the window again then (fit_to_frame).
  fit_window(usable, window_borders());
  SDL_ShowWindow(sdl.window);
  sdl.usable = usable;
  sdl.frame_checks = FRAME_CHECKS;
  SDL_ShowCursor(SDL_DISABLE);
  return true;
}

// The DAC's 6-bit components widen to 8 bits as a VGA's converter shows them.
uint32_t dac_to_argb(const uint8_t* entry) {
  return 0xFF000000u | uint32_t(dac_to_8bit(entry[0])) << 16 |
         uint32_t(dac_to_8bit(entry[1])) << 8 | dac_to_8bit(entry[2]);
}

// Shows the texture (the last converted picture) scaled into the window, or a black screen
// before the first picture.
void draw_window() {
  SDL_SetRenderDrawColor(sdl.renderer, 0, 0, 0, 255);
  SDL_RenderClear(sdl.renderer);
  if (sdl.has_picture) SDL_RenderCopy(sdl.renderer, sdl.texture, nullptr, nullptr);
  SDL_RenderPresent(sdl.renderer);
}

void toggle_fullscreen() {
  bool full = SDL_GetWindowFlags(sdl.window) & SDL_WINDOW_FULLSCREEN_DESKTOP;
  SDL_SetWindowFullscreen(sdl.window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

// The picture last handed over, as the window shows it, goes to the screenshot's worker.
void take_screenshot() {
  uint8_t pixels[SCREEN_PIXELS];
  uint8_t dac[DAC_BYTES];
  {
    std::lock_guard lock(window_thread.mutex);
    if (!window_thread.any_shown) {
      std::fprintf(stderr, "corvandel: no screenshot: no picture shown yet\n");
      return;
    }
    std::memcpy(pixels, window_thread.pixels, sizeof pixels);
    std::memcpy(dac, window_thread.dac, sizeof dac);
  }
  screenshot_take(pixels, dac);
}

// The title says when the show is paused, whoever paused or resumed it.
void update_title() {
  bool paused = platform_paused();
  if (paused == sdl.title_paused) return;
  sdl.title_paused = paused;
  if (paused) {
    char title[128];
    std::snprintf(title, sizeof title, "%s (paused)", CORVANDEL_TITLE);
    SDL_SetWindowTitle(sdl.window, title);
  } else {
    SDL_SetWindowTitle(sdl.window, CORVANDEL_TITLE);
  }
}

void handle_events() {
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    if (event.type == SDL_QUIT) {
      platform_request_quit();
    } else if (event.type == SDL_KEYDOWN) {
      SDL_Keycode key = event.key.keysym.sym;
      if (key == SDLK_ESCAPE) {
        platform_request_quit();
      } else if (key == SDLK_F11 && !event.key.repeat) {
        toggle_fullscreen();
      } else if (key == SDLK_RETURN && (event.key.keysym.mod & KMOD_ALT) && !event.key.repeat) {
        toggle_fullscreen();
      } else if (key == SDLK_SPACE && !event.key.repeat) {
        platform_pause_toggle();
      } else if (key == SDLK_F12 && !event.key.repeat) {
        take_screenshot();
      }
      // Every other key is swallowed.
    } else if (event.type == SDL_WINDOWEVENT &&
               (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
                event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)) {
      // Paused or not, a resized or uncovered window shows the picture again.
      draw_window();
    }
  }
}

// The window thread: reports through `opened` whether the window exists, then draws each
// handed-over picture and reads events about every 5 ms until told to stop.
void window_loop(std::promise<bool> opened) {
  bool ok = create_window();
  opened.set_value(ok);
  if (!ok) return;
  draw_window();  // the renderer's first, slow frame, before the show starts
  std::unique_lock lock(window_thread.mutex);
  while (window_thread.running) {
    window_thread.wake.wait_for(lock, std::chrono::milliseconds(5), [] {
      return window_thread.frame_pending || !window_thread.running;
    });
    bool picture = window_thread.frame_pending;
    if (picture) {
      uint32_t colours[DAC_COLOURS];
      for (int i = 0; i < DAC_COLOURS; ++i) colours[i] = dac_to_argb(window_thread.dac + 3 * i);
      for (int i = 0; i < SCREEN_PIXELS; ++i) sdl.rgb[i] = colours[window_thread.pixels[i]];
      window_thread.frame_pending = false;
    }
    lock.unlock();
    if (picture) {
      SDL_UpdateTexture(sdl.texture, nullptr, sdl.rgb, SCREEN_WIDTH * 4);
      sdl.has_picture = true;
    }
    handle_events();
    update_title();
    fit_to_frame();
    if (picture) draw_window();
    lock.lock();
  }
  lock.unlock();
  screenshot_finish();
  destroy_window();
}

bool sdl_display_open() {
  if (sdl.open) return true;
  // No display server to talk to: do not let SDL probe for one (and complain on the way).
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if ((!x11 || !*x11) && (!wayland || !*wayland)) return false;
  std::promise<bool> opened;
  std::future<bool> result = opened.get_future();
  window_thread.running = true;
  window_thread.any_shown = false;
  window_thread.thread = std::thread(window_loop, std::move(opened));
  sdl.open = result.get();
  if (!sdl.open) {
    window_thread.running = false;
    window_thread.thread.join();
    quit_when_idle();
  }
  return sdl.open;
}

void sdl_display_close() {
  if (!sdl.open) return;
  {
    std::lock_guard lock(window_thread.mutex);
    window_thread.running = false;
  }
  window_thread.wake.notify_all();
  window_thread.thread.join();
  sdl.open = false;
  quit_when_idle();
}

// A picture whose pixels and colours equal the last one handed over changes nothing on the
// screen: the window is not converted, scaled or presented again for it.
void sdl_display_show(const uint8_t* pixels, const uint8_t* dac) {
  if (!sdl.open) return;
  {
    std::lock_guard lock(window_thread.mutex);
    if (window_thread.any_shown &&
        std::memcmp(window_thread.pixels, pixels, sizeof window_thread.pixels) == 0 &&
        std::memcmp(window_thread.dac, dac, sizeof window_thread.dac) == 0) {
      return;
    }
    std::memcpy(window_thread.pixels, pixels, sizeof window_thread.pixels);
    std::memcpy(window_thread.dac, dac, sizeof window_thread.dac);
    window_thread.any_shown = true;
    window_thread.frame_pending = true;
  }
  window_thread.wake.notify_all();
}

uint32_t sdl_measure_retrace() {
  // The window is refreshed by us at every Tick: a display running at exactly 70 Hz.
  return sdl.open ? TIMER_CLOCKS_PER_FRAME : 0;
}

void sdl_clock_stop() { clock_thread_stop(); }

// Paused, the card stands still: the device plays silence and the card is not asked.
void audio_callback(void*, Uint8* stream, int len) {
  if (platform_paused()) {
    std::memset(stream, sdl.silence, size_t(len));
  } else if (sdl.fill) {
    sdl.fill(stream, len);
  }
}

// ALSA's library prints its own diagnostics on standard error when no sound card exists (a
// dozen lines about its configuration); the program says in one line that the show is silent
// and why. SDL loads the library at run time, so it is reached the same way: a library that
// is not there prints nothing either.
void alsa_quiet(const char*, int, const char*, int, const char*, ...) {}

void quiet_alsa() {
  using ErrorHandler = void (*)(const char*, int, const char*, int, const char*, ...);
  using SetErrorHandler = int (*)(ErrorHandler);
  static void* library = dlopen("libasound.so.2", RTLD_LAZY | RTLD_LOCAL);
  if (!library) return;
  if (auto set = reinterpret_cast<SetErrorHandler>(dlsym(library, "snd_lib_error_set_handler"))) {
    set(alsa_quiet);
  }
}

bool sdl_audio_open(AudioFormat format, AudioFill fill) {
  quiet_alsa();
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    platform_set_audio_error(SDL_GetError());
    return false;
  }
  SDL_AudioSpec want{};
  want.freq = AUDIO_RATE;
  want.format = format == AudioFormat::Signed16 ? AUDIO_S16SYS : AUDIO_U8;
  want.channels = 1;
  want.samples = 512;
  want.callback = audio_callback;
  SDL_AudioSpec have{};
  sdl.fill = fill;
  sdl.audio = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (sdl.audio == 0) {
    platform_set_audio_error(SDL_GetError());
    sdl.fill = nullptr;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  sdl.silence = have.silence;
  SDL_PauseAudioDevice(sdl.audio, 0);
  return true;
}

void sdl_audio_close() {
  if (sdl.audio == 0) return;
  SDL_CloseAudioDevice(sdl.audio);
  sdl.audio = 0;
  sdl.fill = nullptr;
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  quit_when_idle();
}

}  // namespace

const Platform platform_sdl = {
    .name = "sdl",
    .display_open = sdl_display_open,
    .display_close = sdl_display_close,
    .display_show = sdl_display_show,
    .measure_retrace = sdl_measure_retrace,
    .clock_start = clock_thread_start,
    .clock_stop = sdl_clock_stop,
    .wait_change = clock_thread_wait,
    .audio_open = sdl_audio_open,
    .audio_close = sdl_audio_close,
};

const Platform& platform_display = platform_sdl;
