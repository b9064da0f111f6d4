// Option words, time values, the report's exact lines and the exit status of a whole run.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/alloc.h"
#include "core/startup.h"
#include "video/frame_buffer.h"
#include "support/test_platform.h"

namespace {
// Puts a program name before the test's words, so that parse_options meets them from index 1 as in
// a real argv. No null pointer follows the last word: the count alone marks the end. The option
// table and the whole-run tests both parse through here.
Options parse(std::vector<const char*> args) {
  args.insert(args.begin(), "corvandel");
  return parse_options(int(args.size()), args.data());
}

TEST(Options, WordsAndTheirArguments) {
  // Each row gives all seven results, so a word that disturbs a field it has no business with
  // fails too. The first row holds the defaults, among them a fade of 3 seconds with time at 0.
  struct Case {
    std::vector<const char*> args;
    int record;
    std::string file;
    uint32_t flags, time, fade;
    int no_idle;
    std::string playlist;
  } cases[] = {
      {{}, 0, "DEMO.AVI", 0, 0, 3, 0, "DEMO.TXT"},
      {{"/rec"}, 1, "DEMO.AVI", 0, 0, 3, 0, "DEMO.TXT"},
      {{"/Rec", "out.avi"}, 1, "out.avi", 0, 0, 3, 0, "DEMO.TXT"},
      {{"/RECORD", "/REC:x"}, 0, "DEMO.AVI", 0, 0, 3, 0, "DEMO.TXT"},   // whole-word match only
      {{"/REC", "/FAST"}, 1, "DEMO.AVI", 1, 0, 3, 0, "DEMO.TXT"},       // /FAST is no file name
      {{"/REC", "/tmp/x.avi"}, 1, "/tmp/x.avi", 0, 0, 3, 0, "DEMO.TXT"},  // an absolute path is
      {{"/REC", "/time", "9"}, 1, "DEMO.AVI", 0, 9, 3, 0, "DEMO.TXT"},
      {{"/TIME"}, 0, "DEMO.AVI", 0, 0, 3, 0, "DEMO.TXT"},               // last argument: ignored
      {{"/TIME", "abc"}, 0, "DEMO.AVI", 0, 0, 3, 0, "DEMO.TXT"},
      {{"/TIME", "1:2x"}, 0, "DEMO.AVI", 0, 0, 3, 0, "DEMO.TXT"},
      {{"/REC", "/TIME", "1:30", "/FADE", "0:05"}, 1, "DEMO.AVI", 0, 90, 5, 0, "DEMO.TXT"},
      {{"/PLAY", "/odd", "/noidle"}, 0, "DEMO.AVI", 0, 0, 3, 1, "/odd"},  // /PLAY takes anything
      {{"/TIME", "5", "/time", "7"}, 0, "DEMO.AVI", 0, 7, 3, 0, "DEMO.TXT"},  // later wins
      {{"/ré", "x", "/FAST"}, 0, "DEMO.AVI", 1, 0, 3, 0, "DEMO.TXT"},   // unknown: ignored
  };
  for (const Case& c : cases) {
    Options o = parse(c.args);
    // The row without words has no first element to read, hence the fixed label.
    std::string label = c.args.empty() ? "(none)" : c.args[0];
    EXPECT_EQ(o.record, c.record) << label;
    EXPECT_EQ(o.record_file, c.file) << label;
    EXPECT_EQ(o.flags, c.flags) << label;
    EXPECT_EQ(o.time, c.time) << label;
    EXPECT_EQ(o.fade, c.fade) << label;
    EXPECT_EQ(o.no_idle, c.no_idle) << label;
    EXPECT_EQ(o.playlist_file, c.playlist) << label;
  }
}

TEST(Options, ParseTime) {
  // Minutes count 60 each and the seconds after the colon may pass 59: "0:75" is 75. An empty side
  // counts as zero, so "3:" is 180, but one stray character voids the whole value: "1:2x" is 0,
  // not 62.
  struct Case {
    const char* text;
    uint32_t seconds;
  } cases[] = {{"90", 90},  {"1:30", 90}, {"0:75", 75}, {"", 0},  {"abc", 0},
               {"1:2x", 0}, {"10", 10},   {":5", 5},    {"3:", 180}, {"1:30:0", 0}};
  for (const Case& c : cases) EXPECT_EQ(parse_time(c.text), c.seconds) << c.text;
}

std::string capture_report(const Report& r) {
  char buffer[512] = {};
  // The stream gets one byte less than the zeroed buffer, so the text stays null-terminated.
  // Closing it flushes the text, which must happen before the buffer is read.
  FILE* f = fmemopen(buffer, sizeof buffer - 1, "w");
  report_print(f, r);
  std::fclose(f);
  return buffer;
}

TEST(Report, ExactLines) {
  EXPECT_EQ(capture_report({0, "DEMO.TXT", 0, 0, "DEMO.AVI", 0, 0}),
            "Trous de son (sous-alimentations) : 0\n");
  // At 70 frames a second, 141 frames last 2.014 s, printed with a decimal comma as 2,01.
  EXPECT_EQ(capture_report({3, "p.txt", 2, 1, "out.avi", 0, 141}),
            "Trous de son (sous-alimentations) : 3\n"
            "p.txt : 2 ligne(s) ignoree(s) (scene absente de demo.exe)\n"
            "Enregistrement out.avi : termine\n"
            "141 images, 2,01 s\n");
  // A recording that failed with no frame written still gets its length line.
  EXPECT_EQ(capture_report({0, "DEMO.TXT", 0, 1, "x.avi", 9, 0}),
            "Trous de son (sous-alimentations) : 0\n"
            "Enregistrement x.avi : erreur d'ecriture (disque plein ?)\n"
            "0 images, 0,00 s\n");
}

class RunTest : public ::testing::Test {
 protected:
  void SetUp() override { test_platform_install(); }
  // The report is the return value, so the exit status comes back through the pointer. The display
  // flag must be set before the run, whose callback reads it.
  std::string run(std::vector<const char*> args, bool display, int* status) {
    Options o = parse(std::move(args));
    test_platform().has_display = display;
    char buffer[1024] = {};
    FILE* f = fmemopen(buffer, sizeof buffer - 1, "w");
    *status = corvandel_run(o, f, [] { return test_platform().has_display; });
    std::fclose(f);
    return buffer;
  }
};

TEST_F(RunTest, EscapeBeforeTheFirstPassReportsAndExitsZero) {
  // Raised before the run begins, so start-up must leave the request standing. The exact report
  // also shows that a playlist file that can't be opened adds no line.
  quit_requested.store(1);
  int status = -1;
  std::string report = run({"/PLAY", "/nonexistent/playlist.txt"}, true, &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(report, "Trous de son (sous-alimentations) : 0\n");
}

TEST_F(RunTest, NoDisplayForPlaybackIsAnErrorWithNoReport) {
  int status = -1;
  std::string report = run({}, false, &status);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(report, "");
}

TEST_F(RunTest, FrameBufferThatCannotBeAllocatedEndsSilently) {
  mem_fail_all(true);
  int status = -1;
  std::string report = run({}, true, &status);
  // The failure switch outlasts the run and is cleared before the checks, so later allocations
  // work again.
  mem_fail_reset();
  EXPECT_EQ(status, 1);
  EXPECT_EQ(report, "");
  EXPECT_FALSE(test_platform().clock_running);
}

TEST_F(RunTest, PlaybackRunsScenesUntilQuit) {
  // A pre-present hook stands in for the user: Escape after a few presented frames.
  static int frames;
  // A lambda without captures can reach only a static counter, which keeps its value between runs
  // in one process and so starts again from zero here.
  frames = 0;
  Options o = parse({});
  char buffer[256] = {};
  FILE* f = fmemopen(buffer, sizeof buffer - 1, "w");
  test_platform().has_display = true;
  struct Escape {
    // Called during start-up, this puts the hook in place before the first frame is presented. The
    // fifth frame then asks to quit.
    static bool ready() {
      post_present_hook = [] {
        if (++frames == 5) quit_requested.store(1);
      };
      return true;
    }
  };
  int status = corvandel_run(o, f, Escape::ready);
  std::fclose(f);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(frames, 5);
  // Equality matters: a sixth show would mean the loop went on after the request.
  EXPECT_EQ(test_platform().shows, 5);
  EXPECT_FALSE(test_platform().clock_running);  // timer removed at shutdown
  EXPECT_STREQ(buffer, "Trous de son (sous-alimentations) : 0\n");
}
}  // namespace
