// What a desktop does to a playing show, on the built program in a window on a private X server:
// stopped by Ctrl+Z (SIGTSTP) or SIGSTOP and continued seconds later, the show goes on from the
// picture it stopped at (each screenshot placed in the night pan, which moves at every drawn
// frame, by finding the frame of a recording of it that shows the same picture), and Ctrl+Z
// pauses the machine before the process stops; the display server killed
// under the window, the program ends at once with one line, its report and status 1, and a
// recording in that window is closed complete.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "support/program_runner.h"
#include "support/record_support.h"

namespace {
namespace fs = std::filesystem;

// Pictures are compared on a part of the screen, 96x60 pixels from (112, 70), exactly: the
// screenshot's 5x6 pixels sampled back to one, against the recording's decoded frames.
constexpr const char* CROP = "crop=96:60:112:70";
constexpr size_t CROP_BYTES = 96 * 60 * 3;

// The process's state letter from /proc (R, S, T for stopped, ...); '?' when it is gone.
char process_state(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  size_t close = text.rfind(')');
  return close == std::string::npos || close + 2 >= text.size() ? '?' : text[close + 2];
}

std::string window_title(const PrivateDisplay& display, const std::string& window) {
  std::string t = display.run({"xdotool", "getwindowname", window});
  return t.substr(0, t.find('\n'));
}

std::vector<fs::path> screenshots(const fs::path& folder) {
  std::vector<fs::path> found;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("corvandel-", 0) == 0 && entry.path().extension() == ".png") {
      found.push_back(entry.path());
    }
  }
  return found;
}

// A PNG written to its end (its last chunk, IEND, in place).
bool png_complete(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return bytes.size() > 12 && bytes.compare(bytes.size() - 8, 4, "IEND") == 0;
}

// Presses F12 and returns the new screenshot once it is complete ("" when none comes).
fs::path take_screenshot(const PrivateDisplay& display, const std::string& window,
                         const fs::path& folder) {
  const std::vector<fs::path> before = screenshots(folder);
  fs::path shot;
  // A press that comes while the worker still writes the last screenshot takes none: press
  // again until one is written.
  for (int press = 0; press < 10 && shot.empty(); ++press) {
    display.run({"xdotool", "key", "--window", window, "F12"});
    wait_until(
        [&] {
          for (const fs::path& p : screenshots(folder)) {
            bool is_new = std::find(before.begin(), before.end(), p) == before.end();
            if (is_new && png_complete(p)) shot = p;
          }
          return !shot.empty();
        },
        3);
  }
  return shot;
}

