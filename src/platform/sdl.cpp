// The SDL2 machine: a window that shows the 320x200 screen in its 4:3 shape with
// nearest-neighbour scaling and letterboxing, drawn on its own thread and opened at a size that
// fits the screen; the keyboard (Escape ends the show, Space pauses and resumes it, F12 takes a
// screenshot); and the audio device that plays the card's output, silence while the machine is
// paused, with the reason it gives when it cannot be opened.
#include <SDL.h>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <mutex>
#include <string>
#include <thread>

#include "core/version.h"
#include "platform/platform.h"
#include "platform/screenshot.h"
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
  bool has_picture = false;  // the texture holds a picture (window thread)
  WindowTitle title;         // (window thread)
  SDL_Rect usable{};         // the display's usable area at open (window thread)
  int frame_checks = 0;      // passes left to look for the window's frame (window thread)
  SDL_AudioDeviceID audio = 0;
  AudioFill fill = nullptr;
  uint8_t silence = 0;                // the device's silent byte in the format it was opened with
  uint8_t shown[SCREEN_PIXELS] = {};  // the picture taken last (window thread)
  uint32_t rgb[SCREEN_PIXELS] = {};
};
SdlState sdl;

// The last subsystem closed: let SDL release what it keeps besides (its D-Bus connection).
void quit_when_idle() {
  if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
}

void watch_audio();

// The display server going away under the window (the X server ended, its connection lost):
// Xlib calls its I/O error handler, which may not return (Xlib would then end the process with
// exit() from the window thread while the show's other threads run, which aborts it). The
// handler says so in one line, asks the show to end as Escape would, and parks the window
// thread for good: the show thread ends the show in its normal order (a recording closes its
// file complete), the report is printed and the program exits with status 1. The window, the
// renderer and SDL's video are left as they are, as every call to them would reach the dead
// connection again.
thread_local bool on_window_thread = false;

int on_display_lost(void*) {
  platform_display_lost_set();
  std::fprintf(stderr,
               "corvandel: the display went away (its server closed the connection); "
               "the show ends\n");
  platform_request_quit();
  if (!on_window_thread) {
    // No other thread talks to the display; should one ever, it ends the program here.
    std::fflush(stdout);
    _exit(1);
  }
  for (;;) pause();
}

void catch_display_loss() {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver || std::strcmp(driver, "x11") != 0) return;
  void* x11 = dlopen("libX11.so.6", RTLD_LAZY | RTLD_LOCAL | RTLD_NOLOAD);
  if (!x11) return;
  using IoErrorHandler = int (*)(void*);
  using SetIoErrorHandler = IoErrorHandler (*)(IoErrorHandler);
  if (auto set = reinterpret_cast<SetIoErrorHandler>(dlsym(x11, "XSetIOErrorHandler"))) {
    set(on_display_lost);
  }
  dlclose(x11);  // SDL keeps it loaded
}

void destroy_window() {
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

// Whether the machine has a graphics device that OpenGL can draw with: a DRI render node, or
// NVIDIA's own device.
bool gpu_present() {
  for (int n = 128; n < 136; ++n) {
    if (access(("/dev/dri/renderD" + std::to_string(n)).c_str(), F_OK) == 0) return true;
  }
  return access("/dev/nvidia0", F_OK) == 0;
}

// Without a graphics device, OpenGL is Mesa's software rasterizer: making its context takes
// 150 ms and more (it loads LLVM and compiles its shaders), which put the first picture 0.3 s
// after the start, and it draws on the CPU anyway. SDL's own software renderer, scaling into the
// window's shared-memory image with no OpenGL at all, shows it after 70 ms. A renderer the user
// chose (SDL_RENDER_DRIVER, SDL_FRAMEBUFFER_ACCELERATION) still decides: these hints yield to
// the environment.
void prefer_software_without_gpu() {
  if (gpu_present()) return;
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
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
  catch_display_loss();
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  prefer_software_without_gpu();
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
        window_picture_screenshot(window_thread.picture);
      } else {
        seek_key(key);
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
  on_window_thread = true;
  bool ok = create_window();
  opened.set_value(ok);
  if (!ok) return;
  draw_window();  // the renderer's first, slow frame, before the show starts
  std::unique_lock lock(window_thread.picture.mutex);
  while (window_thread.running) {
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
    }
    handle_events();
    update_title();
    fit_to_frame();
    if (picture) draw_window();
    watch_audio();
    lock.lock();
  }
  lock.unlock();
  screenshot_finish();
  destroy_window();
}

