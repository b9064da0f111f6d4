// The recordings beyond the AVI, made by the program itself and read back by ffprobe and
// ffmpeg: the sound-only files against the AVI's sound track (WAV and FLAC bit for bit, Ogg
// Opus by correlation), the chapters of every format (one per playlist entry played, repeats
// and /TIME loops included), the export module loaded only for the names that need it, and the
// MP4 and WebM files cut off by SIGKILL or by a full disk keeping what they wrote.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "record/video_export.h"
#include "support/program_runner.h"
#include "support/record_support.h"

namespace {
#define REQUIRE_PROGRAM_AND_FFMPEG()                                                          \
  if (program_path().empty()) GTEST_SKIP() << "CORVANDEL_BIN is not set (run through ctest)"; \
  if (!record_have_tool("ffmpeg") || !record_have_tool("ffprobe")) GTEST_SKIP() << "no ffmpeg"

#define REQUIRE_EXPORT()        \
  REQUIRE_PROGRAM_AND_FFMPEG(); \
  if (video_export_missing()) GTEST_SKIP() << video_export_missing()

struct ProbedChapter {
  double start;  // seconds
  std::string title;
};

// The chapters as ffprobe lists them.
std::vector<ProbedChapter> chapters(const std::string& folder, const std::string& file) {
  RunResult run =
      run_command({"ffprobe", "-v", "error", "-show_chapters", "-of", "compact=p=0:nk=1:s=|",
                   "-show_entries", "chapter=start_time:chapter_tags=title", file},
                  {.folder = folder});
  EXPECT_EQ(run.exit_status, 0) << run.err;
  std::vector<ProbedChapter> found;
  std::istringstream lines(run.out);
  std::string line;
  while (std::getline(lines, line)) {
    size_t bar = line.find('|');
    if (bar == std::string::npos) continue;
    found.push_back({std::atof(line.substr(0, bar).c_str()), line.substr(bar + 1)});
  }
  return found;
}

// The data chunk of a WAV file (the samples as stored).
std::string wav_data(const std::string& path) {
  std::vector<uint8_t> bytes = record_read_file(path);
  size_t at = 12;
  while (at + 8 <= bytes.size()) {
    std::string id = record_fourcc(bytes, at);
    uint32_t size = record_u32(bytes, at + 4);
    if (id == "data") {
      return std::string(reinterpret_cast<const char*>(bytes.data() + at + 8),
                         std::min<size_t>(size, bytes.size() - at - 8));
    }
    at += 8 + size + (size & 1);
  }
  return "";
}

// The opening and the stained-glass window, 13 s with a one-second closing fade, to the AVI and
// to each sound format: the same report, the same samples.
TEST(SoundFiles, CarryTheAvisSoundTrack) {
  REQUIRE_PROGRAM_AND_FFMPEG();
  RecordScratch scratch;
  std::ofstream(scratch.file("show.txt")) << "0\n6\n";
  const std::vector<std::string> options = {"/FAST", "/TIME", "13",      "/FADE",
                                            "1",     "/PLAY", "show.txt"};
  auto record = [&](const std::string& file) {
    std::vector<std::string> argv = {program_path(), "/REC", file};
    argv.insert(argv.end(), options.begin(), options.end());
    return run_command(argv, {.folder = scratch.path(), .sdl_dummy = true});
  };
  ASSERT_EQ(record("t.avi").exit_status, 0);
  const std::string track = record_avi_sound(scratch.file("t.avi"));
  ASSERT_EQ(track.size(), 910u * 315u * 2u);

  RunResult wav = record("t.wav");  // the program's own writer: no FFmpeg needed
  EXPECT_EQ(wav.exit_status, 0) << wav.err;
  EXPECT_EQ(wav.err, "");
  EXPECT_EQ(wav.out,
            "Trous de son (sous-alimentations) : 0\nEnregistrement t.wav : termine\n"
            "910 images, 13,00 s\n");
  EXPECT_TRUE(wav_data(scratch.file("t.wav")) == track) << "the WAV's samples differ";
  EXPECT_TRUE(record_decoded_sound(scratch.path(), "t.wav") == track)
      << "ffmpeg reads other samples";

  if (video_export_missing()) GTEST_SKIP() << video_export_missing();
  for (const char* file : {"t.flac", "t.opus"}) {
    SCOPED_TRACE(file);
    RunResult run = record(file);
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, std::string("Trous de son (sous-alimentations) : 0\nEnregistrement ") +
                           file + " : termine\n910 images, 13,00 s\n");
    RunResult probed =
        run_command({"ffprobe", "-v", "error", "-show_entries",
                     "stream=codec_name,sample_rate,channels", "-of", "csv=p=0", file},
                    {.folder = scratch.path(), .sdl_dummy = true});
    EXPECT_EQ(probed.out, std::string(file) == "t.flac" ? "flac,22050,1\n" : "opus,48000,1\n");
  }
  EXPECT_TRUE(record_decoded_sound(scratch.path(), "t.flac") == track)
      << "FLAC is not lossless here";

