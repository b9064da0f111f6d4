// What the built program says on standard error, and its exit status, when a user's mistake or
// the machine changes what happens: one table of headless runs, one of runs in a window on a
// private X server, and a signal that comes while the playlist is still being read.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/program_runner.h"
#include "support/record_support.h"

namespace {
const std::string U0 = "Trous de son (sous-alimentations) : 0\n";
const std::string ONE_SECOND = "Enregistrement t.avi : termine\n70 images, 1,00 s\n";
// Scene 9 alone, recorded without a time limit: the whole scene and the frame that ends it.
const std::string CREDITS = "Enregistrement t.avi : termine\n1191 images, 17,01 s\n";
const std::string NOT_TIMED =
    "is not a time \\(seconds, or minutes:seconds\\) and reads as 0: no time limit\n";

struct LineCase {
  const char* name;
  std::vector<std::string> args;
  std::string err;  // the whole standard error, a regular expression
  std::string out;  // the whole standard output
  int status;
  bool unprivileged = false;
};

// In each case's folder: p9.txt plays scene 9, "locked" is a folder that refuses new files.
// clang-format off
const LineCase HEADLESS[] = {
    // Nothing to say: nothing said.
    // (The folder holds no DEMO.TXT: the default playlist is absent, quietly.)
    {"normal_recording", {"/REC", "t.avi", "/FAST", "/TIME", "1"}, "", U0 + ONE_SECOND, 0},
    {"time_written_as_zero", {"/REC", "t.avi", "/FAST", "/PLAY", "p9.txt", "/TIME", "0:00"}, "",
     U0 + CREDITS, 0},

    // Arguments that are no option.
    {"unknown_words", {"/RECORD", "-v", "/?", "stray", "/REC", "t.avi", "/FAST", "/TIME", "1"},
     "corvandel: \"/RECORD\" is not an option and is ignored \\(corvandel --help lists the "
     "options\\)\n"
     "corvandel: \"-v\" is not an option and is ignored \\(corvandel --help lists the options\\)\n"
     "corvandel: \"/\\?\" is not an option and is ignored \\(corvandel --help lists the "
     "options\\)\n"
     "corvandel: \"stray\" is not an option and is ignored \\(corvandel --help lists the "
     "options\\)\n",
     U0 + ONE_SECOND, 0},
    {"value_missing_at_the_end", {"/REC", "t.avi", "/FAST", "/TIME", "1", "/FADE"},
     "corvandel: /FADE at the end has no value and is ignored\n", U0 + ONE_SECOND, 0},

    // Times that read as 0 without being written as 0: what they mean is said, and done.
    {"time_with_a_fraction", {"/REC", "t.avi", "/FAST", "/PLAY", "p9.txt", "/TIME", "1.5"},
     "corvandel: /TIME \"1\\.5\" " + NOT_TIMED, U0 + CREDITS, 0},
    {"time_in_hours", {"/REC", "t.avi", "/FAST", "/PLAY", "p9.txt", "/TIME", "1:00:00"},
     "corvandel: /TIME \"1:00:00\" " + NOT_TIMED, U0 + CREDITS, 0},
    {"negative_time", {"/REC", "t.avi", "/FAST", "/PLAY", "p9.txt", "/TIME", "-5"},
     "corvandel: /TIME \"-5\" " + NOT_TIMED, U0 + CREDITS, 0},
    {"fade_in_words", {"/REC", "t.avi", "/FAST", "/TIME", "1", "/FADE", "abc"},
     "corvandel: /FADE \"abc\" is not a time \\(seconds, or minutes:seconds\\) and reads as 0: "
     "no closing fade\n",
     U0 + ONE_SECOND, 0},

    // Playlists that give nothing: the built-in order plays, and the line says why.
    {"playlist_missing", {"/REC", "t.avi", "/FAST", "/TIME", "1", "/PLAY", "none.txt"},
     "corvandel: cannot open the playlist none.txt \\(No such file or directory\\); the built-in "
     "order plays\n",
     U0 + ONE_SECOND, 0},
    {"playlist_is_a_folder", {"/REC", "t.avi", "/FAST", "/TIME", "1", "/PLAY", "locked"},
     "corvandel: cannot read the playlist locked \\(Is a directory\\); the built-in order "
     "plays\n",
     U0 + ONE_SECOND, 0},
    {"playlist_without_end", {"/REC", "t.avi", "/FAST", "/TIME", "1", "/PLAY", "/dev/zero"},
     "corvandel: the playlist /dev/zero goes on past 65536 lines; the rest is not read \\(0 "
     "entries found\\)\n",
     U0 + ONE_SECOND, 0},

    // Recordings that fail: the report as ever, and the reason beside it.
    {"recording_folder_missing", {"/REC", "missing/t.avi", "/FAST"},
     "corvandel: cannot create missing/t.avi: No such file or directory\n",
     U0 + "Enregistrement missing/t.avi : impossible de creer le fichier\n0 images, 0,00 s\n", 1},
    {"recording_refused", {"/REC", "locked/t.avi", "/FAST"},
     "corvandel: cannot create locked/t.avi: Permission denied\n",
     U0 + "Enregistrement locked/t.avi : impossible de creer le fichier\n0 images, 0,00 s\n", 1,
     true},
};
// clang-format on

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class HeadlessLines : public ::testing::TestWithParam<LineCase> {};

TEST_P(HeadlessLines, StandardErrorOutputAndStatus) {
  if (program_path().empty()) GTEST_SKIP() << "CORVANDEL_BIN is not set (run through ctest)";
  const LineCase& c = GetParam();
  RecordScratch scratch;
  ASSERT_FALSE(scratch.path().empty());
  std::ofstream(scratch.file("p9.txt")) << "9\n";
  ASSERT_EQ(mkdir(scratch.file("locked").c_str(), 0555), 0);
  ASSERT_EQ(chmod(scratch.path().c_str(), 0777), 0);  // the unprivileged runs write here
  RunResult end =
      run_command(program_argv(c.args), {.folder = scratch.path(), .unprivileged = c.unprivileged});
  ASSERT_EQ(end.how, "") << end.err;
  EXPECT_TRUE(std::regex_match(end.err, std::regex(c.err))) << end.err;
  EXPECT_EQ(end.out, c.out);
  EXPECT_EQ(end.exit_status, c.status) << end.err;
}

INSTANTIATE_TEST_SUITE_P(Program, HeadlessLines, ::testing::ValuesIn(HEADLESS),
                         [](const ::testing::TestParamInfo<LineCase>& row) {
                           return std::string(row.param.name);
                         });

// Playback in a window: how it ends and what it says about its sound.
struct WindowCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> environment;
  int end_signal;   // 0: Escape ends the show
  std::string err;  // a regular expression
};

