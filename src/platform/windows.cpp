// The Windows machine on the system's own interfaces: a window that shows the 320x200 screen in
// its 4:3 shape, letterboxed, in one of the presentation's scaling modes and looks (the sharp
// mode by default, scaled on the CPU and drawn one to one; the nearest mode is GDI's stretch of
// an 8-bit picture through the DAC's colours), drawn on its own thread in pixels (per-monitor
// DPI aware) and opened at a size that follows the work area; the keyboard (Escape ends the
// show, Space pauses and resumes it, F9 and F10 change the scaling and the look, F12 takes a
// screenshot,
// F11 and Alt+Enter toggle fullscreen, Left/Right/Page Up/Page Down/Home seek); the sound output
// (waveOut, in windows_sound.cpp) that plays the card's output; and a fine timer resolution
// while the clock runs.

// The system's headers build on windows.h: it comes first, in a block of its own.
#include <windows.h>
// The system's other headers.
#include <mmsystem.h>

#include <cstdio>
#include <cstring>
#include <future>
#include <mutex>
#include <thread>

#include "core/alloc.h"
#include "core/machine.h"
#include "core/version.h"
#include "platform/platform.h"
#include "platform/present.h"
#include "platform/screenshot.h"
#include "platform/window_picture.h"
#include "platform/window_title.h"
#include "platform/windows_sound.h"

