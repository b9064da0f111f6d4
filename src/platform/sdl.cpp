// The SDL2 machine: a window that shows the 320x200 screen in its 4:3 shape, letterboxed, in one
// of the presentation's scaling modes and looks (sharp by default), drawn on its own thread at
// the drawable's size in pixels (high-DPI screens too) and opened at a size that follows the
// screen; the keyboard (Escape ends the show, Space pauses and resumes it, F9 and F10 change the
// scaling and the look, F12 takes a screenshot). Its audio device is in sdl_sound.cpp, its ways
// around the host in sdl_host.cpp.
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "core/version.h"
#include "platform/osd_window.h"
#include "platform/platform.h"
#include "platform/present.h"
#include "platform/screenshot.h"
#include "platform/sdl_host.h"
#include "platform/sdl_sound.h"
#include "platform/window_picture.h"
#include "platform/window_title.h"

namespace {
// The window lives on a thread of its own, which creates it, reads its events and draws it:
// presenting may block on the host's vertical sync or a slow software renderer, and the show
// must keep its 70 Hz pace and keep the sound fed meanwhile. The show thread only hands over
// each picture with its palette.
struct WindowThread {
  std::thread thread;
  WindowPicture picture;  // its mutex guards `running` too
  std::condition_variable wake;
  bool running = false;
};
WindowThread window_thread;

struct SdlState {
  SDL_Window* window = nullptr;  // these three belong to the window thread
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  bool open = false;
  bool has_picture = false;           // the texture holds a picture (window thread)
  WindowTitle title;                  // (window thread)
  SDL_Rect usable{};                  // the display's usable area at open (window thread)
  int frame_checks = 0;               // passes left to look for the window's frame (window thread)
  uint8_t shown[SCREEN_PIXELS] = {};  // the picture taken last (window thread)
  uint32_t rgb[SCREEN_PIXELS] = {};
  // The sharp and integer modes and the CRT look: the picture scaled on the CPU into a texture
  // of the output's size, copied one to one (window thread). The nearest mode with the clean
  // look lets the renderer stretch the 320x200 texture.
  SDL_Texture* scaled = nullptr;
  PresentScaler scaler;
  bool scaled_stale = true;   // the scaled texture does not hold the latest picture yet
  bool logical_size = false;  // the renderer stretches to the 4:3 logical size
};
SdlState sdl;

// The on-screen display over the scaled picture (window thread): an overlay texture of the
// window's drawable size, blended over the picture, redrawn when its scene changes.
struct SdlDisplay {
  SDL_Texture* overlay = nullptr;
  int width = 0, height = 0;
  std::vector<uint32_t> argb;
  OsdWindow osd;
  OsdScene drawn;
  bool pointer = false;
};
SdlDisplay display;

void destroy_window() {
  if (display.overlay) SDL_DestroyTexture(display.overlay);
  display.overlay = nullptr;
  display.width = display.height = 0;
  if (sdl.scaled) SDL_DestroyTexture(sdl.scaled);
  sdl.scaled = nullptr;
  present_scaler_release(sdl.scaler);
  sdl.logical_size = false;
  if (sdl.texture) SDL_DestroyTexture(sdl.texture);
  if (sdl.renderer) SDL_DestroyRenderer(sdl.renderer);
  if (sdl.window) SDL_DestroyWindow(sdl.window);
  sdl.texture = nullptr;
  sdl.has_picture = false;
  window_title_reset(sdl.title);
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
  sdl_catch_display_loss();
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  sdl_prefer_software_without_gpu();
  SDL_Rect usable{0, 0, WINDOW_WIDTH_MAX, WINDOW_HEIGHT_MAX};
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0 || usable.w <= 0 || usable.h <= 0) {
    usable = SDL_Rect{0, 0, WINDOW_WIDTH_MAX, WINDOW_HEIGHT_MAX};
  }
  WindowSize size = window_fit(usable.w, usable.h);
  sdl.window = SDL_CreateWindow(
      CORVANDEL_TITLE, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.width, size.height,
      SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN | SDL_WINDOW_ALLOW_HIGHDPI);
  // The renderer may create the window anew for itself: it is made while the window is hidden,
  // so that only the window that stays is ever shown.
  if (sdl.window) sdl.renderer = SDL_CreateRenderer(sdl.window, -1, 0);
  if (sdl.renderer) {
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
  display.pointer = false;
  osd_window_start(display.osd, OsdClock::now());
  return true;
}

// The display's canvas: the window's drawable size, in pixels.
void display_size(int& width, int& height) {
  if (SDL_GetRendererOutputSize(sdl.renderer, &width, &height) != 0) width = height = 0;
}

// Blends the display's overlay over the whole drawable area, at its own pixels (not the
// picture's logical 320x240).
void draw_display(const OsdScene& scene) {
  int width, height;
  display_size(width, height);
  osd_window_resize(display.osd, width, height);
  display.drawn = scene;
  if (width <= 0 || height <= 0 || !osd_visible(scene)) return;
  if (!display.overlay || width != display.width || height != display.height) {
    if (display.overlay) SDL_DestroyTexture(display.overlay);
    display.overlay = SDL_CreateTexture(sdl.renderer, SDL_PIXELFORMAT_ARGB8888,
                                        SDL_TEXTUREACCESS_STREAMING, width, height);
    if (!display.overlay) return;
    SDL_SetTextureBlendMode(display.overlay, SDL_BLENDMODE_BLEND);
    display.width = width;
    display.height = height;
    display.argb.assign(size_t(width) * size_t(height), 0);
  }
  osd_draw(OsdCanvas{display.argb.data(), width, height}, scene);
  SDL_UpdateTexture(display.overlay, nullptr, display.argb.data(), width * 4);
  SDL_RenderSetLogicalSize(sdl.renderer, 0, 0);
  SDL_RenderCopy(sdl.renderer, display.overlay, nullptr, nullptr);
  if (sdl.logical_size) SDL_RenderSetLogicalSize(sdl.renderer, SCREEN_WIDTH, SCREEN_SHOWN_HEIGHT);
}

// The nearest mode's clean picture: the renderer stretches the 320x200 texture to the 4:3 shape
// (pixels 1.2 times taller than wide), letterboxed.
void draw_stretched() {
  if (!sdl.logical_size) {
    SDL_RenderSetLogicalSize(sdl.renderer, SCREEN_WIDTH, SCREEN_SHOWN_HEIGHT);
    sdl.logical_size = true;
  }
  SDL_RenderClear(sdl.renderer);
  if (sdl.has_picture) SDL_RenderCopy(sdl.renderer, sdl.texture, nullptr, nullptr);
}

// The other modes and the CRT look: the picture scaled by the presentation's scaler into a
// texture of the output's size in pixels, shown one to one. The scaler and the texture are made
// again when the output's size, the mode or the look changes; the texture is filled again only
// for a new picture. False when they cannot be made (the stretched picture is shown instead).
bool draw_scaled(PresentMode mode, PresentLook look) {
  int w = 0, h = 0;
  if (SDL_GetRendererOutputSize(sdl.renderer, &w, &h) != 0 || w <= 0 || h <= 0) return false;
  if (!sdl.scaled || sdl.scaler.width != w || sdl.scaler.height != h || sdl.scaler.mode != mode ||
      sdl.scaler.look != look) {
    if (sdl.scaled) SDL_DestroyTexture(sdl.scaled);
    sdl.scaled = nullptr;
    if (!present_scaler_build(sdl.scaler, w, h, mode, look)) return false;
    sdl.scaled = SDL_CreateTexture(sdl.renderer, SDL_PIXELFORMAT_ARGB8888,
                                   SDL_TEXTUREACCESS_STREAMING, w, h);
    if (!sdl.scaled) {
      present_scaler_release(sdl.scaler);
      return false;
    }
    sdl.scaled_stale = true;
  }
  if (sdl.logical_size) {
    SDL_RenderSetLogicalSize(sdl.renderer, 0, 0);  // back to one texel a pixel
    sdl.logical_size = false;
  }
  SDL_RenderClear(sdl.renderer);
  if (!sdl.has_picture) return true;
  if (sdl.scaled_stale) {
    void* texels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(sdl.scaled, nullptr, &texels, &pitch) != 0) return false;
    present_scale(sdl.scaler, sdl.rgb, static_cast<uint32_t*>(texels), pitch / 4);
    SDL_UnlockTexture(sdl.scaled);
    sdl.scaled_stale = false;
  }
  SDL_RenderCopy(sdl.renderer, sdl.scaled, nullptr, nullptr);
  return true;
}

