// Screenshots: the picture scaled to 1600x1200 and written with libpng to a file created anew
// (O_EXCL), and the worker thread that writes one while the window and the show go on.
#include "platform/screenshot.h"

#include <fcntl.h>
#include <png.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

namespace {
constexpr int MAX_SUFFIX = 99;  // corvandel-...-2.png up to -99.png in one second

// The worker and the picture it writes; the window thread hands one over when it is idle.
struct ScreenshotWorker {
  std::mutex mutex;  // guards `thread` against a take and a finish at once
  std::thread thread;
  std::atomic<bool> busy{false};
  uint8_t pixels[SCREEN_PIXELS] = {};
  uint8_t dac[DAC_BYTES] = {};
};
ScreenshotWorker worker;

// libpng's errors end the write through its jump buffer; they say no more than "it failed".
[[noreturn]] void png_fail(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void png_warn(png_structp, png_const_charp) {}

// The PNG stream of the scaled picture into `file`; false when a write failed.
bool write_png(FILE* file, const uint8_t* pixels, const uint8_t* dac) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, png_fail, png_warn);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  // Set before the jump point: setjmp keeps no changes made to locals after it.
  png_byte row[SCREENSHOT_WIDTH];
  png_color colours[DAC_COLOURS];
  for (int i = 0; i < DAC_COLOURS; ++i) {
    colours[i] = {dac_to_8bit(dac[3 * i]), dac_to_8bit(dac[3 * i + 1]),
                  dac_to_8bit(dac[3 * i + 2])};
  }
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, SCREENSHOT_WIDTH, SCREENSHOT_HEIGHT, 8, PNG_COLOR_TYPE_PALETTE,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_PLTE(png, info, colours, DAC_COLOURS);
  png_write_info(png, info);
  for (int y = 0; y < SCREEN_HEIGHT; ++y) {
    const uint8_t* source = pixels + y * SCREEN_WIDTH;
    for (int x = 0; x < SCREENSHOT_WIDTH; ++x) row[x] = source[x / SCREENSHOT_SCALE_X];
    for (int repeat = 0; repeat < SCREENSHOT_SCALE_Y; ++repeat) png_write_row(png, row);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

void worker_run() {
  ScreenshotResult result = screenshot_write(".", worker.pixels, worker.dac, std::time(nullptr));
  char line[256];
  screenshot_describe(result, line, sizeof line);
  std::fprintf(stderr, "%s\n", line);
  worker.busy.store(false);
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
                                  std::time_t when) {
  ScreenshotResult result;
  std::tm local{};
  char stamp[32] = "00000000-000000";
  if (localtime_r(&when, &local)) std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  char path[4096];
  int fd = -1;
  for (int n = 1; n <= MAX_SUFFIX && fd < 0; ++n) {
    if (n == 1) {
      std::snprintf(result.name, sizeof result.name, "corvandel-%s.png", stamp);
    } else {
      std::snprintf(result.name, sizeof result.name, "corvandel-%s-%d.png", stamp, n);
    }
    if (std::snprintf(path, sizeof path, "%s/%s", folder, result.name) >= int(sizeof path)) {
      result.error = ENAMETOOLONG;
      return result;
    }
    fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    result.error = errno;
    return result;
  }
  FILE* file = fdopen(fd, "wb");
  if (!file) {
    result.error = errno;
    close(fd);
    unlink(path);
    return result;
  }
  errno = 0;
  bool written = write_png(file, pixels, dac);
  if (written && std::fflush(file) != 0) written = false;
  int error = errno;
  if (std::fclose(file) != 0 && written) {
    written = false;
    error = errno;
  }
  if (!written) {
    unlink(path);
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

bool screenshot_take(const uint8_t* pixels, const uint8_t* dac) {
  std::lock_guard lock(worker.mutex);
  if (worker.busy.load()) {
    ScreenshotResult busy;
    busy.status = ScreenshotStatus::Busy;
    char line[256];
    screenshot_describe(busy, line, sizeof line);
    std::fprintf(stderr, "%s\n", line);
    return false;
  }
  if (worker.thread.joinable()) worker.thread.join();  // done: it has cleared busy
  std::memcpy(worker.pixels, pixels, sizeof worker.pixels);
  std::memcpy(worker.dac, dac, sizeof worker.dac);
  worker.busy.store(true);
  worker.thread = std::thread(worker_run);
  return true;
}

void screenshot_finish() {
  std::lock_guard lock(worker.mutex);
  if (worker.thread.joinable()) worker.thread.join();
}
