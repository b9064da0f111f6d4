// Palette: change-detecting upload, the pending range uploaded at the retrace, the standard
// Palette, gradients and fades; and the DAC that stands in for the VGA's colour registers.
#include "video/palette.h"

#include <algorithm>
#include <cstring>

#include "platform/platform.h"
#include "timer/quit_and_idle.h"
#include "timer/tick_clock.h"

Palette palette_shadow[PALETTE_BYTES];

namespace {
struct PaletteState {
  uint8_t pending[PALETTE_BYTES] = {};
  int pending_flag = 0;
  int pending_first = 0;
  int pending_end = 0;
  uint8_t work[PALETTE_BYTES] = {};  // palette_fade's result
};
PaletteState pal;

struct DacState {
  uint8_t colours[PALETTE_BYTES] = {};
  DacUploads uploads{0, 0, 0};
};
DacState dac;  // written under the interrupt lock

// One colour of the standard Palette's fixed entries 0..15.
struct Rgb {
  uint8_t r, g, b;
};
// clang-format off
constexpr Rgb STANDARD_FIXED[16] = {
    {0, 0, 0},    {63, 63, 63}, {2, 2, 3},    {5, 4, 4},     // black, white, near-blacks
    {4, 34, 30},  {18, 58, 50}, {38, 4, 32},  {62, 18, 52},  // teals, magentas
    {14, 7, 24},  {34, 22, 50}, {6, 28, 9},   {28, 54, 16},  // violets, greens
    {62, 46, 46}, {58, 50, 38}, {26, 46, 63}, {24, 13, 5},   // pink, cream, sky, umber
};
// clang-format on

struct Ramp {
  int first, count;
  Rgb from, to;
};
// clang-format off
constexpr Ramp STANDARD_RAMPS[] = {
    {16, 16, {7, 4, 2}, {25, 17, 10}},       // browns
    {32, 16, {26, 18, 11}, {41, 32, 22}},
    {48, 16, {42, 33, 23}, {56, 50, 41}},
    {64, 16, {4, 4, 5}, {28, 28, 30}},       // greys
    {80, 16, {29, 29, 30}, {55, 55, 53}},
    {96, 12, {1, 1, 1}, {26, 24, 22}},       // warm greys
    {108, 20, {27, 25, 23}, {61, 59, 53}},
    {128, 12, {2, 0, 0}, {40, 3, 3}},        // reds
    {140, 10, {42, 4, 3}, {63, 14, 10}},
    {150, 10, {63, 17, 13}, {63, 46, 42}},
    {160, 12, {1, 2, 6}, {6, 18, 36}},       // blues
    {172, 10, {8, 21, 40}, {26, 50, 62}},
    {182, 10, {30, 52, 63}, {56, 63, 63}},
    {192, 12, {6, 3, 0}, {44, 26, 2}},       // golds
    {204, 10, {46, 28, 3}, {63, 50, 8}},
    {214, 10, {63, 52, 12}, {63, 62, 42}},
    {224, 32, {0, 0, 0}, {63, 63, 63}},      // black to white
};
// clang-format on

int clamp_int(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }
}  // namespace

void dac_write(int first_entry, const uint8_t* bytes, int count) {
  std::memcpy(dac.colours + 3 * first_entry, bytes, size_t(count));
  dac.uploads.count++;
  dac.uploads.first_byte = 3 * first_entry;
  dac.uploads.end_byte = 3 * first_entry + count;
}

void dac_read(uint8_t* out) {
  InterruptLock lock;
  std::memcpy(out, dac.colours, PALETTE_BYTES);
}

DacUploads dac_uploads() {
  InterruptLock lock;
  return dac.uploads;
}

void wait_retrace() {
  // Locked, a Tick begins at a retrace. The free-running stand-in display has no beam to
  // poll, so there is nothing to wait for.
  if (is_retrace_locked()) wait_tick_change(tick_count.load());
}

void palette_read_dac() { dac_read(palette_shadow); }

void palette_set(const Palette* p) {
  int f = 0;
  while (f < PALETTE_BYTES && p[f] == palette_shadow[f]) ++f;
  if (f == PALETTE_BYTES) return;
  int e = PALETTE_BYTES;
  while (p[e - 1] == palette_shadow[e - 1]) --e;
  f -= f % 3;
  e += (3 - e % 3) % 3;
  std::memcpy(palette_shadow, p, PALETTE_BYTES);

  if (is_retrace_locked() && get_tick_hook() == palette_upload_pending) {
    InterruptLock lock;
    std::memcpy(pal.pending + f, p + f, size_t(e - f));
    if (pal.pending_flag) {
      f = std::min(f, pal.pending_first);
      e = std::max(e, pal.pending_end);
    }
    pal.pending_first = f;
    pal.pending_end = e;
    pal.pending_flag = 1;
    return;
  }
  wait_retrace();
  InterruptLock lock;
  dac_write(f / 3, p + f, e - f);
}

void palette_upload_pending() {
  // Runs inside the timer interrupt: the interrupt lock is already held.
  if (!pal.pending_flag) return;
  dac_write(pal.pending_first / 3, pal.pending + pal.pending_first,
            pal.pending_end - pal.pending_first);
  pal.pending_flag = 0;
}

void palette_gradient(Palette* p, int first, int count, int r0, int g0, int b0, int r1, int g1,
                      int b1) {
  int d = count > 1 ? count - 1 : 1;
  for (int i = 0; i < count; ++i) {
    uint8_t* entry = p + 3 * (first + i);
    entry[0] = uint8_t(r0 + (i * (r1 - r0)) / d);
    entry[1] = uint8_t(g0 + (i * (g1 - g0)) / d);
    entry[2] = uint8_t(b0 + (i * (b1 - b0)) / d);
  }
}

void palette_standard(Palette* p) {
  std::memset(p, 0, PALETTE_BYTES);
  for (int i = 0; i < 16; ++i) {
    p[3 * i] = STANDARD_FIXED[i].r;
    p[3 * i + 1] = STANDARD_FIXED[i].g;
    p[3 * i + 2] = STANDARD_FIXED[i].b;
  }
  for (const Ramp& ramp : STANDARD_RAMPS) {
    palette_gradient(p, ramp.first, ramp.count, ramp.from.r, ramp.from.g, ramp.from.b, ramp.to.r,
                     ramp.to.g, ramp.to.b);
  }
}

void palette_fade(const Palette* src, int level, int tr, int tg, int tb, int amount) {
  level = clamp_int(level, 0, 256);
  amount = clamp_int(amount, 0, 256);
  const int tint[3] = {(tr * level) / 256, (tg * level) / 256, (tb * level) / 256};
  for (int i = 0; i < 256; ++i) {
    for (int c = 0; c < 3; ++c) {
      int v = (src[3 * i + c] * level) >> 8;
      if (amount != 0 && i != 0) v += ((tint[c] - v) * amount) >> 8;
      pal.work[3 * i + c] = uint8_t(clamp_int(v, 0, 63));
    }
  }
  palette_set(pal.work);
}

void palette_reset() {
  InterruptLock lock;
  pal = PaletteState{};
  dac = DacState{};
  std::memset(palette_shadow, 0, sizeof palette_shadow);
}
