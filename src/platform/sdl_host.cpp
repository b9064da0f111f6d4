// The SDL2 machine's ways around its host: which renderer a machine without a graphics device
// should get, no session bus launched for the program alone, ALSA's own diagnostics silenced, a
// probe of the sound server, and the display's loss caught. The libraries reached with dlopen
// are the ones SDL itself loads at run time.
#include "platform/sdl_host.h"

#include <SDL.h>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/machine.h"
#include "core/version.h"
#include "platform/backend.h"
#include "platform/signals.h"

// The last subsystem closed: let SDL release what it keeps besides (its D-Bus connection).
void sdl_quit_when_idle() {
  if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
}

namespace {
// Whether the machine has a graphics device that OpenGL can draw with: a DRI render node, or
// NVIDIA's own device.
bool gpu_present() {
  for (int n = 128; n < 136; ++n) {
    if (access(("/dev/dri/renderD" + std::to_string(n)).c_str(), F_OK) == 0) return true;
  }
  return access("/dev/nvidia0", F_OK) == 0;
}
}  // namespace

// Without a graphics device, OpenGL is Mesa's software rasterizer: making its context takes
// 150 ms and more (it loads LLVM and compiles its shaders), which put the first picture 0.3 s
// after the start, and it draws on the CPU anyway. SDL's own software renderer, scaling into the
// window's shared-memory image with no OpenGL at all, shows it after 70 ms. A renderer the user
// chose (SDL_RENDER_DRIVER, SDL_FRAMEBUFFER_ACCELERATION) still decides: these hints yield to
// the environment.
void sdl_prefer_software_without_gpu() {
  if (gpu_present()) return;
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
}

// SDL asks the session's message bus about the screensaver and input methods. On a machine
// with no session bus, libdbus would start one for this program alone (dbus-launch: another
// process and a wait before the first picture, for a bus nobody else uses). When neither an
// address nor the user's bus socket is there, the program says so to libdbus: no bus, no
// launch. An address the session gives is left as it is.
void sdl_no_session_bus_launch() {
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

// Which display servers SDL may try: with no Wayland display named, only X11's. SDL would try
// Wayland when X11's display cannot be reached (a DISPLAY naming no server), and Wayland's
// library then prints its own "error: XDG_RUNTIME_DIR is invalid or not set" on standard error
// before the program's one line saying there is no display. A driver the user chose
// (SDL_VIDEODRIVER) still decides: the hint yields to the environment.
void sdl_only_the_sessions_display() {
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if (wayland && *wayland) return;
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
}

// ALSA's library prints its own diagnostics on standard error when no sound card exists (a
// dozen lines about its configuration); the program says in one line that the show is silent
// and why. SDL loads the library at run time, so it is reached the same way: a library that
// is not there prints nothing either.
namespace {
void alsa_quiet(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

void sdl_quiet_alsa() {
  using ErrorHandler = void (*)(const char*, int, const char*, int, const char*, ...);
  using SetErrorHandler = int (*)(ErrorHandler);
  static void* library = dlopen("libasound.so.2", RTLD_LAZY | RTLD_LOCAL);
  if (!library) return;
  if (auto set = reinterpret_cast<SetErrorHandler>(dlsym(library, "snd_lib_error_set_handler"))) {
    set(alsa_quiet);
  }
}

// Whether the sound server SDL plays through would take a stream now. SDL's PulseAudio driver
// cannot start while the server has no output at all (it fails on the missing default output's
// name), so it is started again only once PulseAudio itself takes a stream (its simple API,
// loaded at run time as SDL loads the library). Other drivers are simply started again.
bool sdl_sound_server_plays() {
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
  const SampleSpec spec{3, MIX_RATE, 1};
  constexpr int PLAYBACK = 1;  // PA_STREAM_PLAYBACK
  int error = 0;
  void* stream = simple_new(nullptr, CORVANDEL_TITLE, PLAYBACK, nullptr, "probe", &spec, nullptr,
                            nullptr, &error);
  if (!stream) return false;
  simple_free(stream);
  return true;
}

// The display server going away under the window (the X server ended, its connection lost):
// Xlib calls its I/O error handler, which may not return (Xlib would then end the process with
// exit() from the window thread while the show's other threads run, which aborts it). The
// handler says so in one line, asks the show to end as Escape would, and parks the window
// thread for good: the show thread ends the show in its normal order (a recording closes its
// file complete), the report is printed and the program exits with status 1. The window, the
// renderer and SDL's video are left as they are, as every call to them would reach the dead
// connection again.
namespace {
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

// A request the display refused (an X error): Xlib's default handler prints it and ends the
// process with exit() from the window thread, which aborts it. The error that comes in a show is
// the window destroyed under the program by another client (a window manager, a session ending,
// `xdotool windowclose`): its drawing is refused as BadDrawable or BadWindow. Its window gone,
// the show is ended as when the display goes away: one line, the show thread's normal order,
// the report and status 1. The connection itself still works; the refused requests that follow
// until the window thread stops are passed over.
std::atomic<bool> window_refused{false};

int on_request_refused(void*, void*) {
  if (!window_refused.exchange(true)) {
    platform_display_lost_set();
    std::fprintf(stderr,
                 "corvandel: the window went away (destroyed by another program); the show "
                 "ends\n");
    platform_request_quit();
  }
  return 0;
}
}  // namespace

void sdl_mark_window_thread() { on_window_thread = true; }

bool sdl_window_refused() { return window_refused.load(); }

void sdl_catch_display_loss() {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver || std::strcmp(driver, "x11") != 0) return;
  void* x11 = dlopen("libX11.so.6", RTLD_LAZY | RTLD_LOCAL | RTLD_NOLOAD);
  if (!x11) return;
  using IoErrorHandler = int (*)(void*);
  using SetIoErrorHandler = IoErrorHandler (*)(IoErrorHandler);
  if (auto set = reinterpret_cast<SetIoErrorHandler>(dlsym(x11, "XSetIOErrorHandler"))) {
    set(on_display_lost);
  }
  using ErrorHandler = int (*)(void*, void*);
  using SetErrorHandler = ErrorHandler (*)(ErrorHandler);
  if (auto set = reinterpret_cast<SetErrorHandler>(dlsym(x11, "XSetErrorHandler"))) {
    set(on_request_refused);
  }
  dlclose(x11);  // SDL keeps it loaded
}