// The part of the picture compared, as RGB bytes: of each frame of a recording, or of a
// screenshot (sampled back to 320x200).
void crop_rgb(const std::string& input, bool screenshot, const std::string& out) {
  const std::string filter =
      screenshot ? std::string("scale=320:200:flags=neighbor,") + CROP : std::string(CROP);
  run_command({"ffmpeg", "-loglevel", "error", "-y", "-i", input, "-vf", filter, "-f", "rawvideo",
               "-pix_fmt", "rgb24", out},
              {});
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Pixels that differ by more than a rounding would.
size_t differing(const char* a, const char* b) {
  size_t n = 0;
  for (size_t i = 0; i < CROP_BYTES; i += 3) {
    for (size_t k = 0; k < 3; ++k) {
      if (std::abs(int(uint8_t(a[i + k])) - int(uint8_t(b[i + k]))) > 24) {
        ++n;
        break;
      }
    }
  }
  return n;
}

struct Match {
  long frame = -1;
  size_t difference = std::numeric_limits<size_t>::max();
};

// The first frame of the recording that looks most like `picture`.
Match best_frame(const std::string& frames, const std::string& picture) {
  Match best;
  if (picture.size() != CROP_BYTES) return best;
  for (size_t at = 0; at + CROP_BYTES <= frames.size(); at += CROP_BYTES) {
    size_t d = differing(frames.data() + at, picture.data());
    if (d < best.difference) best = {long(at / CROP_BYTES), d};
  }
  return best;
}

bool dark(const std::string& picture) {
  for (char c : picture) {
    if (uint8_t(c) > 40) return false;
  }
  return true;
}

struct StopCase {
  const char* name;
  int signal;
  bool pauses;  // the machine pauses (the title says so) before the process stops
};

class StopAndGoOn : public ::testing::TestWithParam<StopCase> {};

constexpr int STOPPED_SECONDS = 5;

TEST_P(StopAndGoOn, TheShowGoesOnFromThePictureItStoppedAt) {
  const StopCase& c = GetParam();
  ASSERT_FALSE(program_path().empty()) << "CORVANDEL_BIN is not set";
  RecordScratch scratch;
  const fs::path folder(scratch.path());
  {
    std::ofstream playlist(folder / "pan.txt");
    playlist << "1\n";  // the night pan: the wall moves at every drawn frame
  }
  // The pan's first 40 s, each picture as the show draws it at its Tick.
  RunResult reference = run_command(
      program_argv({"/REC", "ref.avi", "/FAST", "/TIME", "40", "/FADE", "0", "/PLAY", "pan.txt"}),
      {.folder = scratch.path()});
  ASSERT_EQ(reference.exit_status, 0) << reference.err;
  crop_rgb(scratch.file("ref.avi"), false, scratch.file("ref.rgb"));
  const std::string frames = read_file(scratch.file("ref.rgb"));
  ASSERT_EQ(frames.size(), 40 * 70 * CROP_BYTES);

  PrivateDisplay display;
  ASSERT_FALSE(display.name().empty());
  Running show = run_start(
      program_argv({"/PLAY", "pan.txt"}),
      {.folder = scratch.path(), .display = display.name(), .timeout_seconds = 180, .job = true});
  ASSERT_TRUE(show.started());
  const std::string window = display.window();
  ASSERT_FALSE(window.empty());
  // The first screenshot that shows the wall (the pan starts from black).
  std::string before;
  for (int tries = 0; tries < 60 && (before.empty() || dark(before)); ++tries) {
    const fs::path shot = take_screenshot(display, window, folder);
    ASSERT_FALSE(shot.empty());
    crop_rgb(shot.string(), true, scratch.file("before.rgb"));
    before = read_file(scratch.file("before.rgb"));
  }
  ASSERT_FALSE(dark(before)) << "the wall never showed";
  // Past the pan's fade from black, whose pictures look alike.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  const fs::path before_shot = take_screenshot(display, window, folder);
  ASSERT_FALSE(before_shot.empty());
  crop_rgb(before_shot.string(), true, scratch.file("before.rgb"));
  before = read_file(scratch.file("before.rgb"));

  ASSERT_EQ(kill(show.pid, c.signal), 0);
  ASSERT_TRUE(wait_until([&] { return process_state(show.pid) == 'T'; }, 10))
      << "the process did not stop";
  if (c.pauses) {
    // Stopped, the window says what the machine did before: it paused.
    EXPECT_NE(window_title(display, window).find("(paused)"), std::string::npos);
  }
  std::this_thread::sleep_for(std::chrono::seconds(STOPPED_SECONDS));
  EXPECT_EQ(process_state(show.pid), 'T') << "stopped until continued";
  ASSERT_EQ(kill(show.pid, SIGCONT), 0);
  const fs::path after_shot = take_screenshot(display, window, folder);
  ASSERT_FALSE(after_shot.empty());
  crop_rgb(after_shot.string(), true, scratch.file("after.rgb"));
  const std::string after = read_file(scratch.file("after.rgb"));
  EXPECT_EQ(window_title(display, window).find("(paused)"), std::string::npos)
      << "the show goes on by itself";
  ASSERT_TRUE(display.press_escape());
  RunResult end = run_finish(show);
  EXPECT_EQ(end.exit_status, 0) << end.how << end.err;
  EXPECT_EQ(end.out.rfind("Trous de son (sous-alimentations) : ", 0), 0u) << end.out;

  // Each screenshot is a picture of the recording, the rain aside (its drops are drawn with a
  // random generator that moves on with each frame drawn, and playback draws fewer frames).
  const Match a = best_frame(frames, before);
  const Match b = best_frame(frames, after);
  const size_t rain = CROP_BYTES / 3 / 10;
  ASSERT_LE(a.difference, rain) << "no frame of the pan shows the first screenshot";
  ASSERT_LE(b.difference, rain) << "no frame of the pan shows the second screenshot";
  // Between the two pictures the show moved on by the time it ran, not by the time stopped.
  const long moved = b.frame - a.frame;
  EXPECT_GT(moved, 0) << a.frame << " then " << b.frame;
  EXPECT_LT(moved, 70 * 5 / 2) << a.frame << " then " << b.frame << ": the " << STOPPED_SECONDS
                               << " s stopped were counted";
}

const StopCase STOPS[] = {
    {"ctrl_z_and_fg", SIGTSTP, true},
    {"sigstop_and_sigcont", SIGSTOP, false},
};
INSTANTIATE_TEST_SUITE_P(Window, StopAndGoOn, ::testing::ValuesIn(STOPS),
                         [](const ::testing::TestParamInfo<StopCase>& row) {
                           return std::string(row.param.name);
                         });

// An X server of the test's own, which the test can kill.
class KillableDisplay {
 public:
  KillableDisplay() {
    int ready[2];
    if (pipe2(ready, O_CLOEXEC) != 0) return;
    std::fflush(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      int fd = dup(ready[1]);  // without close-on-exec: Xvfb writes its display number to it
      int devnull = open("/dev/null", O_WRONLY);
      dup2(devnull, 1);
      dup2(devnull, 2);
      std::string fd_text = std::to_string(fd);
      execlp("Xvfb", "Xvfb", "-displayfd", fd_text.c_str(), "-screen", "0", "1024x768x24",
             "-nolisten", "tcp", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(ready[1]);
    std::string number;
    char c;
    while (read(ready[0], &c, 1) == 1 && c != '\n') number += c;
    close(ready[0]);
    if (!number.empty()) name_ = ":" + number;
  }
  ~KillableDisplay() { kill_server(); }
  const std::string& name() const { return name_; }
  std::string window() const {
    std::string id =
        run_command({"timeout", "60", "xdotool", "search", "--sync", "--name", "CORVANDEL"},
                    {.display = name_})
            .out;
    return id.substr(0, id.find('\n'));
  }
  void kill_server() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  std::string name_;
};

// The lines of `text` that say the display went away, and the others but the sound notice.
int count_lines(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(DisplayGone, PlaybackEndsAtOnceWithOneLineItsReportAndStatus1) {
  ASSERT_FALSE(program_path().empty()) << "CORVANDEL_BIN is not set";
  RecordScratch scratch;
  KillableDisplay display;
  ASSERT_FALSE(display.name().empty());
  Running show =
      run_start(program_argv({}),
                {.folder = scratch.path(), .display = display.name(), .timeout_seconds = 60});
  ASSERT_FALSE(display.window().empty());
  std::this_thread::sleep_for(std::chrono::seconds(2));
  const auto killed = std::chrono::steady_clock::now();
  display.kill_server();
  RunResult end = run_finish(show);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - killed).count();
  EXPECT_EQ(end.how, "") << "no abort, no core: " << end.err;
  EXPECT_EQ(end.exit_status, 1) << end.err;
  EXPECT_LT(seconds, 5.0) << "ends promptly";
  EXPECT_EQ(count_lines(end.err, "corvandel: the display went away"), 1) << end.err;
  EXPECT_EQ(end.out.rfind("Trous de son (sous-alimentations) : ", 0), 0u) << end.out;
}

// The window destroyed by another client while the show plays: the show ends as when the
// display goes away (one line, the report, status 1), with no abort from Xlib's error handler
// and no thread left running at exit. A recording in the window is a row of the failure matrix.
TEST(DisplayGone, PlaybackWindowDestroyedByAnotherClientEndsWithItsReport) {
  ASSERT_FALSE(program_path().empty()) << "CORVANDEL_BIN is not set";
  RecordScratch scratch;
  PrivateDisplay display;
  ASSERT_FALSE(display.name().empty());
  Running show =
      run_start(program_argv({}),
                {.folder = scratch.path(), .display = display.name(), .timeout_seconds = 60});
  const std::string window = display.window();
  ASSERT_FALSE(window.empty());
  std::this_thread::sleep_for(std::chrono::seconds(2));  // pictures are being drawn
  display.run({"xdotool", "windowclose", window});
  RunResult end = run_finish(show);
  EXPECT_EQ(end.how, "") << "no abort, no core: " << end.err;
  EXPECT_EQ(end.exit_status, 1) << end.err;
  EXPECT_EQ(count_lines(end.err, "corvandel: the window went away"), 1) << end.err;
  EXPECT_EQ(count_lines(end.err, "X Error"), 0) << end.err;
  EXPECT_EQ(count_lines(end.err, "terminate called"), 0) << end.err;
  EXPECT_EQ(end.out.rfind("Trous de son (sous-alimentations) : ", 0), 0u) << end.out;
}

TEST(DisplayGone, ARecordingInTheWindowIsClosedComplete) {
  ASSERT_FALSE(program_path().empty()) << "CORVANDEL_BIN is not set";
  RecordScratch scratch;
  KillableDisplay display;
  ASSERT_FALSE(display.name().empty());
  Running show =
      run_start(program_argv({"/REC", "w.avi"}),
                {.folder = scratch.path(), .display = display.name(), .timeout_seconds = 60});
  ASSERT_FALSE(display.window().empty());
  ASSERT_TRUE(wait_for_growth(scratch.path(), "w.avi", 100000, show, 60));
  display.kill_server();
  RunResult end = run_finish(show);
  EXPECT_EQ(end.how, "") << end.err;
  EXPECT_EQ(end.exit_status, 1) << end.err;
  EXPECT_EQ(count_lines(end.err, "corvandel: the display went away"), 1) << end.err;
  EXPECT_NE(end.out.find("Enregistrement w.avi : termine"), std::string::npos) << end.out;
  // Every frame reported is in the file, which ffmpeg decodes to its end without a word.
  RunResult decode = run_command(
      {"ffmpeg", "-loglevel", "error", "-i", scratch.file("w.avi"), "-f", "null", "-"}, {});
  EXPECT_EQ(decode.exit_status, 0);
  EXPECT_EQ(decode.err, "");
}
}  // namespace
