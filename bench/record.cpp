// Recorder benchmarks: conversion, key and delta frame encoding, zlib level 1 on the same bytes
// for comparison, and a whole recorder_frame with one encoding thread and with two workers (the
// show's thread's own share). Each result carries its ratio to a 64000-byte memset measured in
// the same run (x_memset) and to one Tick (x_tick); times are the thread's own CPU time.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <vector>

#include "bench_support.h"
#include "record/deflate.h"
#include "record/recorder.h"
#include "record/zmbv.h"
#include "video/frame_buffer.h"
#include "video/palette.h"

namespace {
using Bytes = std::vector<uint8_t>;

size_t encoded_bytes = 0;  // what the encoder under test wrote in its last frame
void discard(const uint8_t*, size_t count) { encoded_bytes += count; }

// A picture with the structure of the show's scenes: gradients, shapes and some texture.
Bytes scene_picture(int shift) {
  Bytes pixels(FRAME_BYTES);
  std::mt19937 rng(42);
  for (int y = 0; y < SCREEN_HEIGHT; ++y) {
    for (int x = 0; x < SCREEN_WIDTH; ++x) {
      int wx = x + shift;
      int v = (wx / 8 + y / 5) % 64 + ((wx * wx + y * 3) / 97 % 7 == 0 ? 80 : 0);
      pixels[y * SCREEN_WIDTH + x] = uint8_t(v + int(rng() % 3));
    }
  }
  return pixels;
}

Bytes noise_picture(uint32_t seed) {
  Bytes pixels(FRAME_BYTES);
  std::mt19937 rng(seed);
  for (auto& p : pixels) p = uint8_t(rng());
  return pixels;
}

Bytes gradient_palette() {
  Bytes p(PALETTE_BYTES);
  for (int i = 0; i < 256; ++i) {
    p[3 * i] = uint8_t(i % 64);
    p[3 * i + 1] = uint8_t((i * 3) % 64);
    p[3 * i + 2] = uint8_t(63 - i % 64);
  }
  return p;
}

Bytes to_rgb(const Bytes& pixels) {
  Bytes palette = gradient_palette();
  Bytes rgb(RGB32_FRAME_BYTES);
  frame_to_rgb32(pixels.data(), palette.data(), FADE_FULL, rgb.data());
  return rgb;
}

// The XOR rows of every block in block order: what a fully changed delta frame compresses.
Bytes xor_data(const Bytes& current, const Bytes& previous) {
  Bytes out;
  for (uint32_t by = 0; by < ZMBV_BLOCK_ROWS; ++by) {
    for (uint32_t bx = 0; bx < ZMBV_BLOCK_COLUMNS; ++bx) {
      for (uint32_t r = 0; r < ZMBV_BLOCK_SIZE && by * 16 + r < SCREEN_HEIGHT; ++r) {
        size_t at = (by * 16 + r) * RGB32_ROW_BYTES + bx * ZMBV_BLOCK_ROW_BYTES;
        for (uint32_t i = 0; i < ZMBV_BLOCK_ROW_BYTES; ++i)
          out.push_back(current[at + i] ^ previous[at + i]);
      }
    }
  }
  return out;
}

struct Frames {
  Bytes scene = to_rgb(scene_picture(0));
  Bytes scene_panned = to_rgb(scene_picture(1));  // every block changes
  Bytes noise = to_rgb(noise_picture(1));
  Bytes noise_next = to_rgb(noise_picture(2));
  Bytes row_a = Bytes(RGB32_ROW_BYTES);
  Bytes row_b = Bytes(RGB32_ROW_BYTES);
};
Frames& frames() {
  static Frames f;  // built once, on first use
  return f;
}

BENCHMARK(BM_Memset64000)->UseManualTime();

void BM_memcpy_frame(benchmark::State& state) {
  Bytes src = frames().scene, dst(RGB32_FRAME_BYTES);
  bench_timed(state, [&] { std::memcpy(dst.data(), src.data(), RGB32_FRAME_BYTES); });
}

void zlib_level1(benchmark::State& state, const Bytes& data) {
  Bytes out(compressBound(uLong(data.size())));
  uLongf size = 0;
  bench_timed(state, [&] {
    size = uLongf(out.size());
    compress2(out.data(), &size, data.data(), uLong(data.size()), 1);
    benchmark::DoNotOptimize(out.data());
  });
  state.counters["bytes_out"] = double(size);
}

void BM_zlib1_key_scene(benchmark::State& state) { zlib_level1(state, frames().scene); }
void BM_zlib1_xor_scene(benchmark::State& state) {
  zlib_level1(state, xor_data(frames().scene_panned, frames().scene));
}
void BM_zlib1_xor_noise(benchmark::State& state) {
  zlib_level1(state, xor_data(frames().noise_next, frames().noise));
}

void BM_frame_to_rgb32(benchmark::State& state) {
  Bytes pixels = scene_picture(0), palette = gradient_palette(), rgb(RGB32_FRAME_BYTES);
  bench_timed(state, [&] { frame_to_rgb32(pixels.data(), palette.data(), 200, rgb.data()); });
}

void encode(benchmark::State& state, const Bytes& current, const Bytes& previous, bool key) {
  deflate_reset(discard);
  Frames& f = frames();
  bench_timed(state, [&] {
    encoded_bytes = 0;
    zmbv_compress_frame(current.data(), previous.data(), key, f.row_a.data(), f.row_b.data());
  });
  state.counters["bytes_out"] = double(encoded_bytes);
}

void BM_key_frame_scene(benchmark::State& state) {
  encode(state, frames().scene, frames().scene, true);
}
void BM_delta_all_changed_scene(benchmark::State& state) {
  encode(state, frames().scene_panned, frames().scene, false);
}
void BM_delta_all_changed_noise(benchmark::State& state) {
  encode(state, frames().noise_next, frames().noise, false);
}
void BM_delta_unchanged(benchmark::State& state) {
  encode(state, frames().scene, frames().scene, false);
}

// The whole per-Tick step into /dev/null, with range(0) encoding threads: with one, conversion,
// encoding, sound, chunks and index; with workers, what remains on the show's thread (taking
// the frame, queueing it, writing finished batches).
void recorder_frames(benchmark::State& state, bool changing) {
  bench_screen_ready();
  std::memcpy(palette_shadow, gradient_palette().data(), PALETTE_BYTES);
  Bytes pictures[2] = {scene_picture(0), scene_picture(1)};
  recorder_reset();
  recorder_set_threads(uint32_t(state.range(0)));
  if (recorder_open("/dev/null", RECORDER_FAST) != REC_OK) {
    state.SkipWithError("cannot open /dev/null");
    return;
  }
  uint32_t i = 0;
  bench_timed(state, [&] {
    if (changing || i == 0) {
      std::memcpy(draw_target, pictures[i & 1].data(), FRAME_BYTES);
      recorder_capture();
    }
    recorder_frame();
    ++i;
  });
  recorder_close();
  recorder_set_threads(0);
  recorder_reset();
}
void BM_recorder_frame_static(benchmark::State& state) { recorder_frames(state, false); }
void BM_recorder_frame_panning(benchmark::State& state) { recorder_frames(state, true); }

BENCHMARK(BM_memcpy_frame)->UseManualTime();
BENCHMARK(BM_zlib1_key_scene)->UseManualTime();
BENCHMARK(BM_zlib1_xor_scene)->UseManualTime();
BENCHMARK(BM_zlib1_xor_noise)->UseManualTime();
BENCHMARK(BM_frame_to_rgb32)->UseManualTime();
BENCHMARK(BM_key_frame_scene)->UseManualTime();
BENCHMARK(BM_delta_all_changed_scene)->UseManualTime();
BENCHMARK(BM_delta_all_changed_noise)->UseManualTime();
BENCHMARK(BM_delta_unchanged)->UseManualTime();
BENCHMARK(BM_recorder_frame_static)->Arg(1)->Arg(2)->UseManualTime();
BENCHMARK(BM_recorder_frame_panning)->Arg(1)->Arg(2)->UseManualTime();
}  // namespace

int main(int argc, char** argv) { return bench_main(argc, argv, {.clock = BenchClock::ThreadCpu}); }
