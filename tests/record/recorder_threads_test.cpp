// The recorder with worker threads against the recorder with one thread: the same pictures and
// palettes handed over frame by frame give the same file, byte for byte, the same status and
// the same frame count, also when the recording ends on the time limit, the size guard, a write
// that fails while frames are in flight or an index that cannot grow; and every buffer the
// pipeline takes at open can fail without leaving a file.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/alloc.h"
#include "record/avi_writer.h"
#include "record/encode_pipeline.h"
#include "record/recorder.h"
#include "sound/capture.h"
#include "support/record_support.h"
#include "support/recorder_fixture.h"
#include "support/sound_double.h"
#include "support/test_platform.h"
#include "timer/quit_and_idle.h"

namespace {
using Bytes = std::vector<uint8_t>;

enum class Ending {
  Closed,       // closed after all frames, as shutdown does after Escape
  TimeLimit,    // the recorder ends itself at its limit
  SizeGuard,    // past `amount` bytes
  WriteLimit,   // the file may not grow past `amount` bytes (a disk that fills)
  IndexGrowth,  // the index cannot grow past `amount` entries
};

// A recording that stops on its own stops while frames are handed over (and sets
// quit_requested) when more frames follow than the threads can hold queued (at most 100 here).
struct Scenario {
  const char* name;
  uint32_t frames;  // handed over at most
  Ending ending;
  uint64_t amount;
  uint32_t limit = 0;  // recorder_set_limits
  uint32_t fade = 0;
};

// clang-format off
const Scenario SCENARIOS[] = {
    // Key frames at 0, 300 and 600, repeated frames, palette changes between pictures.
    {"closed_mid_batch", 713, Ending::Closed, 0},
    {"time_limit_with_fade", 900, Ending::TimeLimit, 0, 650, 200},
    {"size_guard", 2000, Ending::SizeGuard, 700000},
    {"write_fails_early", 2000, Ending::WriteLimit, 150000},
    {"write_fails_later", 2000, Ending::WriteLimit, 1500000},
    {"index_first_growth", 300, Ending::IndexGrowth, 0},
    {"index_second_growth", 2300, Ending::IndexGrowth, AVI_INDEX_GROWTH},
};
// clang-format on

struct Result {
  int status = -1;
  uint32_t frames = 0;
  uint32_t quit = 0;
  uint32_t workers = 0;
  Bytes file;
};

size_t index_bytes_to_fail;
bool fail_index_growth(size_t bytes) { return bytes == index_bytes_to_fail; }

class RecorderThreads : public RecorderFixture, public ::testing::WithParamInterface<uint32_t> {
 protected:
  // Draws frame i: moving blocks on most frames, nothing new on every third, and a palette
  // change without a new picture on every seventh.
  static void show_frame(uint32_t i) {
    std::mt19937 rng(i);
    if (i % 7 == 3) {
      palette_shadow[rng() % PALETTE_BYTES] = uint8_t(rng() % 64);
      return;
    }
    if (i % 3 == 2) return;
    draw_random_blocks(rng, 5, 120, 90);
    present();
  }