  // Opus: the same sound in time, through a lossy codec and two resamplings.
  std::vector<int16_t> original = record_samples(track);
  std::vector<int16_t> opus = record_samples(record_decoded_sound(scratch.path(), "t.opus"));
  EXPECT_NEAR(double(opus.size()), double(original.size()), 2048.0);
  RecordBestLag best = record_best_lag(original, opus, 64);
  EXPECT_GT(best.correlation, 0.95);
  EXPECT_LE(std::abs(best.lag), 2);
  EXPECT_LT(record_correlation(original, opus, 300), 0.5) << "a shifted track would also pass";
}

// One chapter per playlist entry played, named by its scene: a repeated entry is a chapter of
// its own, and a /TIME longer than the playlist plays it again from its first entry. An entry
// lasts its scene's Ticks (scene 3: 2170, scene 9: 1190), every entry after the first one more,
// the Tick that starts it: 90 s play 3, 3, 9 and 3 again.
TEST(Chapters, OnePerEntryPlayedInEverySoundFormat) {
  REQUIRE_PROGRAM_AND_FFMPEG();
  RecordScratch scratch;
  std::ofstream(scratch.file("list.txt")) << "3\n3\n9\n";
  const std::vector<ProbedChapter> expected = {
      {0.0, "3 – close-up and shouts"},
      {2170 / 70.0, "3 – close-up and shouts"},
      {4341 / 70.0, "9 – credits"},
      {5532 / 70.0, "3 – close-up and shouts"},
  };
  std::vector<std::string> files = {"c.wav"};
  if (!video_export_missing()) files.insert(files.end(), {"c.flac", "c.opus"});
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    RunResult run =
        run_command({program_path(), "/REC", file, "/FAST", "/TIME", "90", "/PLAY", "list.txt"},
                    {.folder = scratch.path(), .sdl_dummy = true});
    ASSERT_EQ(run.exit_status, 0) << run.err;
    std::vector<ProbedChapter> found = chapters(scratch.path(), file);
    ASSERT_EQ(found.size(), expected.size());
    for (size_t i = 0; i < found.size(); ++i) {
      EXPECT_NEAR(found[i].start, expected[i].start, 0.001) << i;
      EXPECT_EQ(found[i].title, expected[i].title) << i;
    }
  }
}

// The same in the picture formats, on a shorter show: the credits twice, then again from the
// start of the playlist (at Ticks 0, 1190 and 2381).
TEST(Chapters, OnePerEntryPlayedInMp4AndWebm) {
  REQUIRE_EXPORT();
  RecordScratch scratch;
  std::ofstream(scratch.file("list.txt")) << "9\n9\n";
  for (const char* file : {"c.mp4", "c.webm"}) {
    SCOPED_TRACE(file);
    RunResult run =
        run_command({program_path(), "/REC", file, "/FAST", "/TIME", "35", "/PLAY", "list.txt"},
                    {.folder = scratch.path(), .sdl_dummy = true});
    ASSERT_EQ(run.exit_status, 0) << run.err;
    std::vector<ProbedChapter> found = chapters(scratch.path(), file);
    ASSERT_EQ(found.size(), 3u);
    for (size_t i = 0; i < found.size(); ++i) {
      EXPECT_NEAR(found[i].start, double(i == 0 ? 0 : 1190 + (i - 1) * 1191) / 70.0, 0.001) << i;
      EXPECT_EQ(found[i].title, "9 – credits") << i;
    }
  }
}

// The libraries a running program has mapped, from its /proc maps.
std::string mapped_files(int pid) {
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  std::stringstream text;
  text << maps.rdbuf();
  return text.str();
}

// Waits until `path` holds more than `bytes`, for at most `seconds`.
bool wait_for_size(const std::string& path, off_t bytes, int seconds) {
  for (int i = 0; i < seconds * 20; ++i) {
    struct stat st {};
    if (stat(path.c_str(), &st) == 0 && st.st_size > bytes) return true;
    usleep(50000);
  }
  return false;
}

