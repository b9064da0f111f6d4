// Screenshots: the picture scaled to 1600x1200 and written as PNG (screenshot_libpng.cpp, or
// screenshot_zlib.cpp on Windows) to a file created anew, and the worker thread that writes one
// while the window and the show go on.
#include "platform/screenshot.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "core/alloc.h"
#include "platform/platform.h"

namespace {
constexpr int MAX_SUFFIX = 99;  // corvandel-...-2.png up to -99.png in one second

// The worker and the picture it writes; the window thread hands one over when it is idle.
struct ScreenshotWorker {
  std::mutex mutex;  // guards `thread` against a take and a finish at once
  std::thread thread;
  std::atomic<bool> busy{false};
  uint8_t pixels[SCREEN_PIXELS] = {};
  uint8_t dac[DAC_BYTES] = {};
  PresentLook look = PresentLook::Clean;
};
ScreenshotWorker worker;

// The last result in a viewer's words, for a window's display.
struct LastNote {
  std::mutex mutex;
  char text[256] = {};
  uint32_t count = 0;
};
LastNote last_note;

void tell(const ScreenshotResult& result) {
  char line[256];
  screenshot_describe(result, line, sizeof line);
  std::fprintf(stderr, "%s\n", line);
  std::lock_guard lock(last_note.mutex);
  if (result.status == ScreenshotStatus::Written) {
    std::snprintf(last_note.text, sizeof last_note.text, "Saved %s", result.name);
  } else {
    const char* prefix = "corvandel: ";
    const size_t skip =
        std::strncmp(line, prefix, std::strlen(prefix)) == 0 ? std::strlen(prefix) : 0;
    std::snprintf(last_note.text, sizeof last_note.text, "%s", line + skip);
    if (last_note.text[0] >= 'a' && last_note.text[0] <= 'z') last_note.text[0] -= 'a' - 'A';
  }
  ++last_note.count;
}

void worker_run() {
  tell(screenshot_write(".", worker.pixels, worker.dac, std::time(nullptr), worker.look));
  worker.busy.store(false);
}
// The picture through the CRT look at the screenshot's size, 0xFFRRGGBB; null when it cannot be
// allocated. The caller frees it with mem_free.
uint32_t* crt_picture(const uint8_t* pixels, const uint8_t* dac) {
  PresentScaler scaler;
  if (!present_scaler_build(scaler, SCREENSHOT_WIDTH, SCREENSHOT_HEIGHT, PresentMode::Sharp,
                            PresentLook::Crt)) {
    return nullptr;
  }
  auto* picture =
      static_cast<uint32_t*>(mem_alloc(size_t(SCREENSHOT_WIDTH) * SCREENSHOT_HEIGHT * 4));
  auto* source = static_cast<uint32_t*>(mem_alloc(size_t(SCREEN_PIXELS) * 4));
  if (picture && source) {
    uint32_t colours[DAC_COLOURS];
    for (int i = 0; i < DAC_COLOURS; ++i) {
      colours[i] = 0xFF000000u | uint32_t(dac_to_8bit(dac[3 * i])) << 16 |
                   uint32_t(dac_to_8bit(dac[3 * i + 1])) << 8 | dac_to_8bit(dac[3 * i + 2]);
    }
    present_source_from_indices(pixels, colours, source);
    present_scale(scaler, source, picture, SCREENSHOT_WIDTH);
  } else {
    mem_free(picture);
    picture = nullptr;
  }
  mem_free(source);
  present_scaler_release(scaler);
  return picture;
}
}  // namespace

const char* screenshot_status_text(ScreenshotStatus status) {
  switch (status) {
    case ScreenshotStatus::Written: return "written";
    case ScreenshotStatus::CannotCreate: return "cannot create the file";
    case ScreenshotStatus::WriteFailed: return "write error (disk full?)";
    case ScreenshotStatus::Busy: return "the previous one is still being written";
  }
  return "?";
}

ScreenshotResult screenshot_write(const char* folder, const uint8_t* pixels, const uint8_t* dac,
                                  std::time_t when, PresentLook look) {
  ScreenshotResult result;
  // Made before the file, so that a picture that cannot be made leaves no empty file behind.
  uint32_t* crt = nullptr;
  if (look == PresentLook::Crt) {
    crt = crt_picture(pixels, dac);
    if (!crt) {
      result.error = ENOMEM;
      return result;
    }
  }
  std::tm local{};
  char stamp[32] = "00000000-000000";
#ifdef _WIN32
  bool known = localtime_s(&local, &when) == 0;
#else
  bool known = localtime_r(&when, &local) != nullptr;
#endif
  if (known) std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  char path[4096];
  FILE* file = nullptr;
  for (int n = 1; n <= MAX_SUFFIX && !file; ++n) {
    if (n == 1) {
      std::snprintf(result.name, sizeof result.name, "corvandel-%s.png", stamp);
    } else {
      std::snprintf(result.name, sizeof result.name, "corvandel-%s-%d.png", stamp, n);
    }
    if (std::snprintf(path, sizeof path, "%s/%s", folder, result.name) >= int(sizeof path)) {
      result.error = ENAMETOOLONG;
      mem_free(crt);
      return result;
    }
    file = platform_create_new(path);
    if (!file && errno != EEXIST) break;
  }
  if (!file) {
    result.error = errno;
    mem_free(crt);
    return result;
  }
  errno = 0;
  bool written =
      crt ? screenshot_png_write_rgb(file, crt) : screenshot_png_write(file, pixels, dac);
  mem_free(crt);
  if (written && std::fflush(file) != 0) written = false;
  int error = errno;
  if (std::fclose(file) != 0 && written) {
    written = false;
    error = errno;
  }
  if (!written) {
    platform_remove(path);
    result.status = ScreenshotStatus::WriteFailed;
    result.error = error;
    return result;
  }
  result.status = ScreenshotStatus::Written;
  return result;
}

void screenshot_describe(const ScreenshotResult& result, char* out, size_t size) {
  if (result.status == ScreenshotStatus::Written) {
    std::snprintf(out, size, "corvandel: screenshot %s", result.name);
  } else if (result.status == ScreenshotStatus::Busy) {
    std::snprintf(out, size, "corvandel: no screenshot: %s", screenshot_status_text(result.status));
  } else if (result.error != 0) {
    std::snprintf(out, size, "corvandel: no screenshot: %s: %s", result.name,
                  std::strerror(result.error));
  } else {
    std::snprintf(out, size, "corvandel: no screenshot: %s: %s", result.name,
                  screenshot_status_text(result.status));
  }
}

bool screenshot_take(const uint8_t* pixels, const uint8_t* dac, PresentLook look) {
  std::lock_guard lock(worker.mutex);
  if (worker.busy.load()) {
    ScreenshotResult busy;
    busy.status = ScreenshotStatus::Busy;
    tell(busy);
    return false;
  }
  if (worker.thread.joinable()) worker.thread.join();  // done: it has cleared busy
  std::memcpy(worker.pixels, pixels, sizeof worker.pixels);
  std::memcpy(worker.dac, dac, sizeof worker.dac);
  worker.look = look;
  worker.busy.store(true);
  worker.thread = std::thread(worker_run);
  return true;
}

void screenshot_finish() {
  std::lock_guard lock(worker.mutex);
  if (worker.thread.joinable()) worker.thread.join();
}

uint32_t screenshot_last_note(char* out, size_t size) {
  std::lock_guard lock(last_note.mutex);
  if (size > 0) std::snprintf(out, size, "%s", last_note.text);
  return last_note.count;
}
