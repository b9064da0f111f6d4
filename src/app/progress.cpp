// The recording's progress line on a terminal.
#include "app/progress.h"

#include <unistd.h>

#include <chrono>

#include "app/report.h"
#include "timer/tick_clock.h"

namespace {
constexpr int64_t PROGRESS_INTERVAL_MS = 200;

struct ProgressState {
  FILE* to = nullptr;  // null: no line is shown
  bool fast = false;
  bool written = false;
  std::chrono::steady_clock::time_point start, last;
};
ProgressState progress;

int64_t ms_between(std::chrono::steady_clock::time_point a,
                   std::chrono::steady_clock::time_point b) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(b - a).count();
}
}  // namespace

void progress_format(char* out, size_t size, uint32_t frames, uint64_t wall_ms, bool fast) {
  int n = std::snprintf(out, size, "Enregistrement : %lu images, %s s", (unsigned long)frames,
                        seconds_text(frames).text);
  if (fast && wall_ms > 0 && n > 0 && size_t(n) < size) {
    // Show time over wall time, in tenths: frames * 1000 / 70 ms of show per wall_ms.
    const uint64_t tenths = uint64_t(frames) * 10000 / TICKS_PER_SECOND / wall_ms;
    std::snprintf(out + n, size - size_t(n), " (x%lu,%lu)", (unsigned long)(tenths / 10),
                  (unsigned long)(tenths % 10));
  }
}

void progress_begin(FILE* to, bool fast) {
  progress = ProgressState{};
  if (!to || !isatty(fileno(to))) return;
  progress.to = to;
  progress.fast = fast;
  progress.start = progress.last = std::chrono::steady_clock::now();
}

namespace {
// True when the line is due (200 ms after the last); notes the time.
bool progress_due(std::chrono::steady_clock::time_point now) {
  if (!progress.to || ms_between(progress.last, now) < PROGRESS_INTERVAL_MS) return false;
  progress.last = now;
  return true;
}

void progress_show(const char* line) {
  std::fprintf(progress.to, "\r%s\033[K", line);
  std::fflush(progress.to);
  progress.written = true;
}
}  // namespace

void progress_update(uint32_t frames) {
  const auto now = std::chrono::steady_clock::now();
  if (!progress_due(now)) return;
  char line[96];
  progress_format(line, sizeof line, frames, uint64_t(ms_between(progress.start, now)),
                  progress.fast);
  progress_show(line);
}

void progress_forward_format(char* out, size_t size, uint32_t done, uint32_t target) {
  std::snprintf(out, size, "Avance jusqu'au debut : %s s sur %s s", seconds_text(done).text,
                seconds_text(target).text);
}

void progress_forward(uint32_t done, uint32_t target) {
  if (!progress_due(std::chrono::steady_clock::now())) return;
  char line[96];
  progress_forward_format(line, sizeof line, done, target);
  progress_show(line);
}

void progress_end() {
  if (progress.to && progress.written) {
    std::fputs("\r\033[K", progress.to);
    std::fflush(progress.to);
  }
  progress = ProgressState{};
}
