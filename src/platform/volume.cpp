// The window's output volume: the level and mute, and their scaling of a played block.
#include "platform/volume.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace {
// One word, so that the device's thread reads level and mutes together: bits 0-7 the level,
// bit 8 muted, bit 9 hushed, bits 10-31 the changes.
std::atomic<uint32_t> volume_word{uint32_t(VOLUME_STEPS)};

uint32_t pack(const VolumeState& s) {
  return uint32_t(s.level) | (s.muted ? 1u << 8 : 0u) | (s.hushed ? 1u << 9 : 0u) |
         (s.changes << 10);
}

VolumeState unpack(uint32_t w) {
  return VolumeState{int(w & 0xFF), (w >> 8 & 1) != 0, (w >> 9 & 1) != 0, w >> 10};
}

template <typename Change>
void change(Change&& how) {
  uint32_t old = volume_word.load();
  for (;;) {
    VolumeState s = unpack(old);
    how(s);
    if (volume_word.compare_exchange_weak(old, pack(s))) return;
  }
}
}  // namespace

VolumeState volume_state() { return unpack(volume_word.load()); }

void volume_step(int steps) {
  change([steps](VolumeState& s) {
    s.level = std::clamp(s.level + steps, 0, VOLUME_STEPS);
    if (steps > 0) s.muted = false;
    ++s.changes;
  });
}

void volume_mute_toggle() {
  change([](VolumeState& s) {
    s.muted = !s.muted;
    ++s.changes;
  });
}

void volume_hush(bool hushed) {
  change([hushed](VolumeState& s) { s.hushed = hushed; });
}

void volume_reset() { volume_word.store(uint32_t(VOLUME_STEPS)); }

void volume_apply(uint8_t* sound, int bytes, AudioFormat format, const VolumeState& state) {
  if (bytes <= 0) return;
  const int level = state.muted || state.hushed ? 0 : state.level;
  if (level >= VOLUME_STEPS) return;
  if (format == AudioFormat::Signed16) {
    for (int i = 0; i + 1 < bytes; i += 2) {
      int16_t sample;
      std::memcpy(&sample, sound + i, 2);
      sample = int16_t(int32_t(sample) * level / VOLUME_STEPS);
      std::memcpy(sound + i, &sample, 2);
    }
  } else {
    for (int i = 0; i < bytes; ++i) {
      sound[i] = uint8_t(128 + (int32_t(sound[i]) - 128) * level / VOLUME_STEPS);
    }
  }
}