namespace {
constexpr UINT MSG_FRAME = WM_APP + 1;  // a picture was handed over
constexpr UINT MSG_CLOSE = WM_APP + 2;  // the show closes the window
constexpr UINT_PTR TITLE_TIMER = 1;     // looks whether the title must change (pause, seek)
constexpr UINT TITLE_TIMER_MS = 50;
const wchar_t* const WINDOW_CLASS = L"corvandel";

// The window lives on a thread of its own, which creates it, reads its messages and draws it:
// moving or resizing a window runs the system's own message loop until the mouse lets go, and
// the show must keep its 70 Hz pace and keep the sound fed meanwhile. The show thread only
// hands over each picture with its palette and posts a message; the system's loop delivers it
// too, so the window keeps showing the show while it is being moved.
struct WindowThread {
  std::thread thread;
  WindowPicture picture;  // handed over by the show thread
  HWND window = nullptr;  // set before display_open returns; posted to from the show thread
};
WindowThread window_thread;

// The picture as an 8-bit DIB: its palette is the DAC widened to 8 bits.
struct Picture {
  BITMAPINFOHEADER header;
  RGBQUAD colours[256];
};

struct WindowsState {
  bool open = false;
  // The window thread's own.
  Picture picture{};
  uint8_t shown[SCREEN_PIXELS] = {};  // the picture being shown (palette indices)
  bool has_picture = false;
  WindowTitle title;
  bool fullscreen = false;
  WINDOWPLACEMENT placement{};  // where the window was before fullscreen
  LONG style = 0;
  // The sharp and integer modes and the CRT look: the picture scaled to the client area into a
  // 32-bit DIB, made again when the area's size, the mode or the look changes and filled again
  // for each new picture.
  uint32_t argb[DAC_COLOURS] = {};      // the shown picture's colours, 0xFFRRGGBB
  uint32_t source[SCREEN_PIXELS] = {};  // the shown picture in those colours
  PresentScaler scaler;
  uint32_t* scaled = nullptr;  // scaler.width x scaler.height
  bool scaled_stale = true;
};
WindowsState win;

// The largest 4:3 rectangle centred in the client area: the picture's place, bars around it.
RECT picture_rect(const RECT& client) {
  LONG w = client.right - client.left;
  LONG h = client.bottom - client.top;
  LONG pw = w;
  LONG ph = w * 3 / 4;
  if (ph > h) {
    ph = h;
    pw = h * 4 / 3;
  }
  LONG x = client.left + (w - pw) / 2;
  LONG y = client.top + (h - ph) / 2;
  return RECT{x, y, x + pw, y + ph};
}

// The nearest mode's clean picture: GDI stretches the 8-bit picture by nearest neighbour.
void paint_stretched(HDC dc, const RECT& client) {
  RECT place = picture_rect(client);
  auto* black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  // The letterbox bars around the picture.
  RECT bars[4] = {{client.left, client.top, client.right, place.top},
                  {client.left, place.bottom, client.right, client.bottom},
                  {client.left, place.top, place.left, place.bottom},
                  {place.right, place.top, client.right, place.bottom}};
  for (const RECT& bar : bars) {
    if (bar.right > bar.left && bar.bottom > bar.top) FillRect(dc, &bar, black);
  }
  SetStretchBltMode(dc, COLORONCOLOR);  // nearest neighbour: sharp pixels
  StretchDIBits(dc, place.left, place.top, place.right - place.left, place.bottom - place.top, 0, 0,
                SCREEN_WIDTH, SCREEN_HEIGHT, win.shown,
                reinterpret_cast<const BITMAPINFO*>(&win.picture), DIB_RGB_COLORS, SRCCOPY);
}

// The other modes and the look: the presentation's scaler at the client area's size, drawn one
// to one (bars included). False when its tables or pixels cannot be allocated.
bool paint_scaled(HDC dc, const RECT& client, PresentMode mode, PresentLook look) {
  const int w = int(client.right - client.left);
  const int h = int(client.bottom - client.top);
  if (w <= 0 || h <= 0) return true;
  if (!win.scaled || win.scaler.width != w || win.scaler.height != h || win.scaler.mode != mode ||
      win.scaler.look != look) {
    mem_free(win.scaled);
    win.scaled = nullptr;
    if (!present_scaler_build(win.scaler, w, h, mode, look)) return false;
    win.scaled = static_cast<uint32_t*>(mem_alloc(size_t(w) * size_t(h) * 4));
    if (!win.scaled) {
      present_scaler_release(win.scaler);
      return false;
    }
    win.scaled_stale = true;
  }
  if (win.scaled_stale) {
    present_source_from_indices(win.shown, win.argb, win.source);
    present_scale(win.scaler, win.source, win.scaled, w);
    win.scaled_stale = false;
  }
  BITMAPINFOHEADER header{};
  header.biSize = sizeof header;
  header.biWidth = w;
  header.biHeight = -h;  // top-down rows
  header.biPlanes = 1;
  header.biBitCount = 32;
  header.biCompression = BI_RGB;
  SetDIBitsToDevice(dc, client.left, client.top, DWORD(w), DWORD(h), 0, 0, 0, UINT(h), win.scaled,
                    reinterpret_cast<const BITMAPINFO*>(&header), DIB_RGB_COLORS);
  return true;
}

void paint(HDC dc) {
  RECT client;
  GetClientRect(window_thread.window, &client);
  if (!win.has_picture) {
    FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    return;
  }
  const WindowStyle style = window_style();
  if (style.mode == PresentMode::Nearest && style.look == PresentLook::Clean) {
    paint_stretched(dc, client);
  } else if (!paint_scaled(dc, client, style.mode, style.look)) {
    paint_stretched(dc, client);
  }
}

void draw_now() {
  HDC dc = GetDC(window_thread.window);
  if (!dc) return;
  paint(dc);
  ReleaseDC(window_thread.window, dc);
}

// The handed-over picture becomes the one shown.
void take_frame() {
  uint32_t colours[DAC_COLOURS];
  {
    std::lock_guard lock(window_thread.picture.mutex);
    if (!window_picture_take(window_thread.picture, win.shown, colours)) return;
  }
  for (int i = 0; i < DAC_COLOURS; ++i) {
    const uint32_t c = colours[i];  // 0xFFRRGGBB
    win.picture.colours[i] = RGBQUAD{BYTE(c), BYTE(c >> 8), BYTE(c >> 16), 0};
    win.argb[i] = c;
  }
  win.has_picture = true;
  win.scaled_stale = true;
  draw_now();
}

// The title says when the show is paused and, for a moment after a seek, where the show is.
void update_title() {
  if (!window_title_update(win.title)) return;
  wchar_t title[sizeof win.title.text];
  if (MultiByteToWideChar(CP_UTF8, 0, win.title.text, -1, title, int(sizeof win.title.text)) > 0) {
    SetWindowTextW(window_thread.window, title);
  }
}

// The seek keys: back and forward 10 s, the previous and next playlist entry, the start. Held
// down, they repeat; the show works out where the presses lead and goes there once.
bool seek_key(WPARAM key) {
  switch (key) {
    case VK_LEFT: return platform_viewer_key(ViewerKey::Left);
    case VK_RIGHT: return platform_viewer_key(ViewerKey::Right);
    case VK_PRIOR: return platform_viewer_key(ViewerKey::PageUp);
    case VK_NEXT: return platform_viewer_key(ViewerKey::PageDown);
    case VK_HOME: return platform_viewer_key(ViewerKey::Home);
    default: return false;
  }
}

// Borderless over the whole monitor and back to the window as it was.
void toggle_fullscreen() {
  HWND w = window_thread.window;
  if (!win.fullscreen) {
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    win.placement.length = sizeof win.placement;
    if (!GetWindowPlacement(w, &win.placement) ||
        !GetMonitorInfoW(MonitorFromWindow(w, MONITOR_DEFAULTTONEAREST), &monitor)) {
      return;
    }
    win.style = GetWindowLongW(w, GWL_STYLE);
    SetWindowLongW(w, GWL_STYLE, (win.style & ~WS_OVERLAPPEDWINDOW) | WS_POPUP);
    const RECT& r = monitor.rcMonitor;
    SetWindowPos(w, HWND_TOP, r.left, r.top, r.right - r.left, r.bottom - r.top,
                 SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
    win.fullscreen = true;
  } else {
    SetWindowLongW(w, GWL_STYLE, win.style);
    SetWindowPlacement(w, &win.placement);
    SetWindowPos(w, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
    win.fullscreen = false;
  }
  InvalidateRect(w, nullptr, FALSE);
}

LRESULT CALLBACK window_procedure(HWND w, UINT message, WPARAM wp, LPARAM lp) {
  const bool repeat = (lp & (LPARAM(1) << 30)) != 0;  // the key was down already
  switch (message) {
    case MSG_FRAME: take_frame(); return 0;
    case MSG_CLOSE: DestroyWindow(w); return 0;
    case WM_CLOSE: platform_request_quit(); return 0;  // the show closes the window
    case WM_DESTROY: PostQuitMessage(0); return 0;
    case WM_TIMER: update_title(); return 0;
    case WM_ERASEBKGND: return 1;  // paint covers the whole client area
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(w, &ps);
      paint(dc);
      EndPaint(w, &ps);
      return 0;
    }
    case WM_SIZE: InvalidateRect(w, nullptr, FALSE); return 0;
    case WM_DPICHANGED: {
      // Moved to a monitor of another scale: the size the system suggests keeps the window's
      // share of the screen.
      const RECT* suggested = reinterpret_cast<const RECT*>(lp);
      SetWindowPos(w, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                   suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_SETCURSOR:
      if (LOWORD(lp) == HTCLIENT) {
        SetCursor(nullptr);  // no pointer over the picture
        return TRUE;
      }
      break;
    case WM_KEYDOWN:
      if (wp == VK_ESCAPE) {
        platform_request_quit();
      } else if (wp == VK_SPACE && !repeat) {
        platform_pause_toggle();
        update_title();
      } else if (wp == VK_F12 && !repeat) {
        window_picture_screenshot(window_thread.picture);
      } else if (wp == VK_F9 && !repeat) {
        window_style_next_mode();
        draw_now();
      } else if (wp == VK_F11 && !repeat) {
        toggle_fullscreen();
      } else if (wp == VK_UP || wp == VK_DOWN) {
        platform_viewer_ask({ViewerAsk::VolumeStep, wp == VK_UP ? 1 : -1});
      } else if (wp == VK_BACK && !repeat) {
        platform_viewer_ask({ViewerAsk::SpeedStep, 0});
      } else {
        seek_key(wp);
      }
      return 0;  // every other key is swallowed
    case WM_SYSKEYDOWN:
      if (wp == VK_RETURN) {
        if (!repeat) toggle_fullscreen();
        return 0;
      }
      if (wp == VK_F10) {  // the system's key for the menu: here the CRT look
        if (!repeat) {
          window_style_toggle_look();
          draw_now();
        }
        return 0;
      }
      if (wp == VK_F4) break;  // Alt+F4 closes the window, as everywhere
      return 0;                // F10 and Alt open no menu
    case WM_CHAR:
      // The character keys as typed, whatever the keyboard's layout.
      platform_viewer_char(uint32_t(wp));
      return 0;
    case WM_SYSCHAR:
    case WM_KEYUP:
    case WM_SYSKEYUP: return 0;
    default: break;
  }
  return DefWindowProcW(w, message, wp, lp);
}

// The largest 4:3 client area (about two thirds of the height on large screens, not capped
// below 1280x960) whose window, frame included, fits the work area (the screen without the
// taskbar), centred in it; all in pixels, the process being DPI aware.
RECT initial_window_rect(DWORD style) {
  RECT work{0, 0, WINDOW_WIDTH_MAX, WINDOW_HEIGHT_MAX};
  if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0) || work.right <= work.left ||
      work.bottom <= work.top) {
    work = RECT{0, 0, WINDOW_WIDTH_MAX, WINDOW_HEIGHT_MAX};
  }
  RECT frame{0, 0, 0, 0};
  AdjustWindowRect(&frame, style, FALSE);  // the frame's widths around an empty client area
  LONG frame_w = frame.right - frame.left;
  LONG frame_h = frame.bottom - frame.top;
  WindowSize size =
      window_fit(int(work.right - work.left - frame_w), int(work.bottom - work.top - frame_h));
  LONG outer_w = size.width + frame_w;
  LONG outer_h = size.height + frame_h;
  LONG x = work.left + (work.right - work.left - outer_w) / 2;
  LONG y = work.top + (work.bottom - work.top - outer_h) / 2;
  return RECT{x, y, x + outer_w, y + outer_h};
}

bool create_window() {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = window_procedure;
  wc.hInstance = instance;
  wc.hIcon = LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_APPLICATION));
  wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  wc.lpszClassName = WINDOW_CLASS;
  if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;
  const DWORD style = WS_OVERLAPPEDWINDOW;
  RECT r = initial_window_rect(style);
  wchar_t title[128];
  std::swprintf(title, 128, L"%hs", CORVANDEL_TITLE);
  HWND w = CreateWindowExW(0, WINDOW_CLASS, title, style, r.left, r.top, r.right - r.left,
                           r.bottom - r.top, nullptr, nullptr, instance, nullptr);
  if (!w) return false;
  window_thread.window = w;
  win.picture.header.biSize = sizeof(BITMAPINFOHEADER);
  win.picture.header.biWidth = SCREEN_WIDTH;
  win.picture.header.biHeight = -SCREEN_HEIGHT;  // top-down rows, as the frame buffer
  win.picture.header.biPlanes = 1;
  win.picture.header.biBitCount = 8;
  win.picture.header.biCompression = BI_RGB;
  win.picture.header.biClrUsed = 256;
  win.has_picture = false;
  window_title_reset(win.title);
  win.fullscreen = false;
  SetTimer(w, TITLE_TIMER, TITLE_TIMER_MS, nullptr);
  ShowWindow(w, SW_SHOWNORMAL);
  UpdateWindow(w);
  SetForegroundWindow(w);
  return true;
}