// Playback and AVI or WAV recordings never map FFmpeg's libraries: the program loads its export
// module, which brings them, for an MP4 name.
TEST(ExportModule, LoadedOnlyForTheFormatsThatNeedIt) {
  if (program_path().empty()) GTEST_SKIP() << "CORVANDEL_BIN is not set (run through ctest)";
  RecordScratch scratch;
  struct Case {
    const char* file;
    bool loads;
  };
  std::vector<Case> cases = {{"m.avi", false}, {"m.wav", false}};
  if (!video_export_missing()) cases.push_back({"m.mp4", true});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // Paced to real time: the program is still running when its maps are read.
    Running child = run_start({program_path(), "/REC", c.file, "/TIME", "20"},
                              {.folder = scratch.path(), .sdl_dummy = true});
    ASSERT_GT(child.pid, 0);
    EXPECT_TRUE(wait_for_size(scratch.file(c.file), 0, 60));
    usleep(300000);
    std::string maps = mapped_files(child.pid);
    kill(child.pid, SIGINT);
    run_finish(child);
    EXPECT_NE(maps.find("libSDL2"), std::string::npos) << "the maps were not read";
    EXPECT_EQ(maps.find("libavcodec") != std::string::npos, c.loads);
    EXPECT_EQ(maps.find("libavformat") != std::string::npos, c.loads);
    EXPECT_EQ(maps.find("corvandel-export") != std::string::npos, c.loads);
  }
}

// A program without its export module (a copy of it alone in a folder): an exported name is
// refused with one line naming the module, as a build without FFmpeg refuses it.
TEST(ExportModule, AMissingModuleIsToldAndRefused) {
  if (program_path().empty()) GTEST_SKIP() << "CORVANDEL_BIN is not set (run through ctest)";
  RecordScratch scratch;
  const std::string copy = scratch.file("corvandel");
  {
    std::ifstream from(program_path(), std::ios::binary);
    std::ofstream to(copy, std::ios::binary);
    to << from.rdbuf();
  }
  ASSERT_EQ(chmod(copy.c_str(), 0755), 0);
  RunResult run = run_command({copy, "/REC", "x.mp4", "/FAST", "/TIME", "1"},
                              {.folder = scratch.path(), .sdl_dummy = true});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_NE(run.out.find("Enregistrement x.mp4 : impossible de creer le fichier\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.err.find("corvandel-export.so"), std::string::npos) << run.err;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  struct stat st {};
  EXPECT_NE(stat(scratch.file("x.mp4").c_str(), &st), 0) << "no file is left behind";
  // The AVI and the WAV need no module.
  EXPECT_EQ(run_command({copy, "/REC", "x.wav", "/FAST", "/TIME", "1"},
                        {.folder = scratch.path(), .sdl_dummy = true})
                .exit_status,
            0);
}

// A program whose standard error is a terminal (so that it shows its progress line), standard
// output discarded, with an optional limit on the size of the files it writes.
struct ProgressChild {
  pid_t pid = -1;
  int terminal = -1;
};

ProgressChild spawn_with_progress(const std::vector<std::string>& argv, const std::string& cwd,
                                  rlim_t file_limit) {
  ProgressChild child;
  int slave = -1;
  if (openpty(&child.terminal, &slave, nullptr, nullptr, nullptr) != 0) return child;
  child.pid = fork();
  if (child.pid == 0) {
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(slave, 2);
    close(child.terminal);
    if (chdir(cwd.c_str()) != 0) _exit(127);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    if (file_limit != RLIM_INFINITY) {
      rlimit limit{file_limit, file_limit};
      setrlimit(RLIMIT_FSIZE, &limit);
      signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails as on a full disk
    }
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  close(slave);
  return child;
}

// Reads the progress line until it shows at least `frames` frames (or the program ends);
// returns the last count shown.
unsigned long progress_until(int terminal, unsigned long frames) {
  std::string text;
  unsigned long shown = 0;
  char buffer[512];
  while (shown < frames) {
    ssize_t n = read(terminal, buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, size_t(n));
    size_t at = text.rfind("Enregistrement : ");
    if (at != std::string::npos) {
      shown = std::max(shown, std::strtoul(text.c_str() + at + 17, nullptr, 10));
      text.erase(0, at + 17);
    }
  }
  return shown;
}

// The last video timestamp ffprobe reads from a file, in seconds (-1 if none).
double last_video_time(const std::string& folder, const std::string& file) {
  RunResult run = run_command({"ffprobe", "-v", "error", "-select_streams", "v", "-show_entries",
                               "packet=pts_time", "-of", "csv=p=0", file},
                              {.folder = folder});
  double last = -1;
  std::istringstream lines(run.out);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty() && line != "N/A") last = std::max(last, std::atof(line.c_str()));
  }
  return last;
}

class CutOff : public ::testing::TestWithParam<const char*> {};

// SIGKILL half-way through the show: no trailer, no index at the end, yet the file plays up to
// within a few seconds of the frames recorded when the program died.
TEST_P(CutOff, AKillKeepsWhatWasWritten) {
  REQUIRE_EXPORT();
  const std::string file = GetParam();
  RecordScratch scratch;
  ProgressChild child =
      spawn_with_progress({program_path(), "/REC", file, "/FAST"}, scratch.path(), RLIM_INFINITY);
  ASSERT_GT(child.pid, 0);
  unsigned long recorded = progress_until(child.terminal, 20 * 70);
  kill(child.pid, SIGKILL);
  int status = 0;
  waitpid(child.pid, &status, 0);
  close(child.terminal);
  ASSERT_GE(recorded, 20u * 70u) << "the program ended before 20 s of show";
  double last = last_video_time(scratch.path(), file);
  EXPECT_GE(last, double(recorded) / 70 - 4.0) << recorded << " frames recorded";
  RunResult decode = run_command({"ffmpeg", "-v", "fatal", "-i", file, "-f", "null", "-"},
                                 {.folder = scratch.path(), .sdl_dummy = true});
  EXPECT_EQ(decode.exit_status, 0) << decode.err;
}

// A disk that fills during the recording (here a limit on the file's size): the recording
// stops with its write error, and the file plays up to within a few seconds of the frames the
// report counts.
TEST_P(CutOff, AFullDiskKeepsWhatWasWritten) {
  REQUIRE_EXPORT();
  const std::string file = GetParam();
  RecordScratch scratch;
  ProgressChild child = spawn_with_progress({program_path(), "/REC", file, "/FAST", "/TIME", "120"},
                                            scratch.path(), 3 << 20);
  ASSERT_GT(child.pid, 0);
  unsigned long recorded = progress_until(child.terminal, ~0ul);
  int status = 0;
  waitpid(child.pid, &status, 0);
  close(child.terminal);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1) << "the disk filled: a write error";
  struct stat st {};
  ASSERT_EQ(stat(scratch.file(file).c_str(), &st), 0);
  EXPECT_LE(st.st_size, 3 << 20);
  EXPECT_GT(recorded, 5u * 70u);
  double last = last_video_time(scratch.path(), file);
  EXPECT_GE(last, double(recorded) / 70 - 4.0) << recorded << " frames recorded";
}

