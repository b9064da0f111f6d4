// Running a failure case: the built program (headless, or in a window under a private Xvfb) for
// file names, write limits, signals and Escape; the test double in a child of the test process
// for allocation failures and the size guard, so that every case starts from the state of a
// fresh program. Then the report, the exit status and the file are checked.
#include "hardening/matrix_runner.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <regex>

#include "app/startup.h"
#include "core/alloc.h"
#include "record/avi_writer.h"
#include "record/recorder.h"
#include "scenes/sequencer.h"
#include "sound/instruments/instrument_table.h"
#include "support/program_runner.h"
#include "support/record_support.h"
#include "support/test_platform.h"

namespace {
constexpr const char* PLAYLIST_FILE = "p.txt";
constexpr const char* PLAYLIST_TEXT_FILE = "p.text";  // what a silent pipe's writer sends
constexpr const char* REPORT_FILE = "report.out";     // the test double's standard output
constexpr const char* FIRED_FILE = "fault.fired";     // left by the allocation that was failed
constexpr uint32_t CHUNK_HEADER = 8;

// Header fields written as 0 and patched at close.
constexpr size_t PATCHED_FIELDS[] = {4, 36, 48, 60, 140, 144, 264, 268, 318};

bool on_test_double(const Fault& f) {
  return f.kind == FaultKind::Allocation || f.kind == FaultKind::SizeGuard;
}

std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool is_regular_file(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// "141 images, 2,01 s"
std::string frames_line(unsigned long f) {
  char line[64];
  std::snprintf(line, sizeof line, "%lu images, %lu,%02lu s\n", f, f / 70, (f % 70) * 100 / 70);
  return line;
}

struct Outcome {
  int exit_status = -1;  // -1: did not exit normally
  std::string how;       // how it ended when not normally
  std::string out;
  std::string err;
  bool fault_fired = false;
};

// ---- The test double, in a child process ----

struct ChildFault {
  Fault fault;
  int seen = 0;
  bool fired = false;
};
ChildFault child_fault;

bool fail_chosen_allocation(size_t bytes) {
  ChildFault& c = child_fault;
  if (c.fired || bytes != c.fault.bytes) return false;
  if (c.fault.scene != ANY_SCENE && scene_current != c.fault.scene) return false;
  if (++c.seen < c.fault.nth) return false;
  c.fired = true;
  int fd = open(FIRED_FILE, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd >= 0) close(fd);
  return true;
}

Outcome run_on_test_double(const std::vector<std::string>& args, const Fault& fault, bool card,
                           const char* threads, const std::string& folder) {
  Outcome o;
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    // The child is a copy of a test process that never ran the show: a fresh program.
    if (chdir(folder.c_str()) != 0) _exit(120);
    unsetenv("BLASTER");  // a card, when there is one, as the stand-in machine sets it up
    test_platform_install();
    test_platform().audio_available = card;
    FILE* out = std::fopen(REPORT_FILE, "w");
    if (!out) _exit(121);
    child_fault = ChildFault{fault};
    if (fault.kind == FaultKind::Allocation) mem_fail_rule(fail_chosen_allocation);
    if (fault.kind == FaultKind::SizeGuard) recorder_set_size_guard(fault.bytes);
    if (threads) recorder_set_threads(uint32_t(std::strtoul(threads, nullptr, 10)));
    std::vector<const char*> argv = {"corvandel"};
    for (const std::string& a : args) argv.push_back(a.c_str());
    Options options = parse_options(int(argv.size()), argv.data());
    int status = corvandel_run(options, out, [](bool) { return true; });
    std::fclose(out);
    _exit(status);
  }
  if (pid < 0) {
    o.how = "fork failed";
    return o;
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) {
    o.exit_status = WEXITSTATUS(status);
  } else {
    o.how = WIFSIGNALED(status) ? std::string("killed by ") + strsignal(WTERMSIG(status)) : "?";
  }
  o.out = read_text(folder + "/" + REPORT_FILE);
  std::remove((folder + "/" + REPORT_FILE).c_str());
  o.fault_fired = access((folder + "/" + FIRED_FILE).c_str(), F_OK) == 0;
  std::remove((folder + "/" + FIRED_FILE).c_str());
  return o;
}

// ---- The built program ----

bool in_window(FaultKind kind) {
  return kind == FaultKind::Escape || kind == FaultKind::WindowClosed;
}

// The built program in a terminal of its own, as a shell in a terminal window starts it: a new
// session whose controlling terminal and standard input are a pseudo-terminal, its standard
// output and standard error redirected to files (the report and its lines, read afterwards). Once
// the recording has grown past `fault.bytes`, the terminal's master side is closed, as when the
// terminal's window or session goes: the system sends the hang-up (SIGHUP) to the program.
Outcome run_under_terminal(const std::vector<std::string>& args, const Fault& fault,
                           const std::string& folder, const std::string& file) {
  Outcome o;
  std::vector<std::string> argv = program_argv(args);
  std::vector<char*> pointers;
  for (std::string& a : argv) pointers.push_back(a.data());
  pointers.push_back(nullptr);
  const std::string report = folder + "/" + REPORT_FILE;
  const std::string said = folder + "/" + REPORT_FILE + std::string(".err");
  std::fflush(nullptr);
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid == 0) {
    const int out = open(report.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 || chdir(folder.c_str()) != 0) {
      _exit(121);
    }
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    signal(SIGHUP, fault.hang_up_ignored ? SIG_IGN : SIG_DFL);  // as nohup starts it, or not
    execv(pointers[0], pointers.data());
    _exit(127);
  }
  if (pid < 0) {
    o.how = "forkpty failed";
    return o;
  }
  const std::string path = folder + "/" + file;
  bool grown = wait_until(
      [&] {
        struct stat st {};
        return stat(path.c_str(), &st) == 0 && size_t(st.st_size) > fault.bytes;
      },
      120, 20);
  EXPECT_TRUE(grown) << "the recording did not grow past " << fault.bytes << " bytes";
  close(master);
  int status = 0;
  bool ended = wait_until([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 60, 20);
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    o.how = "still running 60 s after its terminal closed";
  } else if (WIFEXITED(status)) {
    o.exit_status = WEXITSTATUS(status);
  } else {
    o.how = WIFSIGNALED(status) ? std::string("killed by ") + strsignal(WTERMSIG(status)) : "?";
  }
  o.out = read_text(report);
  o.err = read_text(said);
  std::remove(report.c_str());
  std::remove(said.c_str());
  return o;
}