// The window thread: reports through `opened` whether the window exists, then handles its
// messages until the show closes it.
void window_loop(std::promise<bool> opened) {
  bool ok = create_window();
  opened.set_value(ok);
  if (!ok) return;
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  screenshot_finish();
  window_thread.window = nullptr;
  mem_free(win.scaled);
  win.scaled = nullptr;
  present_scaler_release(win.scaler);
}

// Pixel-exact sizes on a scaled desktop: the system does not stretch the window blurrily. Per
// monitor (version 2) where the system has it (Windows 10 1703 on), else for the whole system.
void declare_dpi_awareness() {
  using SetContext = BOOL(WINAPI*)(HANDLE);
  HMODULE user32 = GetModuleHandleW(L"user32.dll");
  auto set_context = user32 ? reinterpret_cast<SetContext>(reinterpret_cast<void*>(
                                  GetProcAddress(user32, "SetProcessDpiAwarenessContext")))
                            : nullptr;
  // DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2
  if (set_context && set_context(reinterpret_cast<HANDLE>(intptr_t(-4)))) return;
  SetProcessDPIAware();
}

bool windows_display_open() {
  if (win.open) return true;
  declare_dpi_awareness();
  std::promise<bool> opened;
  std::future<bool> result = opened.get_future();
  window_picture_reset(window_thread.picture);
  window_thread.thread = std::thread(window_loop, std::move(opened));
  win.open = result.get();
  if (!win.open) window_thread.thread.join();
  return win.open;
}

