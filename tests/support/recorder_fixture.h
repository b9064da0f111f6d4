// The recorder on the test machine, for the tests that drive it frame by frame: the sound
// double with no card, a fresh recorder and frame buffer, and everything put back afterwards;
// random blocks of colour to record; and a file size limit standing for a disk that fills.
#pragma once
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <cstddef>
#include <random>

#include "support/record_support.h"

class RecorderFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  RecordScratch scratch;
};

// Draws 1 to `most` blocks of random colour, each at most `widest` x `tallest` pixels at a random
// place, into the drawing target (the numbers drawn from `rng`, block by block: place, size,
// colour).
void draw_random_blocks(std::mt19937& rng, int most, int widest, int tallest);

// For as long as it lives, a write that makes a file larger than `bytes` fails (EFBIG) instead
// of ending the process with SIGXFSZ.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(size_t bytes);
  ~FileSizeLimit();
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  bool set() const { return set_; }

 private:
  struct sigaction old_action_ {};
  rlimit saved_{};
  bool set_ = false;
};
