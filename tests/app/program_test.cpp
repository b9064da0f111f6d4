// The program as a user runs it: without a display, and in a real window under Xvfb where
// Escape ends the show with the report and exit status 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/version.h"
#include "support/program_runner.h"
#include "support/record_support.h"

namespace {
std::vector<std::string> split_words(const std::string& text) {
  std::vector<std::string> words;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    if (end > at) words.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return words;
}

TEST(Program, PlaybackWithoutADisplaySaysSoAndFails) {
  ASSERT_FALSE(program_path().empty()) << "CORVANDEL_BIN is not set";
  RunResult r = run_command(program_argv({}), {.folder = "/tmp"});
  ASSERT_EQ(r.how, "") << r.err;
  EXPECT_NE(r.err.find("/REC"), std::string::npos) << r.err;
  EXPECT_EQ(r.exit_status, 1) << r.err;
  // Exactly one line of explanation and nothing on standard output.
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
}

// --help and --version answer on standard output with status 0 and start nothing: no window is
// asked for (there is no display here, which would otherwise fail) and no file is written.
TEST(Program, HelpAndVersionAnswerAndStartNothing) {
  ASSERT_FALSE(program_path().empty());
  const char* version = CORVANDEL_VERSION;
  struct Case {
    const char* args;
    std::string starts;  // the beginning of standard output
  };
  const Case cases[] = {
      {"--help", "usage: corvandel [/REC [file]]"},
      {"-h", "usage: corvandel [/REC [file]]"},
      {"/REC x.avi /FAST --help", "usage: corvandel [/REC [file]]"},
      {"--version", std::string("corvandel ") + version + " (built "},
      {"/rec --version --help", std::string("corvandel ") + version + " (built "},
  };
  for (const Case& c : cases) {
    RecordScratch scratch;
    RunResult r = run_command(program_argv(split_words(c.args)), {.folder = scratch.path()});
    EXPECT_EQ(r.out.rfind(c.starts, 0), 0u) << c.args << ": " << r.out;
    // Nothing on standard error and no recording: the folder stays empty.
    EXPECT_EQ(r.exit_status, 0) << c.args << ": " << r.how;
    EXPECT_EQ(r.err, "") << c.args;
    EXPECT_TRUE(std::filesystem::is_empty(scratch.path())) << c.args << " left a file";
  }
  RunResult help = run_command(program_argv({"--help"}), {});
  for (const char* word : {"/REC", "/FAST", "/TIME", "/FADE", "/NOIDLE", "/PLAY", "BLASTER",
                           "DEMO.AVI", "standard output", "Exit status", "Space", "F12"}) {
    EXPECT_NE(help.out.find(word), std::string::npos) << word;
  }
}

TEST(Program, EscapeEndsTheShowInAWindow) {
  if (!record_have_tool("Xvfb") || !record_have_tool("xdotool")) {
    GTEST_SKIP() << "Xvfb and xdotool are not installed";
  }
  ASSERT_FALSE(program_path().empty());
  // A private X server; the show in it; wait for its window, press Escape, collect the report.
  PrivateDisplay display;
  ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
  Running child = run_start(program_argv({"/PLAY", "/nonexistent"}),
                            {.folder = "/tmp",
                             .display = display.name(),
                             .environment = {{"SDL_AUDIODRIVER", "dummy"}},
                             .timeout_seconds = 120});
  ASSERT_TRUE(child.started());
  const std::string window = display.window();
  EXPECT_NE(window, "") << "no window";
  const std::string geometry = display.run({"xdotool", "getwindowgeometry", window});
  const std::string title = display.run({"xdotool", "getwindowname", window});
  EXPECT_TRUE(display.press_escape()) << "no window";
  RunResult end = run_finish(child);
  ASSERT_EQ(end.how, "") << end.err;
  EXPECT_NE(geometry.find("Geometry: 1280x960"), std::string::npos) << geometry;
  const char* version = CORVANDEL_VERSION;
  EXPECT_EQ(title, std::string("CORVANDEL ") + version + "\n");
  EXPECT_EQ(end.exit_status, 0) << end.err;
  EXPECT_EQ(end.out.rfind("Trous de son (sous-alimentations) : ", 0), 0u) << end.out;
}
}  // namespace