void windows_display_close() {
  if (!win.open) return;
  PostMessageW(window_thread.window, MSG_CLOSE, 0, 0);
  window_thread.thread.join();
  win.open = false;
}

// A picture whose pixels and colours equal the last one handed over changes nothing on the
// screen: the window is not asked to draw it again.
void windows_display_show(const uint8_t* pixels, const uint8_t* dac) {
  if (!win.open) return;
  const WindowPictureHandOver handed = window_picture_hand_over(window_thread.picture, pixels, dac);
  // One message at a time: a slow window skips pictures.
  if (handed.changed && !handed.was_pending) PostMessageW(window_thread.window, MSG_FRAME, 0, 0);
}

uint32_t windows_measure_retrace() {
  // The window is refreshed by us at every Tick: a display running at exactly 70 Hz.
  return win.open ? TIMER_CLOCKS_PER_FRAME : 0;
}

// The clock thread's waits are timed waits of the system: the system's timer keeps 1 ms steps
// while the clock runs, and goes back to its own when it stops.
bool clock_running = false;

void windows_clock_start(ClockHandler handler, uint32_t first_fire) {
  if (!clock_running) timeBeginPeriod(1);
  clock_running = true;
  // The clock thread stands in for the timer's interrupt: time-critical, as the sound's thread.
  clock_thread_start(handler, first_fire,
                     [] { SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL); });
}

void windows_clock_stop() {
  clock_thread_stop();
  if (clock_running) timeEndPeriod(1);
  clock_running = false;
}

}  // namespace

const Platform platform_windows = {
    .name = "windows",
    .display_open = windows_display_open,
    .display_close = windows_display_close,
    .display_show = windows_display_show,
    .measure_retrace = windows_measure_retrace,
    .clock_start = windows_clock_start,
    .clock_stop = windows_clock_stop,
    .wait_change = clock_thread_wait,
    .audio_open = windows_sound_open,
    .audio_close = windows_sound_close,
};

const Platform& platform_display = platform_windows;