Outcome run_program(const std::vector<std::string>& args, const Fault& fault, const char* threads,
                    const std::string& folder, const std::string& file) {
  Outcome o;
  std::optional<PrivateDisplay> display;
  RunSetup setup;
  setup.folder = folder;
  if (fault.kind == FaultKind::HangUp) return run_under_terminal(args, fault, folder, file);
  if (in_window(fault.kind)) {
    display.emplace();
    if (display->name().empty()) {
      o.how = "Xvfb did not start";
      return o;
    }
    setup.display = display->name();
    setup.environment = {{"SDL_AUDIODRIVER", "none"}};  // no audio device: no card
  }
  if (fault.kind == FaultKind::FileSizeLimit) setup.file_limit = fault.bytes;
  if (threads) setup.environment.push_back({"CORVANDEL_RECORD_THREADS", threads});
  // A wait that never ends fails the case: the program is killed and its end says so.
  if (fault.kind == FaultKind::SilentPipe) setup.timeout_seconds = 30;
  Running child = run_start(program_argv(args), setup);
  int pipe_writer = -1;
  if (child.started() && fault.kind == FaultKind::SilentPipe) {
    // The program's open of the FIFO for reading lets the writer's open succeed.
    const std::string fifo = folder + "/" + PLAYLIST_FILE;
    wait_until(
        [&] { return (pipe_writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) >= 0; },
        30, 5);
    EXPECT_GE(pipe_writer, 0) << "the program did not open the playlist";
    const std::string text = read_text(folder + "/" + PLAYLIST_TEXT_FILE);
    if (pipe_writer >= 0) {
      EXPECT_EQ(write(pipe_writer, text.data(), text.size()), ssize_t(text.size()));
    }
  }
  if (child.started() && fault.kind == FaultKind::ReaderGone) {
    // The reader of standard output has gone: the test holds only an empty pipe's end.
    int empty[2] = {-1, -1};
    if (pipe2(empty, O_CLOEXEC) == 0) {
      close(empty[1]);
      close(child.out_fd);
      child.out_fd = empty[0];
    }
  }
  if (child.started() && (fault.kind == FaultKind::Signal || in_window(fault.kind))) {
    bool grown = wait_for_growth(folder, file, fault.bytes, child);
    EXPECT_TRUE(grown) << "the recording did not grow past " << fault.bytes << " bytes";
    if (grown && fault.kind == FaultKind::Signal) {
      EXPECT_TRUE(run_signal(child, fault.signal));
    }
    if (grown && fault.kind == FaultKind::Escape) {
      EXPECT_TRUE(display->press_escape()) << "no window";
    }
    if (grown && fault.kind == FaultKind::WindowClosed) {
      const std::string window = display->window();
      EXPECT_FALSE(window.empty()) << "no window";
      if (!window.empty()) display->run({"xdotool", "windowclose", window});
    }
  }
  RunResult end = run_finish(child);
  if (pipe_writer >= 0) close(pipe_writer);
  o.exit_status = end.exit_status;
  o.how = end.how;
  o.out = end.out;
  o.err = end.err;
  return o;
}