// Shows the last converted picture scaled into the window, or a black screen before the first
// picture, and the display over it.
void draw_window() {
  SDL_SetRenderDrawColor(sdl.renderer, 0, 0, 0, 255);
  const WindowStyle style = window_style();
  if (style.mode == PresentMode::Nearest && style.look == PresentLook::Clean) {
    draw_stretched();
  } else if (!draw_scaled(style.mode, style.look)) {
    draw_stretched();
  }
  draw_display(osd_window_scene(display.osd, OsdClock::now()));
  SDL_RenderPresent(sdl.renderer);
}

// Between pictures (paused, or a still scene) the display still fades, follows the pointer and
// tells of seeks: the window is drawn again when its scene changed, and the pointer shown or
// hidden as it moves or rests.
void refresh_display() {
  const auto now = OsdClock::now();
  if (!osd_scene_same(osd_window_scene(display.osd, now), display.drawn)) draw_window();
  const bool pointer = osd_window_pointer(display.osd, now);
  if (pointer != display.pointer) {
    SDL_ShowCursor(pointer ? SDL_ENABLE : SDL_DISABLE);
    display.pointer = pointer;
  }
}

// The pointer where it is now, in the display's pixels (events carry the picture's logical
// coordinates instead).
void pointer_at(int& x, int& y) {
  int wx = 0, wy = 0, ww = 1, wh = 1, pw = 0, ph = 0;
  SDL_GetMouseState(&wx, &wy);
  SDL_GetWindowSize(sdl.window, &ww, &wh);
  display_size(pw, ph);
  x = ww > 0 ? int(int64_t(wx) * pw / ww) : wx;
  y = wh > 0 ? int(int64_t(wy) * ph / wh) : wy;
}