// SDL asks the session's message bus about the screensaver and input methods. On a machine
// with no session bus, libdbus would start one for this program alone (dbus-launch: another
// process and a wait before the first picture, for a bus nobody else uses). When neither an
// address nor the user's bus socket is there, the program says so to libdbus: no bus, no
// launch. An address the session gives is left as it is.
namespace {
void no_session_bus_launch() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address && *address) return;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && *runtime) {
    std::string socket = std::string(runtime) + "/bus";
    struct stat st {};
    if (stat(socket.c_str(), &st) == 0) return;
  }
  setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
}
}  // namespace

bool sdl_display_open() {
  if (sdl.open) return true;
  // No display server to talk to: do not let SDL probe for one (and complain on the way).
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if ((!x11 || !*x11) && (!wayland || !*wayland)) return false;
  no_session_bus_launch();  // before any other thread of the program reads the environment
  std::promise<bool> opened;
  std::future<bool> result = opened.get_future();
  window_thread.running = true;
  window_picture_reset(window_thread.picture);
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
    std::lock_guard lock(window_thread.picture.mutex);
    window_thread.running = false;
  }
  window_thread.wake.notify_all();
  sdl.open = false;
  if (platform_display_lost()) {
    // The window thread is parked in the display's I/O error handler and never ends; the video
    // subsystem stays as it is (closing it would talk to the dead display).
    window_thread.thread.detach();
    return;
  }
  window_thread.thread.join();
  quit_when_idle();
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

// The host's default output device, opened for the card in `format`; 0 when it cannot be.
SDL_AudioDeviceID open_device(AudioFormat format) {
  SDL_AudioSpec want{};
  want.freq = AUDIO_RATE;
  want.format = format == AudioFormat::Signed16 ? AUDIO_S16SYS : AUDIO_U8;
  want.channels = 1;
  want.samples = 512;
  want.callback = audio_callback;
  SDL_AudioSpec have{};
  SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device != 0) sdl.silence = have.silence;
  return device;
}

// A sound device that goes away while the show plays (a headset unplugged, the sound server
// restarted): the show goes on silently, said in one line, and the card goes on as a muted card
// would, its play position and interrupts following the clock, so that the pump, the voices and
// the picture keep their time. The window thread watches the device and, once a second, opens
// the default device again; when one opens, the card is heard again from where it has got to.
constexpr auto AUDIO_REOPEN_EVERY = std::chrono::seconds(1);
// A pass later than this is the whole process having stood still (stopped): no time to play.
constexpr auto AUDIO_MUTED_GAP = std::chrono::seconds(1);

struct AudioWatch {
  std::mutex mutex;  // the device's id and this record, between the window and show threads
  AudioFormat format = AudioFormat::Signed16;
  bool lost = false;  // opened, then gone: the card plays muted
  std::chrono::steady_clock::time_point next_reopen;
  std::chrono::steady_clock::time_point muted_at;  // the card has played muted up to here
  uint64_t muted_frac = 0;  // samples x 1e9 not yet played at muted_at (below one sample)
  uint8_t scratch[4096] = {};
};
AudioWatch audio_watch;

// The muted card plays what the clock says has passed since it last played, into nothing.
void play_muted(std::chrono::steady_clock::time_point now) {
  const auto since = now - audio_watch.muted_at;
  audio_watch.muted_at = now;
  if (platform_paused() || since > AUDIO_MUTED_GAP || since.count() <= 0) return;
  const uint64_t ns = uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(since).count());
  const uint64_t due = ns * 22050 + audio_watch.muted_frac;
  audio_watch.muted_frac = due % 1000000000ull;
  const int unit = audio_watch.format == AudioFormat::Signed16 ? 2 : 1;
  uint64_t bytes = due / 1000000000ull * uint64_t(unit);
  while (bytes > 0 && sdl.fill) {
    const int run = int(std::min<uint64_t>(bytes, sizeof audio_watch.scratch));
    sdl.fill(audio_watch.scratch, run);
    bytes -= uint64_t(run);
  }
}