// ---- Checking the file ----

struct Frames {
  std::vector<size_t> video;  // chunk indices in RecordAvi::chunks
  std::vector<size_t> audio;
  std::vector<size_t> ends;  // file offset after each frame's last chunk
};

Frames frames_of(const RecordAvi& avi) {
  Frames f;
  for (size_t i = 0; i < avi.chunks.size(); ++i) {
    const RecordChunk& c = avi.chunks[i];
    size_t end = c.offset + CHUNK_HEADER + c.size + (c.size & 1);
    if (c.id == "00dc") {
      f.video.push_back(i);
      f.ends.push_back(end);
    } else if (c.id == "01wb") {
      f.audio.push_back(i);
      if (!f.ends.empty()) f.ends.back() = end;
    }
  }
  return f;
}

// The index entries agree with the first chunks of the movi list.
void expect_index_matches(const RecordAvi& avi, size_t entries) {
  ASSERT_EQ(avi.index.size(), entries);
  ASSERT_LE(entries, avi.chunks.size());
  for (size_t i = 0; i < entries; ++i) {
    const RecordChunk& c = avi.chunks[i];
    const RecordIndexEntry& e = avi.index[i];
    EXPECT_EQ(e.id, c.id) << "index entry " << i;
    EXPECT_EQ(e.offset, c.offset - avi.movi_code) << "index entry " << i;
    EXPECT_EQ(e.size, c.size) << "index entry " << i;
  }
}

// ffmpeg decodes the whole file without a word; returns the video frames ffprobe counts. A file
// without frames has nothing to decode: ffprobe reads its two streams without a word.
long ffmpeg_frames(const std::string& folder, const std::string& file, long expected) {
  if (expected == 0) {
    RunResult probe = run_command(
        {"ffprobe", "-v", "error", "-show_entries", "stream=codec_name", "-of", "csv=p=0", file},
        {.folder = folder});
    EXPECT_EQ(probe.exit_status, 0);
    EXPECT_EQ(probe.out + probe.err, "zmbv\npcm_s16le\n");
    return 0;
  }
  RunResult decode =
      run_command({"ffmpeg", "-v", "error", "-i", file, "-f", "null", "-"}, {.folder = folder});
  EXPECT_EQ(decode.exit_status, 0);
  EXPECT_EQ(decode.out + decode.err, "") << "ffmpeg reports problems";
  RunResult probe = run_command({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v",
                                 "-show_entries", "stream=nb_read_frames", "-of", "csv=p=0", file},
                                {.folder = folder});
  EXPECT_EQ(probe.err, "");
  return std::strtol(probe.out.c_str(), nullptr, 10);
}

// Pictures and sound of the file's frames against the same frames of the baseline.
struct Comparison {
  bool same_pictures = true;
  bool same_sound = true;
};

Comparison compare_frames(const RecordAvi& a, const RecordAvi& b, size_t frames) {
  Comparison c;
  Frames fa = frames_of(a);
  Frames fb = frames_of(b);
  if (fa.video.size() < frames || fb.video.size() < frames) return {false, false};
  RecordZmbvDecoder da, db;
  for (size_t k = 0; k < frames; ++k) {
    const RecordChunk& ca = a.chunks[fa.video[k]];
    const RecordChunk& cb = b.chunks[fb.video[k]];
    EXPECT_TRUE(da.decode(a.bytes.data() + ca.offset + CHUNK_HEADER, ca.size)) << da.error;
    EXPECT_TRUE(db.decode(b.bytes.data() + cb.offset + CHUNK_HEADER, cb.size)) << db.error;
    if (da.picture() != db.picture()) c.same_pictures = false;
  }
  // The sound chunks the file holds (a cut index leaves out the last one).
  size_t sounds = std::min(fa.audio.size(), frames);
  if (fb.audio.size() < sounds) return {c.same_pictures, false};
  for (size_t k = 0; k < sounds; ++k) {
    const RecordChunk& ca = a.chunks[fa.audio[k]];
    const RecordChunk& cb = b.chunks[fb.audio[k]];
    if (ca.size != cb.size || std::memcmp(a.bytes.data() + ca.offset, b.bytes.data() + cb.offset,
                                          CHUNK_HEADER + ca.size) != 0) {
      c.same_sound = false;
    }
  }
  return c;
}