void toggle_fullscreen() {
  bool full = SDL_GetWindowFlags(sdl.window) & SDL_WINDOW_FULLSCREEN_DESKTOP;
  SDL_SetWindowFullscreen(sdl.window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

// The title says when the show is paused and, for a moment after a seek, where the show is.
void update_title() {
  if (window_title_update(sdl.title)) SDL_SetWindowTitle(sdl.window, sdl.title.text);
}

// The seek keys: back and forward 10 s, the previous and next playlist entry, the start. Held
// down, they repeat; the show works out where the presses lead and goes there once.
bool seek_key(SDL_Keycode key) {
  switch (key) {
    case SDLK_LEFT: return platform_viewer_key(ViewerKey::Left);
    case SDLK_RIGHT: return platform_viewer_key(ViewerKey::Right);
    case SDLK_PAGEUP: return platform_viewer_key(ViewerKey::PageUp);
    case SDLK_PAGEDOWN: return platform_viewer_key(ViewerKey::PageDown);
    case SDLK_HOME: return platform_viewer_key(ViewerKey::Home);
    default: return false;
  }
}

// The help's keys: F1, h and ? (shifted / on most layouts).
OsdKey display_key(const SDL_Keysym& keysym) {
  if (keysym.sym == SDLK_ESCAPE) return OsdKey::Escape;
  const bool bare = !(keysym.mod & (KMOD_CTRL | KMOD_ALT | KMOD_GUI));
  if (keysym.sym == SDLK_F1 || keysym.sym == SDLK_QUESTION ||
      (bare && keysym.sym == SDLK_h && !(keysym.mod & KMOD_SHIFT)) ||
      (bare && keysym.sym == SDLK_SLASH && (keysym.mod & KMOD_SHIFT))) {
    return OsdKey::Help;
  }
  return OsdKey::Other;
}

void handle_mouse(const SDL_Event& event) {
  const auto now = OsdClock::now();
  int x, y;
  pointer_at(x, y);
  if (event.type == SDL_MOUSEMOTION) {
    osd_window_motion(display.osd, x, y, now);
  } else if (event.type == SDL_MOUSEBUTTONDOWN && event.button.button == SDL_BUTTON_LEFT) {
    const OsdClick click = osd_window_press(display.osd, x, y, event.button.clicks, now);
    if (click.pause_toggle) platform_pause_toggle();
    if (click.fullscreen_toggle) toggle_fullscreen();
  } else if (event.type == SDL_MOUSEBUTTONUP && event.button.button == SDL_BUTTON_LEFT) {
    osd_window_release(display.osd);
  } else if (event.type == SDL_MOUSEWHEEL) {
    const int steps =
        event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y;
    osd_window_wheel(display.osd, steps, now);
  }
}

void handle_events() {
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    if (event.type == SDL_QUIT ||
        (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE)) {
      platform_request_quit();
    } else if (event.type == SDL_MOUSEMOTION || event.type == SDL_MOUSEBUTTONDOWN ||
               event.type == SDL_MOUSEBUTTONUP || event.type == SDL_MOUSEWHEEL) {
      handle_mouse(event);
    } else if (event.type == SDL_KEYDOWN &&
               osd_window_key(display.osd, display_key(event.key.keysym), OsdClock::now())) {
      // The help opened, or closed by this key.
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
        window_picture_screenshot(window_thread.picture);
      } else if (key == SDLK_F9 && !event.key.repeat) {
        window_style_next_mode();
        draw_window();
      } else if (key == SDLK_F10 && !event.key.repeat) {
        window_style_toggle_look();
        draw_window();
      } else if (key == SDLK_UP || key == SDLK_DOWN) {
        platform_viewer_ask({ViewerAsk::VolumeStep, key == SDLK_UP ? 1 : -1});
      } else if (key == SDLK_BACKSPACE && !event.key.repeat) {
        platform_viewer_ask({ViewerAsk::SpeedStep, 0});
      } else if (!seek_key(key) && key > 0 && key < 128 &&
                 !(event.key.keysym.mod & (KMOD_CTRL | KMOD_ALT | KMOD_GUI))) {
        platform_viewer_char(uint32_t(key));
      }
      // Every other key is swallowed.
    } else if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_LEAVE) {
      osd_window_leave(display.osd);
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
  sdl_mark_window_thread();
  bool ok = create_window();
  opened.set_value(ok);
  if (!ok) return;
  draw_window();  // the renderer's first, slow frame, before the show starts
  std::unique_lock lock(window_thread.picture.mutex);
  // A window destroyed under the program ends the loop: nothing more is asked of the display.
  while (window_thread.running && !sdl_window_refused()) {
    window_thread.wake.wait_for(lock, std::chrono::milliseconds(5), [] {
      return window_thread.picture.pending || !window_thread.running;
    });
    uint32_t colours[DAC_COLOURS];
    bool picture = window_picture_take(window_thread.picture, sdl.shown, colours);
    lock.unlock();
    if (picture) {
      for (int i = 0; i < SCREEN_PIXELS; ++i) sdl.rgb[i] = colours[sdl.shown[i]];
      SDL_UpdateTexture(sdl.texture, nullptr, sdl.rgb, SCREEN_WIDTH * 4);
      sdl.has_picture = true;
      sdl.scaled_stale = true;
    }
    handle_events();
    update_title();
    fit_to_frame();
    if (picture) {
      draw_window();
    } else {
      refresh_display();
    }
    sdl_sound_watch();
    lock.lock();
  }
  lock.unlock();
  screenshot_finish();
  if (!sdl_window_refused()) destroy_window();
}

bool sdl_display_open() {
  if (sdl.open) return true;
  // No display server to talk to: do not let SDL probe for one (and complain on the way).
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if ((!x11 || !*x11) && (!wayland || !*wayland)) return false;
  sdl_no_session_bus_launch();  // before any other thread of the program reads the environment
  sdl_only_the_sessions_display();
  std::promise<bool> opened;
  std::future<bool> result = opened.get_future();
  window_thread.running = true;
  window_picture_reset(window_thread.picture);
  window_thread.thread = std::thread(window_loop, std::move(opened));
  sdl.open = result.get();
  if (!sdl.open) {
    window_thread.running = false;
    window_thread.thread.join();
    sdl_quit_when_idle();
  }
  return sdl.open;
}

void sdl_display_close() {
  if (!sdl.open) return;
  {
    std::lock_guard lock(window_thread.picture.mutex);
    window_thread.running = false;
  }
  window_thread.wake.notify_all();
  sdl.open = false;
  if (platform_display_lost() && !sdl_window_refused()) {
    // The window thread is parked in the display's I/O error handler and never ends; the video
    // subsystem stays as it is (closing it would talk to the dead display). A window destroyed
    // under the program ended the thread's loop instead: it is joined.
    window_thread.thread.detach();
    return;
  }
  window_thread.thread.join();
  if (!sdl_window_refused()) sdl_quit_when_idle();
}

// A picture whose pixels and colours equal the last one handed over changes nothing on the
// screen: the window is not converted, scaled or presented again for it.
void sdl_display_show(const uint8_t* pixels, const uint8_t* dac) {
  if (!sdl.open) return;
  if (window_picture_hand_over(window_thread.picture, pixels, dac).changed) {
    window_thread.wake.notify_all();
  }
}

uint32_t sdl_measure_retrace() {
  // The window is refreshed by us at every Tick: a display running at exactly 70 Hz.
  return sdl.open ? TIMER_CLOCKS_PER_FRAME : 0;
}

// The clock thread asks for the priority SDL gives its own audio thread (time-critical: the
// lowest nice value, through RealtimeKit where the user may not set it; the ordinary priority
// where neither is allowed), so that busy processes beside the show cannot delay its wake-up.
void raise_clock_thread() { SDL_SetThreadPriority(SDL_THREAD_PRIORITY_TIME_CRITICAL); }

void sdl_clock_start(ClockHandler handler, uint32_t first_fire) {
  clock_thread_start(handler, first_fire, raise_clock_thread);
}

void sdl_clock_stop() { clock_thread_stop(); }
}  // namespace

const Platform platform_sdl = {
    .name = "sdl",
    .display_open = sdl_display_open,
    .display_close = sdl_display_close,
    .display_show = sdl_display_show,
    .measure_retrace = sdl_measure_retrace,
    .clock_start = sdl_clock_start,
    .clock_stop = sdl_clock_stop,
    .wait_change = clock_thread_wait,
    .audio_open = sdl_sound_open,
    .audio_close = sdl_sound_close,
};

const Platform& platform_display = platform_sdl;