const std::string SILENT = "; the show plays without sound\n";
// clang-format off
const WindowCase WINDOW[] = {
    // An empty BLASTER asks for the silent show; a device that opens plays.
    {"blaster_empty", {{"BLASTER", ""}}, 0, ""},
    {"device_opens", {{"SDL_AUDIODRIVER", "dummy"}}, 0, ""},
    {"blaster_invalid", {{"BLASTER", "A220 I7"}, {"SDL_AUDIODRIVER", "dummy"}}, 0,
     "corvandel: BLASTER=\"A220 I7\" names no usable card \\(A, I 0-15 and D 0-3 are needed, "
     "e\\.g\\. A220 I7 D1 H5\\)" + SILENT},
    // ALSA's own lines about a device it cannot find stay unseen; the reason is given once.
    {"device_cannot_open", {{"SDL_AUDIODRIVER", "alsa"}, {"AUDIODEV", "corvandel-no-device"}}, 0,
     "corvandel: the audio device cannot be opened \\([^\n]+\\)" + SILENT},
    {"no_such_audio_driver", {{"SDL_AUDIODRIVER", "corvandel-no-driver"}}, 0,
     "corvandel: the audio device cannot be opened \\([^\n]+\\)" + SILENT},
    // The viewer ends playback by any means: status 0.
    {"sigint", {{"BLASTER", ""}}, SIGINT, ""},
    {"sigterm", {{"BLASTER", ""}}, SIGTERM, ""},
};
// clang-format on

void PrintTo(const WindowCase& c, std::ostream* os) { *os << c.name; }

class WindowLines : public ::testing::TestWithParam<WindowCase> {};