struct Baseline {
  RecordAvi avi;
  size_t frames = 0;
};

void check_file(const FailureCase& c, const std::string& folder, const std::string& file,
                long frames, const Baseline* baseline) {
  const std::string path = folder + "/" + file;
  const unsigned want = c.expect.file;
  if (want == NO_FILE) {
    EXPECT_FALSE(is_regular_file(path)) << file << " was left behind";
    return;
  }
  ASSERT_TRUE(is_regular_file(path)) << "no file " << file;
  RecordAvi avi = record_parse_avi(path);
  Frames f = frames_of(avi);
  const auto& b = avi.bytes;
  if (frames < 0) frames = long(f.video.size());  // no report: the file says what it holds

  if (want & (PLAYABLE | INDEX_CUT)) {
    EXPECT_EQ(avi.error, "");
    EXPECT_TRUE(avi.has_index);
    EXPECT_EQ(long(f.video.size()), frames) << "video chunks against the report";
    EXPECT_EQ(record_u32(b, 4), b.size() - 8) << "RIFF size";
    EXPECT_EQ(long(record_u32(b, 48)), frames) << "total frames";
    EXPECT_EQ(long(record_u32(b, 140)), frames) << "video stream length";
    // Every frame counts its Tick of sound, also the last one of a cut index, whose sound
    // chunk is not written.
    EXPECT_EQ(long(record_u32(b, 264)), 315 * frames) << "audio stream length";
    // The last frame's video chunk, written before its entry failed, has none.
    expect_index_matches(avi, avi.chunks.size() - ((want & INDEX_CUT) ? 1 : 0));
    if (want & INDEX_CUT) {
      EXPECT_EQ(avi.chunks.back().id, "00dc");
      EXPECT_EQ(f.audio.size() + 1, f.video.size());
    }
    if (record_have_tool("ffmpeg") && record_have_tool("ffprobe")) {
      long decoded = ffmpeg_frames(folder, file, frames);
      if (want & PLAYABLE) {
        EXPECT_EQ(decoded, frames) << "ffmpeg's frames";
      }
      if (want & INDEX_CUT) {
        EXPECT_GE(decoded, frames - 1) << "ffmpeg's frames";
      }
    }
  }

  if (!baseline) return;
  const RecordAvi& base = baseline->avi;
  Frames bf = frames_of(base);
  if (want & AS_WRITTEN) {
    const size_t limit = c.fault.bytes;
    EXPECT_EQ(b.size(), limit) << "the file ends where writing failed";
    ASSERT_GE(frames, 0);
    ASSERT_LT(size_t(frames), bf.video.size());
    std::vector<uint8_t> expected(base.bytes.begin(),
                                  base.bytes.begin() + std::min(limit, base.bytes.size()));
    std::vector<size_t> unpatched(std::begin(PATCHED_FIELDS), std::end(PATCHED_FIELDS));
    // The first frame the file does not hold whole: when writing failed in its video data,
    // that chunk's size, set once its data is written, stayed 0 (a failure in its sound chunk
    // came after it was set).
    const RecordChunk& cut = base.chunks[bf.video[size_t(frames)]];
    if (cut.offset + CHUNK_HEADER + cut.size > limit) unpatched.push_back(cut.offset + 4);
    for (size_t at : unpatched) {
      if (at + 4 <= expected.size()) std::memset(expected.data() + at, 0, 4);
    }
    size_t first_difference = 0;
    while (first_difference < std::min(b.size(), expected.size()) &&
           b[first_difference] == expected[first_difference]) {
      ++first_difference;
    }
    EXPECT_TRUE(b == expected) << "the file is not the recording's first " << limit
                               << " bytes with its header fields unpatched (they differ from byte "
                               << first_difference << ")";
    // The report counts the frames the file holds whole: the last of them ends within the
    // limit, the next one crosses it.
    if (frames > 0) {
      EXPECT_LE(bf.ends[size_t(frames) - 1], limit) << "the report counts a frame cut short";
    }
    EXPECT_GT(bf.ends[size_t(frames)], limit) << "a whole frame in the file is not counted";
  }
  if (c.fault.kind == FaultKind::SizeGuard) {
    // Each frame starts only while the bytes so far are within the guard.
    ASSERT_GE(frames, 1);
    ASSERT_LE(size_t(frames), bf.ends.size());
    const size_t before_last = frames > 1 ? bf.ends[size_t(frames) - 2] : AVI_MOVI_CODE_OFFSET + 4;
    EXPECT_LE(before_last, c.fault.bytes);
    EXPECT_GT(bf.ends[size_t(frames) - 1], c.fault.bytes);
  }
  if (want & SAME_LENGTH) {
    EXPECT_EQ(size_t(frames), baseline->frames) << "frames";
  }
  if (want & SAME_BYTES) {
    EXPECT_TRUE(b == base.bytes) << "the file differs from the baseline's";
  }
  if (want & (SAME_PICTURES | OTHER_PICTURES | SAME_SOUND | OTHER_SOUND)) {
    Comparison cmp = compare_frames(avi, base, f.video.size());
    if (want & SAME_PICTURES) {
      EXPECT_TRUE(cmp.same_pictures) << "pictures differ";
    }
    if (want & OTHER_PICTURES) {
      EXPECT_FALSE(cmp.same_pictures) << "pictures are the same";
    }
    if (want & SAME_SOUND) {
      EXPECT_TRUE(cmp.same_sound) << "sound differs";
    }
    if (want & OTHER_SOUND) {
      EXPECT_FALSE(cmp.same_sound) << "sound is the same";
    }
  }
}

