// Option words, time values, the report's exact lines and the exit status of a whole run.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/report.h"
#include "app/startup.h"
#include "core/abort.h"
#include "core/alloc.h"
#include "record/avi_writer.h"
#include "record/recorder.h"
#include "sound/blaster.h"
#include "sound/capture.h"
#include "support/record_support.h"
#include "support/sound_double.h"
#include "support/test_platform.h"
#include "timer/quit_and_idle.h"
#include "timer/tick_clock.h"
#include "video/frame_buffer.h"

namespace {
Options parse(std::vector<const char*> args) {
  args.insert(args.begin(), "corvandel");
  return parse_options(int(args.size()), args.data());
}

TEST(Options, WordsAndTheirArguments) {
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
      {{"/RECORD", "/REC:x"}, 0, "DEMO.AVI", 0, 0, 3, 0, "DEMO.TXT"},     // whole-word match only
      {{"/REC", "/FAST"}, 1, "DEMO.AVI", 1, 0, 3, 0, "DEMO.TXT"},         // /FAST is no file name
      {{"/REC", "/tmp/x.avi"}, 1, "/tmp/x.avi", 0, 0, 3, 0, "DEMO.TXT"},  // an absolute path is
      {{"/REC", "/time", "9"}, 1, "DEMO.AVI", 0, 9, 3, 0, "DEMO.TXT"},
      {{"/TIME"}, 0, "DEMO.AVI", 0, 0, 3, 0, "DEMO.TXT"},  // last argument: ignored
      {{"/TIME", "abc"}, 0, "DEMO.AVI", 0, 0, 3, 0, "DEMO.TXT"},
      {{"/TIME", "1:2x"}, 0, "DEMO.AVI", 0, 0, 3, 0, "DEMO.TXT"},
      {{"/REC", "/TIME", "1:30", "/FADE", "0:05"}, 1, "DEMO.AVI", 0, 90, 5, 0, "DEMO.TXT"},
      {{"/PLAY", "/odd", "/noidle"}, 0, "DEMO.AVI", 0, 0, 3, 1, "/odd"},  // /PLAY takes anything
      {{"/TIME", "5", "/time", "7"}, 0, "DEMO.AVI", 0, 7, 3, 0, "DEMO.TXT"},  // later wins
      {{"/ré", "x", "/FAST"}, 0, "DEMO.AVI", 1, 0, 3, 0, "DEMO.TXT"},         // unknown: ignored
  };
  for (const Case& c : cases) {
    Options o = parse(c.args);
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
  struct Case {
    const char* text;
    uint32_t seconds;
  } cases[] = {{"90", 90},
               {"1:30", 90},
               {"0:75", 75},
               {"", 0},
               {"abc", 0},
               {"1:2x", 0},
               {"10", 10},
               {":5", 5},
               {"3:", 180},
               {"1:30:0", 0},
               // Past 32 bits every value is held at the largest, never wrapped to a few.
               {"4294967295", UINT32_MAX},
               {"4294967296", UINT32_MAX},
               {"4294967298", UINT32_MAX},
               {"99999999999999999999999", UINT32_MAX},
               {"71582788:15", UINT32_MAX},
               {"71582788:16", UINT32_MAX},
               {"0:4294967298", UINT32_MAX},
               {"71582788:14", 4294967294u}};
  for (const Case& c : cases) EXPECT_EQ(parse_time(c.text), c.seconds) << c.text;
  EXPECT_EQ(seconds_to_ticks(parse_time("4294967298")), UINT32_MAX);
}

// With a place for messages, each argument that does not do what it seems to gets one line
// there; the options parse the same either way.
TEST(Options, LinesForWhatIsIgnoredOrReadAsZero) {
  const std::string ignored =
      "is not an option and is ignored (corvandel --help lists the options)\n";
  const std::string not_time = "is not a time (seconds, or minutes:seconds) and reads as 0: ";
  struct Case {
    std::vector<const char*> args;
    std::string lines;
  } cases[] = {
      {{"/REC", "x.avi", "/FAST", "/TIME", "90", "/FADE", "0", "/PLAY", "p", "/NOIDLE"}, ""},
      {{"/TIME", "0"}, ""},
      {{"/TIME", "0:00"}, ""},
      {{"/rec", "/tmp/x.avi"}, ""},  // a file name that begins with '/'
      {{"/RECORD"}, "corvandel: \"/RECORD\" " + ignored},
      {{"-v", "/?", "word"},
       "corvandel: \"-v\" " + ignored + "corvandel: \"/?\" " + ignored + "corvandel: \"word\" " +
           ignored},
      {{"/TIME", "1.5"}, "corvandel: /TIME \"1.5\" " + not_time + "no time limit\n"},
      {{"/TIME", "1:00:00"}, "corvandel: /TIME \"1:00:00\" " + not_time + "no time limit\n"},
      {{"/TIME", "-5"}, "corvandel: /TIME \"-5\" " + not_time + "no time limit\n"},
      {{"/TIME", ""}, "corvandel: /TIME \"\" " + not_time + "no time limit\n"},
      {{"/FADE", "abc"}, "corvandel: /FADE \"abc\" " + not_time + "no closing fade\n"},
      {{"/TIME", "4294967298"}, ""},  // held at the largest count, not zero
      {{"/PLAY"}, "corvandel: /PLAY at the end has no value and is ignored\n"},
      {{"/REC", "/time"}, "corvandel: /time at the end has no value and is ignored\n"},
  };
  for (const Case& c : cases) {
    char* text = nullptr;
    size_t size = 0;
    FILE* messages = open_memstream(&text, &size);
    std::vector<const char*> argv = c.args;
    argv.insert(argv.begin(), "corvandel");
    Options o = parse_options(int(argv.size()), argv.data(), messages);
    std::fclose(messages);
    Options quiet = parse(c.args);
    EXPECT_EQ(std::string(text), c.lines) << c.args[0];
    EXPECT_EQ(o.time, quiet.time) << c.args[0];
    EXPECT_EQ(o.fade, quiet.fade) << c.args[0];
    EXPECT_EQ(o.record, quiet.record) << c.args[0];
    std::free(text);
  }
}

std::string capture_report(const Report& r) {
  char buffer[512] = {};
  FILE* f = fmemopen(buffer, sizeof buffer - 1, "w");
  report_print(f, r);
  std::fclose(f);
  return buffer;
}

// A recording's length in Ticks: a /TIME too long for 32 bits of Ticks records as long as it
// can, never a wrapped few frames.
TEST(Options, SecondsToTicks) {
  const struct {
    uint32_t seconds, ticks;
  } cases[] = {{0, 0},
               {1, 70},
               {90, 6300},
               {61356675, 4294967250u},
               {61356676, UINT32_MAX},
               {UINT32_MAX, UINT32_MAX}};
  for (const auto& c : cases) EXPECT_EQ(seconds_to_ticks(c.seconds), c.ticks) << c.seconds;
}

TEST(Report, ExactLines) {
  EXPECT_EQ(capture_report({0, "DEMO.TXT", 0, 0, "DEMO.AVI", 0, 0}),
            "Trous de son (sous-alimentations) : 0\n");
  EXPECT_EQ(capture_report({3, "p.txt", 2, 1, "out.avi", 0, 141}),
            "Trous de son (sous-alimentations) : 3\n"
            "p.txt : 2 ligne(s) ignoree(s) (scene absente de demo.exe)\n"
            "Enregistrement out.avi : termine\n"
            "141 images, 2,01 s\n");
  EXPECT_EQ(capture_report({0, "DEMO.TXT", 0, 1, "x.avi", 9, 0}),
            "Trous de son (sous-alimentations) : 0\n"
            "Enregistrement x.avi : erreur d'ecriture (disque plein ?)\n"
            "0 images, 0,00 s\n");
}

TEST(RecorderReport, StatusTextsAndLength) {
  struct Case {
    int status;
    unsigned long frames;
    const char* text;
  };
  const Case cases[] = {
      {0, 141, "Enregistrement x.avi : termine\n141 images, 2,01 s\n"},
      {1, 0, "Enregistrement x.avi : impossible de creer le fichier\n0 images, 0,00 s\n"},
      {2, 0, "Enregistrement x.avi : memoire insuffisante\n0 images, 0,00 s\n"},
      {3, 70, "Enregistrement x.avi : erreur d'ecriture (disque plein ?)\n70 images, 1,00 s\n"},
      {4, 69, "Enregistrement x.avi : limite de 2 Go atteinte, fichier ferme\n69 images, 0,98 s\n"},
  };
  for (const Case& c : cases) {
    char* text = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&text, &size);
    report_print(out, Report{0, "DEMO.TXT", 0, 1, "x.avi", c.status, c.frames});
    std::fclose(out);
    EXPECT_EQ(std::string(text), std::string("Trous de son (sous-alimentations) : 0\n") + c.text);
    std::free(text);
  }
}

