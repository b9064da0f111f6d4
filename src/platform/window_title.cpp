// A window's title: the program, where the show is for a moment after a seek, and its pause.
#include "platform/window_title.h"

#include <cstdio>
#include <cstring>

#include "core/machine.h"
#include "core/version.h"
#include "platform/platform.h"

namespace {
constexpr auto POSITION_TIME = std::chrono::seconds(3);
}

bool window_title_update(WindowTitle& title) {
  const auto now = std::chrono::steady_clock::now();
  const ShowPosition position = platform_position();
  if (position.seeks != title.seeks) {
    title.seeks = position.seeks;
    title.position_until = now + POSITION_TIME;
  }
  char text[sizeof title.text];
  int used = std::snprintf(text, sizeof text, "%s", CORVANDEL_TITLE);
  if (now < title.position_until && position.length > 0) {
    const uint32_t at = position.tick / TICKS_PER_SECOND;
    const uint32_t length = position.length / TICKS_PER_SECOND;
    used += std::snprintf(text + used, sizeof text - size_t(used), " %u:%02u / %u:%02u %s", at / 60,
                          at % 60, length / 60, length % 60, position.entry);
  }
  if (platform_paused() && used < int(sizeof text)) {
    std::snprintf(text + used, sizeof text - size_t(used), " (paused)");
  }
  if (std::strcmp(text, title.text) == 0) return false;
  std::memcpy(title.text, text, sizeof text);
  return true;
}

void window_title_reset(WindowTitle& title) { title.text[0] = '\0'; }