// The scratch folder's fixtures that file names may point at.
void prepare_folder(const RecordScratch& scratch, const FailureCase& c) {
  ASSERT_EQ(symlink("/dev/full", scratch.file("full.avi").c_str()), 0);  // a disk that is full
  std::ofstream(scratch.file("plain")) << "a file where a folder is expected\n";
  ASSERT_EQ(mkdir(scratch.file("folder.avi").c_str(), 0755), 0);  // a folder named like a file
  if (c.playlist && c.fault.kind == FaultKind::SilentPipe) {
    // The FIFO's writer sends the text kept beside it.
    ASSERT_EQ(mkfifo(scratch.file(PLAYLIST_FILE).c_str(), 0600), 0);
    std::ofstream(scratch.file(PLAYLIST_TEXT_FILE)) << c.playlist;
  } else if (c.playlist) {
    std::ofstream(scratch.file(PLAYLIST_FILE)) << c.playlist;
  }
}

std::vector<std::string> arguments(const FailureCase& c) {
  std::vector<std::string> args = c.options;
  if (c.playlist) {
    args.push_back("/PLAY");
    args.push_back(PLAYLIST_FILE);
  }
  return args;
}

std::string recording_file(const std::vector<std::string>& args) {
  std::vector<const char*> argv = {"corvandel"};
  for (const std::string& a : args) argv.push_back(a.c_str());
  Options o = parse_options(int(argv.size()), argv.data());
  return o.record ? o.record_file : "";
}

Outcome run_case(const FailureCase& c, const Fault& fault, const RecordScratch& scratch,
                 const char* threads) {
  const std::vector<std::string> args = arguments(c);
  if (on_test_double(fault) || (fault.kind == FaultKind::None && on_test_double(c.fault))) {
    return run_on_test_double(args, fault, c.card, threads, scratch.path());
  }
  return run_program(args, fault, threads, scratch.path(), recording_file(args));
}

// Frames line of the report: the count in it, or -1 when there is none.
long reported_frames(const std::string& out) {
  static const std::regex line(R"((\d+) images, \d+,\d\d s\n)");
  std::smatch m;
  if (!std::regex_search(out, m, line)) return -1;
  return std::strtol(m[1].str().c_str(), nullptr, 10);
}
}  // namespace

Fault no_fault() { return Fault{}; }

Fault allocation(size_t bytes, int nth, int scene) {
  Fault f;
  f.kind = FaultKind::Allocation;
  f.bytes = bytes;
  f.nth = nth;
  f.scene = scene;
  return f;
}

Fault instrument_sample(int instrument) {
  const size_t bytes = size_t(instrument_sample_count(instrument_table[instrument])) * 2;
  int nth = 1;  // earlier instruments of the same length come first
  for (int k = INSTRUMENT_FIRST_GENERATED; k < instrument; ++k) {
    if (size_t(instrument_sample_count(instrument_table[k])) * 2 == bytes) ++nth;
  }
  return allocation(bytes, nth, 0);
}

