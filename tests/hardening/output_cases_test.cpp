// The outputs a recording may be given that are not a plain new file, as the built program
// meets them: a FIFO for a file that is finished by seeking back into it, a file-size limit on
// the WAV, a second recording of a name being written, a stop before the first frame, a /START
// far past any show, a report or an answer that cannot be written. Each row checks the status,
// the one line on standard error, the report and what is left under the name. A child that hangs
// is killed by its time limit and fails the row.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "app/options.h"
#include "record/recorder.h"
#include "support/program_runner.h"
#include "support/record_support.h"

namespace {
const std::string U0 = "Trous de son (sous-alimentations) : 0\n";

enum class Fixture { None, Fifo, OldFile, LinkToOldFile, DanglingLink };
enum class Left { Nothing, Fifo, OldFile, Wav, AviThroughTheLink };

struct OutputCase {
  const char* name;
  Fixture fixture;  // what lies under the recording's name before the run
  const char* file;
  std::vector<std::string> options;  // the file name is added after /REC
  // RLIMIT_FSIZE. The program ignores SIGXFSZ itself, so that a write past the limit fails
  // with EFBIG as on a full disk (the runner leaves the signal at its default action).
  size_t file_limit;
  int status;
  const char* err;     // a regular expression for the whole standard error
  const char* report;  // a regular expression for the whole standard output
  Left left;
};

const char* const OLD_TEXT = "a file that was there before\n";

std::string file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool is_fifo(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

bool exists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

// Another process holds the advisory lock a recording takes on its file.
bool locked_by_another(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool locked = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  close(fd);
  return locked;
}

#define CANNOT_CREATE(f) "Enregistrement " f " : impossible de creer le fichier\n0 images, 0,00 s\n"
#define ILLEGAL_SEEK(f)                                                                 \
  "corvandel: cannot create " f                                                         \
  ": Illegal seek \\(a pipe or a terminal: this file is finished by seeking back into " \
  "it\\)\n"

// clang-format off
const OutputCase CASES[] = {
    // Formats that are finished by seeking back: refused before anything runs, the FIFO not
    // opened (with no reader, opening it would wait for ever).
    {"avi_to_a_fifo", Fixture::Fifo, "p.avi", {"/FAST", "/TIME", "1"}, 0, 1,
     ILLEGAL_SEEK("p.avi"), "Trous de son \\(sous-alimentations\\) : 0\n" CANNOT_CREATE("p.avi"),
     Left::Fifo},
    {"wav_to_a_fifo", Fixture::Fifo, "p.wav", {"/FAST", "/TIME", "1"}, 0, 1,
     ILLEGAL_SEEK("p.wav"), "Trous de son \\(sous-alimentations\\) : 0\n" CANNOT_CREATE("p.wav"),
     Left::Fifo},
    {"mp4_to_a_fifo", Fixture::Fifo, "p.mp4", {"/FAST", "/TIME", "1"}, 0, 1,
     ILLEGAL_SEEK("p.mp4"), "Trous de son \\(sous-alimentations\\) : 0\n" CANNOT_CREATE("p.mp4"),
     Left::Fifo},
    {"flac_to_a_fifo", Fixture::Fifo, "p.flac", {"/FAST", "/TIME", "1"}, 0, 1,
     ILLEGAL_SEEK("p.flac"), "Trous de son \\(sous-alimentations\\) : 0\n" CANNOT_CREATE("p.flac"),
     Left::Fifo},
    // The WAV past a file-size limit: a write error, the file left as written and readable.
    {"wav_past_a_file_size_limit", Fixture::None, "w.wav", {"/FAST", "/TIME", "10"}, 100000, 1,
     "corvandel: writing w.wav failed: File too large; the file is left as written\n",
     "Trous de son \\(sous-alimentations\\) : 0\nEnregistrement w.wav : erreur d'ecriture "
     "\\(disque plein \\?\\)\n[0-9]+ images, [0-9]+,[0-9]{2} s\n",
     Left::Wav},
    // A symbolic link is followed: its target gets the finished file, the link stays (also
    // when the target does not exist yet).
    {"avi_through_a_link", Fixture::LinkToOldFile, "l.avi", {"/FAST", "/TIME", "1"}, 0, 0, "",
     "Trous de son \\(sous-alimentations\\) : 0\nEnregistrement l.avi : termine\n70 images, 1,00 s\n",
     Left::AviThroughTheLink},
    {"avi_through_a_dangling_link", Fixture::DanglingLink, "l.avi", {"/FAST", "/TIME", "1"}, 0, 0,
     "",
     "Trous de son \\(sous-alimentations\\) : 0\nEnregistrement l.avi : termine\n70 images, 1,00 s\n",
     Left::AviThroughTheLink},
};
// clang-format on

class OutputCases : public ::testing::TestWithParam<OutputCase> {};

TEST_P(OutputCases, StatusLineReportAndFile) {
  const OutputCase& c = GetParam();
  ASSERT_FALSE(program_path().empty()) << "CORVANDEL_BIN is not set";
  RecordScratch scratch;
  const std::string path = scratch.file(c.file);
  if (c.fixture == Fixture::Fifo) ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
  if (c.fixture == Fixture::OldFile) std::ofstream(path) << OLD_TEXT;
  if (c.fixture == Fixture::LinkToOldFile) std::ofstream(scratch.file("target.avi")) << OLD_TEXT;
  if (c.fixture == Fixture::LinkToOldFile || c.fixture == Fixture::DanglingLink) {
    ASSERT_EQ(symlink("target.avi", path.c_str()), 0);
  }
  std::vector<std::string> args = {"/REC", c.file};
  args.insert(args.end(), c.options.begin(), c.options.end());
  RunResult r =
      run_command(program_argv(args),
                  {.folder = scratch.path(), .file_limit = c.file_limit, .timeout_seconds = 60});
  EXPECT_EQ(r.exit_status, c.status) << r.how << r.err;
  EXPECT_TRUE(std::regex_match(r.err, std::regex(c.err))) << r.err;
  EXPECT_TRUE(std::regex_match(r.out, std::regex(c.report))) << r.out;
  switch (c.left) {
    case Left::Nothing: EXPECT_FALSE(exists(path)); break;
    case Left::Fifo: EXPECT_TRUE(is_fifo(path)); break;
    case Left::OldFile: EXPECT_EQ(file_text(path), OLD_TEXT); break;
    case Left::AviThroughTheLink: {
      struct stat st {};
      ASSERT_EQ(lstat(path.c_str(), &st), 0);
      EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link was replaced";
      if (record_have_tool("ffprobe")) {
        RunResult probe =
            run_command({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v",
                         "-show_entries", "stream=nb_read_frames", "-of", "csv=p=0", "target.avi"},
                        {.folder = scratch.path()});
        EXPECT_EQ(probe.err, "");
        EXPECT_EQ(probe.out, "70\n") << "the target holds the finished recording";
      }
      break;
    }
    case Left::Wav: {
      // Within the limit; ffprobe reads it without a word; the samples its header counts are
      // the whole Ticks the report counts (the header is brought up to date every second, so
      // it may count fewer, never more).
      const std::string bytes = file_text(path);
      EXPECT_LE(bytes.size(), c.file_limit);
      ASSERT_GE(bytes.size(), 44u);
      const uint32_t data = uint32_t(uint8_t(bytes[40])) | uint32_t(uint8_t(bytes[41])) << 8 |
                            uint32_t(uint8_t(bytes[42])) << 16 | uint32_t(uint8_t(bytes[43])) << 24;
      std::smatch m;
      ASSERT_TRUE(std::regex_search(r.out, m, std::regex("([0-9]+) images")));
      const uint64_t reported = std::stoull(m[1].str());
      EXPECT_GT(reported, 0u);
      EXPECT_LE(data, reported * 630);
      EXPECT_LE(44 + reported * 630, bytes.size()) << "the report counts frames not in the file";
      if (record_have_tool("ffprobe")) {
        RunResult probe = run_command({"ffprobe", "-v", "error", "-show_entries",
                                       "stream=codec_name", "-of", "csv=p=0", c.file},
                                      {.folder = scratch.path()});
        EXPECT_EQ(probe.exit_status, 0);
        EXPECT_EQ(probe.err, "");
        EXPECT_EQ(probe.out, "pcm_s16le\n");
      }
      break;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Outputs, OutputCases, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<OutputCase>& row) {
                           return std::string(row.param.name);
                         });

// The formats whose close reads the recording back and copies it into its final form (MP4, FLAC,
// Opus): that read never meets anything but the regular file the recording wrote, a link gets
// its target finished, the copy's name fits beside any name that fits, and nothing but the
// named file (or the link's target) is left in the folder.
enum class ExportFixture { None, LinkToOldFile, LinkToDevNull, StaleCopy, HeldCopy, Fifo };
enum class ExportLeft {
  Recording,
  RecordingAndTheHeldCopy,
  TargetThroughTheLink,
  DevNullLink,
  Fifo
};

struct ExportCase {
  const char* name;
  ExportFixture fixture;
  std::string file;
  int status;
  const char* err;
  const char* report;
  const char* streams;  // ffprobe's codec names of what is left, one a line
  ExportLeft left;
};

std::string ends(char c, size_t bytes, const char* suffix) {
  return std::string(bytes - std::strlen(suffix), c) + suffix;
}

#define DONE(f) \
  "Trous de son \\(sous-alimentations\\) : 0\nEnregistrement " f " : termine\n70 images, 1,00 s\n"

// The picture, the sound and the QuickTime chapter track (a text track ffprobe calls bin_data).
#define MP4_STREAMS "h264\naac\nbin_data\n"

const ExportCase EXPORT_CASES[] = {
    {"mp4_through_a_link", ExportFixture::LinkToOldFile, "l.mp4", 0, "", DONE("l\\.mp4"),
     MP4_STREAMS, ExportLeft::TargetThroughTheLink},
    {"flac_through_a_link", ExportFixture::LinkToOldFile, "l.flac", 0, "", DONE("l\\.flac"),
     "flac\n", ExportLeft::TargetThroughTheLink},
    {"opus_through_a_link", ExportFixture::LinkToOldFile, "l.opus", 0, "", DONE("l\\.opus"),
     "opus\n", ExportLeft::TargetThroughTheLink},
    {"mp4_named_in_255_bytes", ExportFixture::None, ends('a', 255, ".mp4"), 0, "", DONE("a+\\.mp4"),
     MP4_STREAMS, ExportLeft::Recording},
    {"flac_named_in_249_bytes", ExportFixture::None, ends('b', 249, ".flac"), 0, "",
     DONE("b+\\.flac"), "flac\n", ExportLeft::Recording},
    {"opus_named_in_255_utf8_bytes", ExportFixture::None,
     std::string(124, 'o') + "\xc3\xa9" + std::string(124, 'o') + ".opus", 0, "",
     DONE("o+\xc3\xa9o+\\.opus"), "opus\n", ExportLeft::Recording},
    // A copy left by a kill while finishing: the next recording of the name removes it.
    {"mp4_over_a_stale_copy", ExportFixture::StaleCopy, "s.mp4", 0, "", DONE("s\\.mp4"),
     MP4_STREAMS, ExportLeft::Recording},
    // A copy under that name that something holds locked is not taken over: the recording
    // stays in the form it was written in (it plays) and the close is a write error.
    {"mp4_beside_a_held_copy", ExportFixture::HeldCopy, "h.mp4", 1,
     "corvandel: writing h.mp4 failed: File exists; the file is left as written\n",
     "Trous de son \\(sous-alimentations\\) : 0\nEnregistrement h\\.mp4 : erreur d'ecriture "
     "\\(disque plein \\?\\)\n70 images, 1,00 s\n",
     "h264\naac\n", ExportLeft::RecordingAndTheHeldCopy},
    // A device under the name is never read back: it keeps the form written as it comes
    // (fragments), which needs no second pass.
    {"mp4_through_a_link_to_dev_null", ExportFixture::LinkToDevNull, "n.mp4", 0, "",
     DONE("n\\.mp4"), "", ExportLeft::DevNullLink},
    {"opus_to_a_fifo", ExportFixture::Fifo, "p.opus", 1, ILLEGAL_SEEK("p.opus"),
     "Trous de son \\(sous-alimentations\\) : 0\n" CANNOT_CREATE("p\\.opus"), "", ExportLeft::Fifo},
};

std::vector<std::string> folder_entries(const std::string& folder) {
  std::vector<std::string> names;
  RunResult ls = run_command({"ls", "-A", folder}, {});
  std::string line;
  for (char c : ls.out) {
    if (c != '\n') {
      line += c;
      continue;
    }
    names.push_back(line);
    line.clear();
  }
  return names;
}

class ExportOutputCases : public ::testing::TestWithParam<ExportCase> {};

TEST_P(ExportOutputCases, StatusLineReportAndFile) {
  const ExportCase& c = GetParam();
  ASSERT_FALSE(program_path().empty()) << "CORVANDEL_BIN is not set";
  RecordScratch scratch;
  const std::string path = scratch.file(c.file);
  const std::string suffix = c.file.substr(c.file.rfind('.'));
  const std::string target = "target" + suffix;
  if (c.fixture == ExportFixture::LinkToOldFile) {
    std::ofstream(scratch.file(target)) << OLD_TEXT;
    ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);
  }
  if (c.fixture == ExportFixture::LinkToDevNull) ASSERT_EQ(symlink("/dev/null", path.c_str()), 0);
  const std::string copy = "." + c.file + ".corvandel-tmp";
  if (c.fixture == ExportFixture::StaleCopy || c.fixture == ExportFixture::HeldCopy) {
    std::ofstream(scratch.file(copy)) << OLD_TEXT;
  }
  int held = -1;
  if (c.fixture == ExportFixture::HeldCopy) {
    held = open(scratch.file(copy).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
  }
  if (c.fixture == ExportFixture::Fifo) ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
  RunResult r = run_command(program_argv({"/REC", c.file, "/FAST", "/TIME", "1"}),
                            {.folder = scratch.path(), .timeout_seconds = 60});
  if (held >= 0) close(held);
  EXPECT_EQ(r.exit_status, c.status) << r.how << r.err;
  EXPECT_TRUE(std::regex_match(r.err, std::regex(c.err))) << r.err;
  EXPECT_TRUE(std::regex_match(r.out, std::regex(c.report))) << r.out;
  struct stat st {};
  ASSERT_EQ(lstat(path.c_str(), &st), 0) << "the name is gone";
  std::vector<std::string> expected = {c.file};
  std::string probed = c.file;
  switch (c.left) {
    case ExportLeft::Recording: EXPECT_TRUE(S_ISREG(st.st_mode)); break;
    case ExportLeft::RecordingAndTheHeldCopy:
      EXPECT_TRUE(S_ISREG(st.st_mode));
      EXPECT_EQ(file_text(scratch.file(copy)), OLD_TEXT) << "the held copy was overwritten";
      expected.push_back(copy);
      break;
    case ExportLeft::TargetThroughTheLink:
      EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link was replaced";
      expected.push_back(target);
      probed = target;
      break;
    case ExportLeft::DevNullLink: EXPECT_TRUE(S_ISLNK(st.st_mode)); break;
    case ExportLeft::Fifo: EXPECT_TRUE(S_ISFIFO(st.st_mode)); break;
  }
  std::vector<std::string> left = folder_entries(scratch.path());
  std::sort(left.begin(), left.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(left, expected) << "a file nobody named is left";
  if (c.streams[0] && record_have_tool("ffprobe")) {
    RunResult probe = run_command(
        {"ffprobe", "-v", "error", "-show_entries", "stream=codec_name", "-of", "csv=p=0", probed},
        {.folder = scratch.path()});
    EXPECT_EQ(probe.exit_status, 0);
    EXPECT_EQ(probe.err, "");
    EXPECT_EQ(probe.out, c.streams);
  }
}

INSTANTIATE_TEST_SUITE_P(Outputs, ExportOutputCases, ::testing::ValuesIn(EXPORT_CASES),
                         [](const ::testing::TestParamInfo<ExportCase>& row) {
                           return std::string(row.param.name);
                         });

// An export past a file-size limit: a write error, and the report counts the Ticks the file as
// left holds, as ffprobe reads it (its first stream's last packet's end), not those handed over.
struct LimitedExport {
  const char* file;
  bool readable;  // a file cut before its first whole fragment holds nothing a tool reads
};

// 30 KB hold the first seconds of each format with the encoders' present settings (the MP4's
// first whole fragment included); a row would be made unreadable only by a larger first piece.
const LimitedExport LIMITED_EXPORTS[] = {
    {"m.mp4", true}, {"w.webm", true}, {"f.flac", true}, {"o.opus", true}};

class ExportPastAFileSizeLimit : public ::testing::TestWithParam<LimitedExport> {};

TEST_P(ExportPastAFileSizeLimit, TheReportCountsWhatTheFileHolds) {
  const LimitedExport& c = GetParam();
  ASSERT_FALSE(program_path().empty()) << "CORVANDEL_BIN is not set";
  RecordScratch scratch;
  RunResult r = run_command(program_argv({"/REC", c.file, "/FAST", "/TIME", "10"}),
                            {.folder = scratch.path(), .file_limit = 30720, .timeout_seconds = 60});
  EXPECT_EQ(r.exit_status, 1) << r.how;
  EXPECT_EQ(r.err, std::string("corvandel: writing ") + c.file +
                       " failed: File too large; the file is left as written\n");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(r.out, m, std::regex("\n([0-9]+) images, ")));
  const long reported = std::stol(m[1].str());
  EXPECT_LT(reported, 700);
  if (!record_have_tool("ffprobe")) return;
  RunResult probe = run_command({"ffprobe", "-v", "quiet", "-select_streams", "0", "-show_entries",
                                 "packet=pts_time,duration_time", "-of", "csv=p=0", c.file},
                                {.folder = scratch.path()});
  double end = 0;
  std::istringstream lines(probe.out);
  for (std::string line; std::getline(lines, line);) {
    double pts = 0, duration = 0;
    if (std::sscanf(line.c_str(), "%lf,%lf", &pts, &duration) == 2 && pts + duration > end) {
      end = pts + duration;
    }
  }
  if (!c.readable) {
    EXPECT_EQ(end, 0.0) << probe.out;
    EXPECT_EQ(reported, 0);
    return;
  }
  EXPECT_GT(reported, 0);
  EXPECT_NEAR(double(reported), end * 70, 1.5) << "ffprobe reads " << end << " s";
}

INSTANTIATE_TEST_SUITE_P(Outputs, ExportPastAFileSizeLimit, ::testing::ValuesIn(LIMITED_EXPORTS),
                         [](const ::testing::TestParamInfo<LimitedExport>& row) {
                           std::string name = row.param.file;
                           return name.substr(name.find('.') + 1);
                         });

// Two recordings of one name: the second is refused at once while the first writes, and the
// first finishes its file as if alone.
TEST(OutputCasesTwoRecordings, TheSecondIsRefusedTheFirstFinishes) {
  ASSERT_FALSE(program_path().empty()) << "CORVANDEL_BIN is not set";
  RecordScratch scratch;
  Running first = run_start(program_argv({"/REC", "same.avi"}),
                            {.folder = scratch.path(), .timeout_seconds = 120});
  ASSERT_TRUE(wait_for_growth(scratch.path(), "same.avi", 8000, first, 60));
  EXPECT_TRUE(locked_by_another(scratch.file("same.avi")));
  RunResult second = run_command(program_argv({"/REC", "same.avi", "/FAST", "/TIME", "1"}),
                                 {.folder = scratch.path(), .timeout_seconds = 30});
  EXPECT_EQ(second.exit_status, 1) << second.how;
  EXPECT_EQ(second.err,
            "corvandel: cannot create same.avi: another recording is writing this file\n");
  EXPECT_EQ(second.out, U0 + CANNOT_CREATE("same.avi"));
  ASSERT_TRUE(run_signal(first, SIGINT));
  RunResult end = run_finish(first);
  EXPECT_EQ(end.exit_status, 130) << end.how << end.err;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(end.out, m, std::regex("\n([0-9]+) images, ")));
  if (record_have_tool("ffprobe")) {
    RunResult probe =
        run_command({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v",
                     "-show_entries", "stream=nb_read_frames", "-of", "csv=p=0", "same.avi"},
                    {.folder = scratch.path()});
    EXPECT_EQ(probe.err, "");
    EXPECT_EQ(probe.out, m[1].str() + "\n") << "the file holds the frames the report counts";
  }
}

// A stop during /START's run forward (23 hours of show: about 40 s to run) ends it at once,
// before the first frame: a file that was there is as it was, one the recording created is
// removed, and a line says which. The child's time limit is far shorter than the run forward: a
// stop that did not end it fails the test.
struct EarlyStop {
  const char* name;
  bool old_file;
  const char* err;
};

const EarlyStop EARLY_STOPS[] = {
    {"new_name", false,
     "corvandel: the recording ended before its first frame; no n.avi was made\n"},
    {"existing_file", true,
     "corvandel: the recording ended before its first frame; n.avi is as it was\n"},
};

class StopBeforeTheFirstFrame : public ::testing::TestWithParam<EarlyStop> {};

TEST_P(StopBeforeTheFirstFrame, EndsAtOnceAndLeavesTheNameAsItWas) {
  const EarlyStop& c = GetParam();
  ASSERT_FALSE(program_path().empty()) << "CORVANDEL_BIN is not set";
  RecordScratch scratch;
  const std::string path = scratch.file("n.avi");
  if (c.old_file) std::ofstream(path) << OLD_TEXT;
  Running run =
      run_start(program_argv({"/REC", "n.avi", "/FAST", "/START", "1380:00", "/TIME", "1"}),
                {.folder = scratch.path(), .timeout_seconds = 20});
  // The name is claimed (created when missing, and locked) at open, before the run forward.
  ASSERT_TRUE(wait_until([&] { return locked_by_another(path); }, 10));
  ASSERT_TRUE(run_signal(run, SIGINT));
  RunResult end = run_finish(run);
  EXPECT_EQ(end.exit_status, 130) << end.how;
  EXPECT_EQ(end.out, U0 + "Enregistrement n.avi : termine\n0 images, 0,00 s\n");
  EXPECT_EQ(end.err, c.err);
  if (c.old_file) {
    EXPECT_EQ(file_text(path), OLD_TEXT);
  } else {
    EXPECT_FALSE(exists(path));
  }
}

INSTANTIATE_TEST_SUITE_P(Outputs, StopBeforeTheFirstFrame, ::testing::ValuesIn(EARLY_STOPS),
                         [](const ::testing::TestParamInfo<EarlyStop>& row) {
                           return std::string(row.param.name);
                         });

// The looping show repeats itself exactly: a clip a whole number of passes of the playlist later
// is the same file, byte for byte (within 24 hours of show, run forward all the way), and a
// /START past 24 hours is taken as far into its pass, which gives that same file too. The
// default playlist's pass is 26695 Ticks (14 passes: 5339 s), the playlist 3, 1, 9's 10433 Ticks
// (70 passes: 10433 s).
struct PassesApart {
  const char* name;
  const char* playlist;  // null: the built-in order
  const char* start;
  const char* later;  // the same moment whole passes later
  const char* line;   // standard error of the later run
};

const PassesApart PASSES_APART[] = {
    {"fourteen_passes_into_a_scene", nullptr, "10", "5349", ""},
    {"fourteen_passes_across_the_pass_end", nullptr, "380", "5719", ""},
    {"seventy_passes_of_a_playlist", "3\n1\n9\n", "20", "10453", ""},
    {"past_a_day_of_show", nullptr, "10", "90773",
     "corvandel: /START 1512:53 is past 24 hours of show; the show repeats every pass of the "
     "playlist (6:21), so the recording starts 0:10 into a pass, with the same frames\n"},
};

class LoopingShow : public ::testing::TestWithParam<PassesApart> {};

TEST_P(LoopingShow, WholePassesLaterIsTheSameFile) {
  const PassesApart& c = GetParam();
  ASSERT_FALSE(program_path().empty()) << "CORVANDEL_BIN is not set";
  RecordScratch scratch;
  std::vector<std::string> common = {"/FAST", "/TIME", "4", "/FADE", "1"};
  if (c.playlist) {
    std::ofstream(scratch.file("list.txt")) << c.playlist;
    common.insert(common.end(), {"/PLAY", "list.txt"});
  }
  auto record = [&](const char* file, const char* start) {
    std::vector<std::string> args = {"/REC", file, "/START", start};
    args.insert(args.end(), common.begin(), common.end());
    return run_command(program_argv(args), {.folder = scratch.path(), .timeout_seconds = 120});
  };
  RunResult first = record("a.avi", c.start);
  RunResult later = record("b.avi", c.later);
  EXPECT_EQ(first.exit_status, 0) << first.how << first.err;
  EXPECT_EQ(later.exit_status, 0) << later.how << later.err;
  EXPECT_EQ(first.err, "");
  EXPECT_EQ(later.err, c.line);
  EXPECT_EQ(std::regex_replace(later.out, std::regex("b\\.avi"), "a.avi"), first.out);
  const std::string a = file_text(scratch.file("a.avi"));
  EXPECT_EQ(a.size() > 1000, true);
  EXPECT_TRUE(a == file_text(scratch.file("b.avi"))) << "the clips differ";
}

INSTANTIATE_TEST_SUITE_P(Outputs, LoopingShow, ::testing::ValuesIn(PASSES_APART),
                         [](const ::testing::TestParamInfo<PassesApart>& row) {
                           return std::string(row.param.name);
                         });

// On a terminal the run forward to a far /START shows where it is, in show time, and the line is
// cleared before the recording's own progress and the report.
TEST(OutputCasesRunForward, ShowsItsProgressOnATerminal) {
  ASSERT_FALSE(program_path().empty()) << "CORVANDEL_BIN is not set";
  RecordScratch scratch;
  RunResult r = run_command(
      program_argv({"/REC", "f.avi", "/FAST", "/START", "120:00", "/TIME", "1", "/FADE", "0"}),
      {.folder = scratch.path(), .err_terminal = true, .timeout_seconds = 120});
  EXPECT_EQ(r.exit_status, 0) << r.how << r.err;
  EXPECT_EQ(r.out, U0 + "Enregistrement f.avi : termine\n70 images, 1,00 s\n");
  const std::regex forward("\rAvance jusqu'au debut : ([0-9]+),[0-9]{2} s sur 7200,00 s\x1b\\[K");
  std::vector<long> seconds;
  for (auto it = std::sregex_iterator(r.err.begin(), r.err.end(), forward);
       it != std::sregex_iterator(); ++it) {
    seconds.push_back(std::stol((*it)[1].str()));
  }
  ASSERT_FALSE(seconds.empty()) << r.err;
  for (size_t i = 1; i < seconds.size(); ++i) EXPECT_GT(seconds[i], seconds[i - 1]);
  EXPECT_LT(seconds.back(), 7200);
  EXPECT_NE(r.err.find("\r\x1b[K"), std::string::npos) << "the line is not cleared";
}

// An answer that cannot be written is an error, as the GNU tools have it.
struct UnwritableOutput {
  const char* name;
  const char* redirect;  // the shell's redirection of the program's standard output
  const char* argument;
  const char* reason;
};

const UnwritableOutput UNWRITABLE[] = {
    {"version_to_a_full_disk", ">/dev/full", "--version", "No space left on device"},
    {"help_to_a_full_disk", ">/dev/full", "--help", "No space left on device"},
    {"version_to_a_closed_output", ">&-", "--version", "Bad file descriptor"},
    {"report_to_a_full_disk", ">/dev/full", "/REC r.avi /FAST /TIME 1", "No space left on device"},
};

class UnwritableOutputs : public ::testing::TestWithParam<UnwritableOutput> {};

TEST_P(UnwritableOutputs, StatusOneAndALine) {
  const UnwritableOutput& c = GetParam();
  ASSERT_FALSE(program_path().empty()) << "CORVANDEL_BIN is not set";
  RecordScratch scratch;
  const std::string script = std::string("exec \"$0\" ") + c.argument + " " + c.redirect;
  RunResult r = run_command({"sh", "-c", script, program_path()},
                            {.folder = scratch.path(), .timeout_seconds = 60});
  EXPECT_EQ(r.exit_status, 1) << r.how;
  EXPECT_EQ(r.err, std::string("corvandel: write error on standard output: ") + c.reason + "\n");
}

INSTANTIATE_TEST_SUITE_P(Outputs, UnwritableOutputs, ::testing::ValuesIn(UNWRITABLE),
                         [](const ::testing::TestParamInfo<UnwritableOutput>& row) {
                           return std::string(row.param.name);
                         });

// Without /REC the recording's own options do nothing: each is named once, in the order given.
TEST(OutputCasesPlaybackOptions, RecordingOptionsIgnoredWithALine) {
  struct Row {
    std::vector<const char*> argv;
    const char* messages;
  };
  const Row rows[] = {
      {{"corvandel", "/TIME", "5", "/fade", "2", "/FAST"},
       "corvandel: /TIME applies only to a recording (/REC) and is ignored\n"
       "corvandel: /fade applies only to a recording (/REC) and is ignored\n"
       "corvandel: /FAST applies only to a recording (/REC) and is ignored\n"},
      {{"corvandel", "/FAST", "/fast"},
       "corvandel: /FAST applies only to a recording (/REC) and is ignored\n"},
      {{"corvandel", "/REC", "x.avi", "/TIME", "5", "/FAST"}, ""},
      {{"corvandel", "/START", "10"}, ""},
  };
  for (const Row& row : rows) {
    FILE* messages = std::tmpfile();
    ASSERT_NE(messages, nullptr);
    notice_recording_only(messages, parse_options(int(row.argv.size()), row.argv.data()));
    std::rewind(messages);
    char text[1024] = {};
    text[std::fread(text, 1, sizeof text - 1, messages)] = '\0';
    std::fclose(messages);
    EXPECT_EQ(std::string(text), row.messages) << row.argv[1];
  }
}
}  // namespace