class RunTest : public ::testing::Test {
 protected:
  void SetUp() override { test_platform_install(); }
  std::string run(std::vector<const char*> args, bool display, int* status) {
    Options o = parse(std::move(args));
    test_platform().has_display = display;
    char buffer[1024] = {};
    FILE* f = fmemopen(buffer, sizeof buffer - 1, "w");
    *status = corvandel_run(o, f, [](bool) { return test_platform().has_display; });
    std::fclose(f);
    return buffer;
  }
};

TEST_F(RunTest, EscapeBeforeTheFirstPassReportsAndExitsZero) {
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
  alloc_reset();
  EXPECT_EQ(status, 1);
  EXPECT_EQ(report, "");
  EXPECT_FALSE(test_platform().clock_running);
}

TEST_F(RunTest, PlaybackRunsScenesUntilQuit) {
  // A pre-present hook stands in for the user: Escape after a few presented frames.
  static int frames;
  frames = 0;
  Options o = parse({});
  char buffer[256] = {};
  FILE* f = fmemopen(buffer, sizeof buffer - 1, "w");
  test_platform().has_display = true;
  struct Escape {
    static bool ready(bool) {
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
  EXPECT_EQ(test_platform().shows, 5);
  EXPECT_FALSE(test_platform().clock_running);  // timer removed at shutdown
  EXPECT_STREQ(buffer, "Trous de son (sous-alimentations) : 0\n");
}

// Start-up tells the sequencer how the show ends: a recording without a time limit stops after
// the last playlist entry (scene 9 alone: its 1190 Ticks and the frame that ends it), a timed
// one plays the playlist again until its time. A low size guard turns a show that never ends
// into a failed recording instead of a hang.
TEST_F(RunTest, AnUntimedRecordingEndsAfterTheLastEntryATimedOneLoops) {
  RecordScratch scratch;
  const std::string playlist = scratch.file("p.txt");
  FILE* p = std::fopen(playlist.c_str(), "w");
  ASSERT_NE(p, nullptr);
  std::fputs("9\n", p);
  std::fclose(p);
  const std::string avi = scratch.file("x.avi");
  struct Case {
    std::vector<const char*> args;
    const char* length;
  } cases[] = {
      {{"/REC", avi.c_str(), "/FAST", "/PLAY", playlist.c_str()}, "1191 images, 17,01 s\n"},
      {{"/REC", avi.c_str(), "/FAST", "/TIME", "18", "/PLAY", playlist.c_str()},
       "1260 images, 18,00 s\n"},
  };
  for (const Case& c : cases) {
    test_platform_install();
    recorder_set_size_guard(8000000);
    int status = -1;
    std::string report = run(c.args, true, &status);
    recorder_reset();
    EXPECT_EQ(status, 0) << c.length;
    EXPECT_EQ(report, "Trous de son (sous-alimentations) : 0\nEnregistrement " + avi +
                          " : termine\n" + c.length);
  }
}

// SIGINT or SIGTERM during start-up (here as the machine comes up): playback ends with status 0
// as with Escape; a recording is finished and reported, and its status says which signal cut it
// short. (Signals in the middle of a recording: tests/hardening, on the built program.)
TEST_F(RunTest, ASignalEndsTheShowAndARecordingSaysWhichOne) {
  RecordScratch scratch;
  const std::string avi = scratch.file("x.avi");
  struct Case {
    bool record;
    int signal;
    int status;
  } cases[] = {{false, SIGINT, 0}, {false, SIGTERM, 0}, {true, SIGINT, 130}, {true, SIGTERM, 143}};
  for (const Case& c : cases) {
    test_platform_install();
    static int signal_to_raise;
    signal_to_raise = c.signal;
    std::vector<const char*> args = {"/FAST"};
    if (c.record) args = {"/REC", avi.c_str(), "/FAST"};
    Options o = parse(args);
    test_platform().has_display = true;
    char buffer[512] = {};
    FILE* f = fmemopen(buffer, sizeof buffer - 1, "w");
    int status = corvandel_run(o, f, [](bool) {
      std::raise(signal_to_raise);
      return true;
    });
    std::fclose(f);
    recorder_reset();
    EXPECT_EQ(status, c.status) << c.signal;
    EXPECT_EQ(std::string(buffer).rfind("Trous de son (sous-alimentations) : 0\n", 0), 0u);
    if (c.record) {
      EXPECT_NE(std::string(buffer).find(" : termine\n"), std::string::npos) << buffer;
    }
  }
  // The handlers are the program's only while it runs.
  struct sigaction now {};
  sigaction(SIGINT, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_DFL);
}

// A failure the show cannot go on from, in the middle of the show: the machine start-up brought
// up is taken down (checked at exit, after the takedown) and the status is 1.
TEST_F(RunTest, AbortDuringTheShowTakesTheMachineDown) {
  EXPECT_EXIT(
      {
        std::atexit([] {
          if (test_platform().clock_running) std::_Exit(7);
        });
        Options o = parse({});
        test_platform().has_display = true;
        corvandel_run(o, stdout, [](bool) {
          post_present_hook = [] { program_abort(); };
          return true;
        });
        std::_Exit(8);
      },
      ::testing::ExitedWithCode(1), "");
}

TEST(MachineTakedown, TakesDownSoundTimerKeyboardAndHooks) {
  sound_double_install();
  ASSERT_EQ(sound_start(), SOUND_START_OK);
  timer_install();
  set_tick_hook(+[] {});
  keyboard_install();
  pre_present_hook = +[] {};
  ASSERT_TRUE(test_platform().clock_running);
  machine_takedown();
  EXPECT_FALSE(test_platform().clock_running);
  EXPECT_FALSE(blaster.sound_active);
  EXPECT_FALSE(test_platform().audio_is_open);
  EXPECT_EQ(get_tick_hook(), nullptr);
  EXPECT_EQ(pre_present_hook, nullptr);
}
}  // namespace