Fault size_guard(size_t bytes) {
  Fault f;
  f.kind = FaultKind::SizeGuard;
  f.bytes = bytes;
  return f;
}

Fault file_size_limit(size_t bytes) {
  Fault f;
  f.kind = FaultKind::FileSizeLimit;
  f.bytes = bytes;
  return f;
}

Fault signal_after(int signal, size_t file_bytes) {
  Fault f;
  f.kind = FaultKind::Signal;
  f.signal = signal;
  f.bytes = file_bytes;
  return f;
}

Fault escape_after(size_t file_bytes) {
  Fault f;
  f.kind = FaultKind::Escape;
  f.bytes = file_bytes;
  return f;
}

Fault window_closed_after(size_t file_bytes) {
  Fault f;
  f.kind = FaultKind::WindowClosed;
  f.bytes = file_bytes;
  return f;
}

Fault hang_up_after(size_t file_bytes, bool ignored) {
  Fault f;
  f.kind = FaultKind::HangUp;
  f.bytes = file_bytes;
  f.hang_up_ignored = ignored;
  return f;
}

Fault reader_gone() {
  Fault f;
  f.kind = FaultKind::ReaderGone;
  return f;
}

Fault silent_playlist_pipe() {
  Fault f;
  f.kind = FaultKind::SilentPipe;
  return f;
}

void run_failure_case(const FailureCase& c) {
  if (!on_test_double(c.fault) && program_path().empty()) {
    GTEST_SKIP() << "CORVANDEL_BIN is not set (run through ctest)";
  }
  if (in_window(c.fault.kind) && (!record_have_tool("Xvfb") || !record_have_tool("xdotool"))) {
    GTEST_SKIP() << "Xvfb and xdotool are not installed";
  }
  RecordScratch scratch;
  ASSERT_FALSE(scratch.path().empty());
  prepare_folder(scratch, c);
  const std::string file = recording_file(arguments(c));

  Outcome o = run_case(c, c.fault, scratch, c.threads);
  ASSERT_EQ(o.how, "") << o.out << o.err;
  if (c.fault.kind == FaultKind::Allocation) {
    ASSERT_TRUE(o.fault_fired) << "no allocation of " << c.fault.bytes << " bytes (number "
                               << c.fault.nth << ") was made: the case tests nothing";
  }
  EXPECT_EQ(o.exit_status, c.expect.exit_status);
  EXPECT_EQ(o.err, c.expect.err);

  long frames = reported_frames(o.out);
  std::string expected_report = c.expect.report;
  if (size_t at = expected_report.find("{F}"); at != std::string::npos) {
    ASSERT_GE(frames, 0) << "no frames line in the report:\n" << o.out;
    expected_report.replace(at, 3, frames_line(static_cast<unsigned long>(frames)));
  }
  EXPECT_EQ(o.out, expected_report);
  if (file.empty()) return;

  std::optional<Baseline> baseline;
  const unsigned against_baseline = AS_WRITTEN | SAME_LENGTH | SAME_PICTURES | OTHER_PICTURES |
                                    SAME_SOUND | OTHER_SOUND | SAME_BYTES;
  if ((c.expect.file & against_baseline) || c.fault.kind == FaultKind::SizeGuard) {
    RecordScratch base_scratch;
    prepare_folder(base_scratch, c);
    Outcome b = run_case(c, no_fault(), base_scratch, c.threads);
    ASSERT_EQ(b.exit_status, 0) << "the baseline failed:\n" << b.out << b.err;
    baseline.emplace();
    baseline->avi = record_parse_avi(base_scratch.file(file));
    baseline->frames = size_t(reported_frames(b.out));
  }
  check_file(c, scratch.path(), file, frames, baseline ? &*baseline : nullptr);

  if (c.expect.file & SAME_AS_ONE_THREAD) {
    RecordScratch one_scratch;
    prepare_folder(one_scratch, c);
    Outcome one = run_case(c, c.fault, one_scratch, "1");
    ASSERT_EQ(one.how, "") << one.out << one.err;
    EXPECT_EQ(o.exit_status, one.exit_status);
    EXPECT_EQ(o.out, one.out) << "the report differs from the one-thread recording's";
    EXPECT_TRUE(record_read_file(scratch.file(file)) == record_read_file(one_scratch.file(file)))
        << "the file differs from the one-thread recording's";
  }
}
