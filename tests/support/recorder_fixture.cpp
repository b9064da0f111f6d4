// The recorder fixture: the test machine set up for a recording and put back after it.
#include "support/recorder_fixture.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "app/subsystems.h"
#include "core/alloc.h"
#include "record/recorder.h"
#include "sound/capture.h"
#include "support/sound_double.h"
#include "support/test_platform.h"
#include "video/frame_buffer.h"

void RecorderFixture::SetUp() {
  sound_double_install(nullptr);
  setenv("BLASTER", "", 1);  // no card: the recording's sound comes from the no-card mode
  recorder_reset();
  ASSERT_TRUE(framebuffer_alloc());
  sound_start_recording();
}

void RecorderFixture::TearDown() {
  recorder_set_threads(0);
  // The recorder, the sound and the quit request it may have set, as at program start.
  subsystems_reset();
  framebuffer_free();
  alloc_reset();
  unsetenv("BLASTER");
}

void draw_random_blocks(std::mt19937& rng, int most, int widest, int tallest) {
  int count = 1 + int(rng() % unsigned(most));
  for (int k = 0; k < count; ++k) {
    int x = int(rng() % 320), y = int(rng() % 200), w = 1 + int(rng() % unsigned(widest)),
        h = 1 + int(rng() % unsigned(tallest));
    uint8_t colour = uint8_t(rng());
    for (int yy = y; yy < std::min(200, y + h); ++yy) {
      std::memset(draw_target + yy * 320 + x, colour, size_t(std::min(320, x + w) - x));
    }
  }
}

FileSizeLimit::FileSizeLimit(size_t bytes) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &old_action_);
  getrlimit(RLIMIT_FSIZE, &saved_);
  rlimit limited = saved_;
  limited.rlim_cur = rlim_t(bytes);
  set_ = setrlimit(RLIMIT_FSIZE, &limited) == 0;
}

FileSizeLimit::~FileSizeLimit() {
  setrlimit(RLIMIT_FSIZE, &saved_);
  sigaction(SIGXFSZ, &old_action_, nullptr);
}
