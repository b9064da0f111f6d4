// Playback as a user sees and hears it, with every thread of the program at work together: the
// window's thread in a window on a private X server, the clock thread, and the audio device's
// thread with SDL's disk driver writing what the card plays to a file at the real pace. The
// ThreadSanitizer build runs this (see .ci/run); its reports go to standard error.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "support/program_runner.h"
#include "support/record_support.h"

namespace {
constexpr size_t PLAYED_BYTES = 22050 * 2 * 4;  // four seconds of 16-bit sound

TEST(Playback, WindowClockAndSoundThreadsTogether) {
  if (program_path().empty()) GTEST_SKIP() << "CORVANDEL_BIN is not set (run through ctest)";
  if (!record_have_tool("Xvfb") || !record_have_tool("xdotool")) {
    GTEST_SKIP() << "Xvfb and xdotool are not installed";
  }
  RecordScratch scratch;
  PrivateDisplay display;
  ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
  // The built-in order.
  Running child = run_start(program_argv({}),
                            {.folder = scratch.path(),
                             .display = display.name(),
                             .environment = {{"SDL_AUDIODRIVER", "disk"},
                                             {"SDL_DISKAUDIOFILE", scratch.file("played.raw")},
                                             {"BLASTER", "A220 I7 D1 H5 T6"}}});
  ASSERT_TRUE(child.started());
  // The device writes at the pace it plays: four seconds of show, whatever the machine's speed.
  bool played = wait_for_growth(scratch.path(), "played.raw", PLAYED_BYTES, child);
  EXPECT_TRUE(played) << "the audio device stopped playing";
  EXPECT_TRUE(display.press_escape()) << "no window";
  RunResult end = run_finish(child);
  ASSERT_EQ(end.how, "");
  EXPECT_EQ(end.exit_status, 0);
  // SDL's disk driver announces itself in two lines; anything else is the program's or a
  // sanitizer's complaint.
  std::string err =
      std::regex_replace(end.err,
                         std::regex("CRITICAL: You are using the SDL disk i/o audio driver!\n"
                                    "CRITICAL:  Writing to file \\[[^\\]]*\\]\\.\n"),
                         "");
  EXPECT_EQ(err, "") << "the program complained";
  EXPECT_TRUE(
      std::regex_match(end.out, std::regex("Trous de son \\(sous-alimentations\\) : \\d+\n")))
      << end.out;
}
}  // namespace