// Whether the sound server SDL plays through would take a stream now. SDL's PulseAudio driver
// cannot start while the server has no output at all (it fails on the missing default output's
// name), so it is started again only once PulseAudio itself takes a stream (its simple API,
// loaded at run time as SDL loads the library). Other drivers are simply started again.
bool sound_server_plays() {
  const char* driver = SDL_GetCurrentAudioDriver();
  if (!driver || std::strcmp(driver, "pulseaudio") != 0) return true;
  struct SampleSpec {
    int format;  // pa_sample_format_t: PA_SAMPLE_S16LE is 3
    uint32_t rate;
    uint8_t channels;
  };
  using SimpleNew = void* (*)(const char*, const char*, int, const char*, const char*,
                              const SampleSpec*, const void*, const void*, int*);
  using SimpleFree = void (*)(void*);
  static void* library = dlopen("libpulse-simple.so.0", RTLD_LAZY | RTLD_LOCAL);
  if (!library) return false;
  auto simple_new = reinterpret_cast<SimpleNew>(dlsym(library, "pa_simple_new"));
  auto simple_free = reinterpret_cast<SimpleFree>(dlsym(library, "pa_simple_free"));
  if (!simple_new || !simple_free) return false;
  const SampleSpec spec{3, 22050, 1};
  constexpr int PLAYBACK = 1;  // PA_STREAM_PLAYBACK
  int error = 0;
  void* stream = simple_new(nullptr, CORVANDEL_TITLE, PLAYBACK, nullptr, "probe", &spec, nullptr,
                            nullptr, &error);
  if (!stream) return false;
  simple_free(stream);
  return true;
}

// Called by the window thread on every pass.
void watch_audio() {
  std::lock_guard lock(audio_watch.mutex);
  if (!sdl.fill) return;  // no card playing
  const auto now = std::chrono::steady_clock::now();
  if (!audio_watch.lost) {
    if (SDL_GetAudioDeviceStatus(sdl.audio) != SDL_AUDIO_STOPPED) return;
    std::fprintf(stderr,
                 "corvandel: the sound device went away; the show goes on silently, and its "
                 "sound comes back by itself when a sound device is there again\n");
    SDL_CloseAudioDevice(sdl.audio);
    sdl.audio = 0;
    audio_watch.lost = true;
    audio_watch.muted_at = now;
    audio_watch.muted_frac = 0;
    audio_watch.next_reopen = now + AUDIO_REOPEN_EVERY;
    return;
  }
  play_muted(now);
  if (now < audio_watch.next_reopen) return;
  audio_watch.next_reopen = now + AUDIO_REOPEN_EVERY;
  sdl.audio = open_device(audio_watch.format);
  if (sdl.audio == 0 && sound_server_plays()) {
    // A device is there, but SDL's connection to the sound server went with the server (it
    // was restarted): SDL's audio starts afresh.
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) sdl.audio = open_device(audio_watch.format);
  }
  if (sdl.audio == 0) return;
  audio_watch.lost = false;
  SDL_PauseAudioDevice(sdl.audio, 0);
}

bool sdl_audio_open(AudioFormat format, AudioFill fill) {
  quiet_alsa();
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    platform_set_audio_error(SDL_GetError());
    return false;
  }
  std::lock_guard lock(audio_watch.mutex);
  sdl.fill = fill;
  sdl.audio = open_device(format);
  if (sdl.audio == 0) {
    platform_set_audio_error(SDL_GetError());
    sdl.fill = nullptr;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  audio_watch.format = format;
  audio_watch.lost = false;
  SDL_PauseAudioDevice(sdl.audio, 0);
  return true;
}

void sdl_audio_close() {
  {
    std::lock_guard lock(audio_watch.mutex);
    if (!sdl.fill) return;
    if (sdl.audio != 0) {
      SDL_CloseAudioDevice(sdl.audio);
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    sdl.audio = 0;
    sdl.fill = nullptr;
    audio_watch.lost = false;
  }
  quit_when_idle();
}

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
    .audio_open = sdl_audio_open,
    .audio_close = sdl_audio_close,
};

const Platform& platform_display = platform_sdl;