  Result record(const Scenario& s, uint32_t threads, const std::string& file) {
    Result r;
    recorder_reset();
    recorder_set_threads(threads);
    quit_requested.store(0);
    std::memset(draw_target, 0, FRAME_BYTES);
    for (int i = 0; i < PALETTE_BYTES; ++i) palette_shadow[i] = uint8_t((i * 37) % 64);
    if (s.limit) recorder_set_limits(s.limit, s.fade);
    if (s.ending == Ending::SizeGuard) recorder_set_size_guard(s.amount);
    std::optional<FileSizeLimit> write_limit;
    if (s.ending == Ending::WriteLimit) {
      write_limit.emplace(s.amount);
      EXPECT_TRUE(write_limit->set());
    }
    if (recorder_open(file.c_str(), RECORDER_FAST) == REC_OK) {
      r.workers = pipeline_workers();
      for (uint32_t i = 0; i < s.frames && recorder.open; ++i) {
        if (s.ending == Ending::IndexGrowth && i == s.amount / 2) {
          // From this frame on, the next growth of the index fails.
          index_bytes_to_fail = (s.amount + AVI_INDEX_GROWTH) * sizeof(AviIndexEntry);
          mem_fail_rule(fail_index_growth);
        }
        show_frame(i);
        recorder_frame();
      }
      recorder_close();
    }
    alloc_reset();
    write_limit.reset();
    r.status = recorder_status();
    r.frames = recorder_frames();
    r.quit = quit_requested.load();
    r.file = record_read_file(file);
    return r;
  }
};

TEST_P(RecorderThreads, SameFileStatusAndFramesAsOneThread) {
  const uint32_t threads = GetParam();
  for (const Scenario& s : SCENARIOS) {
    SCOPED_TRACE(s.name);
    Result one = record(s, 1, scratch.file(std::string(s.name) + "-1.avi"));
    Result many = record(s, threads, scratch.file(std::string(s.name) + "-n.avi"));
    EXPECT_EQ(one.workers, 0u);
    EXPECT_EQ(many.workers, threads) << "the threads did not start: nothing is compared";
    EXPECT_EQ(many.status, one.status);
    EXPECT_EQ(many.frames, one.frames);
    EXPECT_EQ(many.quit, one.quit);
    EXPECT_TRUE(many.file == one.file)
        << "the files differ (" << many.file.size() << " and " << one.file.size() << " bytes)";
    // The ending each scenario is about did happen.
    switch (s.ending) {
      case Ending::Closed:
        EXPECT_EQ(one.status, REC_OK);
        EXPECT_EQ(one.frames, s.frames);
        break;
      case Ending::TimeLimit:
        EXPECT_EQ(one.status, REC_OK);
        EXPECT_EQ(one.frames, s.limit);
        break;
      case Ending::SizeGuard: EXPECT_EQ(one.status, REC_SIZE_LIMIT); break;
      case Ending::WriteLimit:
        EXPECT_EQ(one.status, REC_WRITE_ERROR);
        EXPECT_EQ(one.file.size(), s.amount);
        break;
      case Ending::IndexGrowth:
        EXPECT_EQ(one.status, REC_NO_MEMORY);
        EXPECT_EQ(one.frames, s.amount / 2 + 1);
        break;
    }
    if (s.ending != Ending::Closed && s.ending != Ending::TimeLimit) {
      EXPECT_LT(one.frames, s.frames) << "the recording did not stop early";
    }
    if (one.status == REC_OK || one.status == REC_SIZE_LIMIT) {
      RecordAvi avi = record_parse_avi(scratch.file(std::string(s.name) + "-n.avi"));
      EXPECT_EQ(avi.error, "");
      EXPECT_EQ(avi.index.size(), 2 * size_t(one.frames));
    }
  }
}

TEST_P(RecorderThreads, EveryAllocationAtOpenCanFail) {
  const std::string path = scratch.file("open.avi");
  int n = 1;
  for (;; ++n) {
    recorder_reset();
    recorder_set_threads(GetParam());
    mem_fail_after(n);
    int status = recorder_open(path.c_str(), RECORDER_FAST);
    alloc_reset();
    if (status == REC_OK) break;
    EXPECT_EQ(status, REC_NO_MEMORY) << "allocation " << n;
    EXPECT_FALSE(recorder.open);
    EXPECT_EQ(pipeline_workers(), 0u) << "allocation " << n;
    EXPECT_FALSE(std::filesystem::exists(path)) << "allocation " << n;
    ASSERT_LT(n, 200);
  }
  // The one-thread recorder's seven, then each worker's encoder and each batch's buffers.
  EXPECT_GT(n, 8 + int(GetParam()) * 4) << "the pipeline's buffers were not all taken at open";
  EXPECT_EQ(pipeline_workers(), GetParam());
}

INSTANTIATE_TEST_SUITE_P(Workers, RecorderThreads, ::testing::Values(2u, 3u));
}  // namespace