// SIGTERM while a WebM recording that starts an hour into the looping show runs forward to its
// start (its name is claimed, an empty file, and no picture has reached the encoder yet: the
// writer starts at the first frame): the recording still ends at once, reported, with the
// signal's status, and leaves no file. An encoder that waits for the end of a stream it was
// given no picture of would keep it running until its time limit.
TEST(Export, EndedBeforeItsFirstPictureItEndsAtOnce) {
  REQUIRE_EXPORT();
  const std::string file = "k.webm";
  RecordScratch scratch;
  Running child = run_start(program_argv({"/REC", file, "/START", "60:00", "/TIME", "10"}),
                            {.folder = scratch.path(), .sdl_dummy = true, .timeout_seconds = 60});
  ASSERT_TRUE(child.started());
  struct stat claimed {};
  ASSERT_TRUE(wait_until([&] { return stat(scratch.file(file).c_str(), &claimed) == 0; }, 60))
      << "the name was not claimed";
  EXPECT_EQ(claimed.st_size, 0) << "a frame was written before the run forward ended";
  EXPECT_TRUE(run_signal(child, SIGTERM));
  RunResult run = run_finish(child);
  EXPECT_EQ(run.how, "") << "it did not end by itself";
  EXPECT_EQ(run.exit_status, 128 + SIGTERM) << run.err;
  EXPECT_NE(run.out.find("Enregistrement " + file + " : termine\n0 images"), std::string::npos)
      << run.out;
  EXPECT_NE(stat(scratch.file(file).c_str(), &claimed), 0) << "an empty file was left";
}

std::string cut_off_label(const ::testing::TestParamInfo<const char*>& param) {
  return std::string(std::strchr(param.param, '.') + 1);
}

INSTANTIATE_TEST_SUITE_P(Formats, CutOff, ::testing::Values("k.mp4", "k.webm"), cut_off_label);
}  // namespace