TEST_P(WindowLines, StandardErrorAndStatus) {
  if (program_path().empty()) GTEST_SKIP() << "CORVANDEL_BIN is not set (run through ctest)";
  if (!record_have_tool("Xvfb") || !record_have_tool("xdotool")) {
    GTEST_SKIP() << "Xvfb and xdotool are not installed";
  }
  const WindowCase& c = GetParam();
  RecordScratch scratch;
  PrivateDisplay display;
  ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
  Running child = run_start(
      program_argv({}),
      {.folder = scratch.path(), .display = display.name(), .environment = c.environment});
  ASSERT_TRUE(child.started());
  if (c.end_signal == 0) {
    EXPECT_TRUE(display.press_escape()) << "no window";
  } else {
    EXPECT_NE(display.window(), "") << "no window";
    EXPECT_TRUE(run_signal(child, c.end_signal));
  }
  RunResult end = run_finish(child);
  ASSERT_EQ(end.how, "") << end.err;
  EXPECT_EQ(end.exit_status, 0);
  EXPECT_TRUE(std::regex_match(end.err, std::regex(c.err))) << end.err;
  EXPECT_TRUE(
      std::regex_match(end.out, std::regex("Trous de son \\(sous-alimentations\\) : \\d+\n")))
      << end.out;
}

INSTANTIATE_TEST_SUITE_P(Program, WindowLines, ::testing::ValuesIn(WINDOW),
                         [](const ::testing::TestParamInfo<WindowCase>& row) {
                           return std::string(row.param.name);
                         });

// Opens `fifo` for writing, which returns once the program has opened it for reading: the
// writing end, kept open by the caller so that the program's read waits. -1 when the program
// ended first (its output closed), without waiting for the open.
int wait_for_reader(const std::string& fifo, int program_output) {
  int opened[2];
  if (pipe(opened) != 0) return false;
  int writer = -1;
  std::thread open_thread([&] {
    writer = open(fifo.c_str(), O_WRONLY);
    char done = 1;
    (void)!write(opened[1], &done, 1);
  });
  pollfd fds[2] = {{opened[0], POLLIN, 0}, {program_output, POLLIN, 0}};
  while (poll(fds, 2, -1) < 0) {
  }
  const bool reader = fds[0].revents != 0;
  if (!reader) {
    // The program is gone: become the reader so that the thread's open returns.
    int unblock = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    open_thread.join();
    if (unblock >= 0) close(unblock);
  } else {
    open_thread.join();
  }
  close(opened[0]);
  close(opened[1]);
  if (!reader && writer >= 0) {
    close(writer);
    writer = -1;
  }
  return writer;
}

// A playlist that never ends (a pipe nobody writes to): Ctrl+C while it is being read ends the
// recording through its shutdown, with the report and status 130 (and no file: no frame was
// recorded), whenever it comes: at once
// after the program opened the pipe (before or as its first read starts), or once it waits.
TEST(Program, SignalWhileThePlaylistIsReadEndsWithTheReport) {
  if (program_path().empty()) GTEST_SKIP() << "CORVANDEL_BIN is not set (run through ctest)";
  for (const int delay_us : {0, 0, 0, 100, 300, 1000, 20000}) {
    SCOPED_TRACE("Ctrl+C " + std::to_string(delay_us) + " us after the open");
    RecordScratch scratch;
    const std::string fifo = scratch.file("endless.txt");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    Running child = run_start(program_argv({"/REC", "t.avi", "/FAST", "/PLAY", "endless.txt"}),
                              {.folder = scratch.path(), .timeout_seconds = 60});
    ASSERT_TRUE(child.started());
    // The pipe stays open for writing until the program has ended, so that its read waits.
    const int writer = wait_for_reader(fifo, child.out_fd);
    EXPECT_GE(writer, 0) << "the program did not open the playlist";
    if (writer >= 0) {
      std::this_thread::sleep_for(std::chrono::microseconds(delay_us));
      EXPECT_TRUE(run_signal(child, SIGINT));
    }
    RunResult end = run_finish(child);
    if (writer >= 0) close(writer);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(end.how, "") << end.err;
    EXPECT_EQ(end.exit_status, 130);
    EXPECT_EQ(end.out, U0 + "Enregistrement t.avi : termine\n0 images, 0,00 s\n");
    // Nothing was recorded: no file is left under the name, and a line says so.
    EXPECT_EQ(end.err,
              "corvandel: the recording ended before its first frame; no t.avi was made\n");
    EXPECT_FALSE(std::filesystem::exists(scratch.file("t.avi")));
  }
}
}  // namespace
