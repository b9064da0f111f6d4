// The failure matrix: one table of things that go wrong around a recording, each with the
// report, the exit status and the file it must leave. Allocation failures and the size guard
// run the show on the test double in a child of the test process (a fresh program each time);
// file names, write limits, signals and Escape run the built program. See matrix_runner.h for
// the faults and the file checks.
//
// A scene's allocation failure is one row: its playlist, which allocation fails (size, which
// one of that size, counted while that scene runs) and what the show then does (see the scenes'
// rows at the end).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <iterator>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "effects/panorama.h"
#include "hardening/matrix_runner.h"
#include "record/avi_writer.h"
#include "record/encode_pipeline.h"
#include "record/recorder.h"
#include "record/zmbv.h"
#include "scenes/scene1_night_pan.h"
#include "sound/blaster.h"
#include "support/program_runner.h"
#include "support/record_support.h"
#include "video/frame_buffer.h"

namespace {
const std::string U0 = "Trous de son (sous-alimentations) : 0\n";
const std::string NO_FRAMES = "0 images, 0,00 s\n";

std::string recording(const std::string& file, const char* result) {
  return "Enregistrement " + file + " : " + result + "\n";
}
std::string done(const std::string& file) { return recording(file, "termine"); }
std::string cannot_create(const std::string& file) {
  return recording(file, "impossible de creer le fichier");
}
std::string no_memory(const std::string& file) { return recording(file, "memoire insuffisante"); }
std::string write_error(const std::string& file) {
  return recording(file, "erreur d'ecriture (disque plein ?)");
}
std::string size_limit(const std::string& file) {
  return recording(file, "limite de 2 Go atteinte, fichier ferme");
}

std::vector<std::string> rec_fast(const std::string& file) { return {"/REC", file, "/FAST"}; }
std::vector<std::string> rec_fast_time(const std::string& file, const char* time) {
  return {"/REC", file, "/FAST", "/TIME", time};
}
// The opening, then 10 s of the scene that follows it, without the closing fade.
std::vector<std::string> opening_and_10_s(const std::string& file) {
  return {"/REC", file, "/FAST", "/TIME", "20", "/FADE", "0"};
}

constexpr size_t GROWN = 8000;  // bytes of recording before a signal or Escape comes
constexpr size_t INDEX_STEP_BYTES = AVI_INDEX_GROWTH * sizeof(AviIndexEntry);

// clang-format off
const FailureCase CASES[] = {
    // The file cannot be created: nothing is recorded, no file is left.
    {"missing_folder", "9", rec_fast("missing/x.avi"), no_fault(),
     {U0 + cannot_create("missing/x.avi") + NO_FRAMES, 1, NO_FILE,
      "corvandel: cannot create missing/x.avi: No such file or directory\n"}},
    {"file_where_a_folder_should_be", "9", rec_fast("plain/x.avi"), no_fault(),
     {U0 + cannot_create("plain/x.avi") + NO_FRAMES, 1, NO_FILE,
      "corvandel: cannot create plain/x.avi: Not a directory\n"}},
    {"folder_as_file_name", "9", rec_fast("folder.avi"), no_fault(),
     {U0 + cannot_create("folder.avi") + NO_FRAMES, 1, NO_FILE,
      "corvandel: cannot create folder.avi: Is a directory\n"}},

    // The disk refuses writes: from the first one, or part-way through (the file is left as
    // written, without its index).
    {"disk_full", "9", rec_fast("full.avi"), no_fault(),
     {U0 + write_error("full.avi") + NO_FRAMES, 1, NO_FILE,
      "corvandel: writing full.avi failed: No space left on device; the file is left as "
      "written\n"}},
    {"write_fails_part_way", "9", rec_fast("w.avi"), file_size_limit(600000),
     {U0 + write_error("w.avi") + "{F}", 1, AS_WRITTEN,
      "corvandel: writing w.avi failed: File too large; the file is left as written\n"}},

    // Standard output's reader gone: the recording is not cut (no SIGPIPE), the report's write
    // fails with one line and status 1.
    {"report_reader_gone", "9", rec_fast_time("o.avi", "2"), reader_gone(),
     {"", 1, PLAYABLE | SAME_LENGTH,
      "corvandel: write error on standard output: Broken pipe\n"}},
    // A playlist pipe held open with nothing more to send: the show starts after a short wait
    // with what was read, and says so.
    {"playlist_pipe_left_open", "9\n", rec_fast_time("q.avi", "2"), silent_playlist_pipe(),
     {U0 + done("q.avi") + "{F}", 0, PLAYABLE,
      "corvandel: nothing came from the playlist for 2 s; the show goes on with what was "
      "read\n"}},

    // The size guard closes a complete file before the limit.
    {"size_guard", "9", rec_fast("g.avi"), size_guard(500000),
     {U0 + size_limit("g.avi") + "{F}", 1, PLAYABLE | SAME_PICTURES | SAME_SOUND}},

    // The screen's memory: the program ends at once, silently, before creating the file.
    {"main_frame_buffer", "9", rec_fast("m.avi"), allocation(FRAME_BYTES, 1),
     {"", 1, NO_FILE}},

    // The recorder's buffers at open, in the order it takes them: no file is created.
    {"recorder_capture_frame", "9", rec_fast("r.avi"), allocation(FRAME_BYTES, 2),
     {U0 + no_memory("r.avi") + NO_FRAMES, 1, NO_FILE}},
    {"recorder_current_frame", "9", rec_fast("r.avi"), allocation(RGB32_FRAME_BYTES, 1),
     {U0 + no_memory("r.avi") + NO_FRAMES, 1, NO_FILE}},
    {"recorder_previous_frame", "9", rec_fast("r.avi"), allocation(RGB32_FRAME_BYTES, 2),
     {U0 + no_memory("r.avi") + NO_FRAMES, 1, NO_FILE}},
    {"recorder_row_a", "9", rec_fast("r.avi"), allocation(RGB32_ROW_BYTES, 1),
     {U0 + no_memory("r.avi") + NO_FRAMES, 1, NO_FILE}},
    {"recorder_row_b", "9", rec_fast("r.avi"), allocation(RGB32_ROW_BYTES, 2),
     {U0 + no_memory("r.avi") + NO_FRAMES, 1, NO_FILE}},
    {"recorder_audio", "9", rec_fast("r.avi"), allocation(AUDIO_CHUNK_BYTES, 1),
     {U0 + no_memory("r.avi") + NO_FRAMES, 1, NO_FILE}},
    {"recorder_file_buffer", "9", rec_fast("r.avi"), allocation(RECORDER_FILE_BUFFER_BYTES, 1),
     {U0 + no_memory("r.avi") + NO_FRAMES, 1, NO_FILE}},
    // The index, at its first growth (the first frame) and its second (frame 2049): the
    // chunks indexed so far are indexed, the last video chunk stays without an entry.
    {"recorder_index_first", "9", rec_fast("r.avi"), allocation(INDEX_STEP_BYTES, 1, 9),
     {U0 + no_memory("r.avi") + "{F}", 1, INDEX_CUT}},
    {"recorder_index_growth", "9", rec_fast_time("r.avi", "35"),
     allocation(2 * INDEX_STEP_BYTES, 1, 9),
     {U0 + no_memory("r.avi") + "{F}", 1, INDEX_CUT | SAME_PICTURES | SAME_SOUND}},

    // Sound. The card's ring: the recording falls back to the no-card mode and its file is the
    // same. An instrument's sample: that instrument is silent, the show is otherwise unchanged.
    {"sound_ring", "9", rec_fast_time("a.avi", "2"), allocation(RING_SAMPLES * 2, 1),
     {U0 + done("a.avi") + "140 images, 2,00 s\n", 0, PLAYABLE | SAME_BYTES}, true},
    {"instrument_4_heard_in_the_opening", "0", rec_fast("i.avi"), instrument_sample(4),
     {U0 + done("i.avi") + "{F}", 0, PLAYABLE | SAME_LENGTH | SAME_PICTURES | OTHER_SOUND}},
    {"instrument_12_not_heard_in_the_opening", "0", rec_fast("i.avi"), instrument_sample(12),
     {U0 + done("i.avi") + "{F}", 0, PLAYABLE | SAME_BYTES}},

    // A glyph set in the opening: the program ends without a word, before the first frame;
    // the file the recording had claimed under that name is removed.
    {"glyph_set_in_the_opening", "0", rec_fast("t.avi"), allocation(256 * 8, 1, 0),
     {"", 1, NO_FILE}},

    // The opening's own buffers: the wall is not built (later scenes draw their fallback), the
    // opening itself runs on unchanged.
    {"opening_panorama_storage", "0", rec_fast("o.avi"), allocation(PANORAMA_BYTES, 1, 0),
     {U0 + done("o.avi") + "{F}", 0, PLAYABLE | SAME_BYTES}},
    {"opening_panorama_work_buffer", "0", rec_fast("o.avi"), allocation(FRAME_BYTES, 1, 0),
     {U0 + done("o.avi") + "{F}", 0, PLAYABLE | SAME_BYTES}},

    // The scenes' own buffers, each scene after the opening as the show plays it: the scene
    // draws without what the buffer held (black, or without that element, or the plain pan of
    // scene 1) and the show goes on.
    {"scene1_pan_table", "0\n1", opening_and_10_s("s.avi"),
     allocation(PAN_TABLE_SIZE * sizeof(uint32_t), 1, 1),
     {U0 + done("s.avi") + "{F}", 0, PLAYABLE | SAME_LENGTH | OTHER_PICTURES}},
    {"scene2_canvas", "0\n2", opening_and_10_s("s.avi"), allocation(FRAME_BYTES, 1, 2),
     {U0 + done("s.avi") + "{F}", 0, PLAYABLE | SAME_LENGTH | OTHER_PICTURES}},
    {"scene3_closeup_view", "0\n3", opening_and_10_s("s.avi"), allocation(FRAME_BYTES, 1, 3),
     {U0 + done("s.avi") + "{F}", 0, PLAYABLE | SAME_LENGTH | OTHER_PICTURES}},
    {"scene4_midshot_view", "0\n4", opening_and_10_s("s.avi"), allocation(FRAME_BYTES, 1, 4),
     {U0 + done("s.avi") + "{F}", 0, PLAYABLE | SAME_LENGTH | OTHER_PICTURES}},
    {"scene5_corridor_backdrop", "0\n5", opening_and_10_s("s.avi"), allocation(FRAME_BYTES, 1, 5),
     {U0 + done("s.avi") + "{F}", 0, PLAYABLE | SAME_LENGTH | OTHER_PICTURES}},
    {"scene6_window_image", "0\n6", opening_and_10_s("s.avi"), allocation(FRAME_BYTES, 1, 6),
     {U0 + done("s.avi") + "{F}", 0, PLAYABLE | SAME_LENGTH | OTHER_PICTURES}},
    {"scene7_wall_view", "0\n7", opening_and_10_s("s.avi"), allocation(FRAME_BYTES, 1, 7),
     {U0 + done("s.avi") + "{F}", 0, PLAYABLE | SAME_LENGTH | OTHER_PICTURES}},
    {"scene8_melting_view", "0\n8", opening_and_10_s("s.avi"), allocation(FRAME_BYTES, 1, 8),
     {U0 + done("s.avi") + "{F}", 0, PLAYABLE | SAME_LENGTH | OTHER_PICTURES}},
};

// The cases in which the recording's threads are at work when the fault strikes: the built
// program ended by the user (its clock thread and encoding threads running), and the faults
// with three encoding threads. Their own suite, which the ThreadSanitizer step runs.
const FailureCase THREADED_CASES[] = {
    // Ended by the user mid-recording: a complete file. A signal's status (128 + its number)
    // tells a script that the recording was cut short; Escape is the show's own way to end.
    {"sigint", nullptr, {"/REC", "s.avi"}, signal_after(SIGINT, GROWN),
     {U0 + done("s.avi") + "{F}", 130, PLAYABLE}},
    {"sigterm", nullptr, {"/REC", "s.avi"}, signal_after(SIGTERM, GROWN),
     {U0 + done("s.avi") + "{F}", 143, PLAYABLE}},
    {"escape", nullptr, {"/REC", "e.avi"}, escape_after(GROWN),
     {U0 + done("e.avi") + "{F}", 0, PLAYABLE}},
    // The terminal closing ends a recording as SIGTERM does: sent by hand, and by the system
    // when the program's terminal goes. A window destroyed by another client ends it as the
    // display going away does: one line, the report, status 1.
    {"sighup", nullptr, {"/REC", "s.avi"}, signal_after(SIGHUP, GROWN),
     {U0 + done("s.avi") + "{F}", 129, PLAYABLE}},
    {"terminal_closed", nullptr, {"/REC", "t.avi"}, hang_up_after(GROWN),
     {U0 + done("t.avi") + "{F}", 129, PLAYABLE}},
    // Started under nohup, the recording outlives its terminal: it goes on to its end.
    {"terminal_closed_under_nohup", nullptr, {"/REC", "n.avi", "/TIME", "2"},
     hang_up_after(GROWN, true), {U0 + done("n.avi") + "{F}", 0, PLAYABLE | SAME_LENGTH}},
    {"window_closed", nullptr, {"/REC", "c.avi"}, window_closed_after(GROWN),
     {U0 + done("c.avi") + "{F}", 1, PLAYABLE,
      "corvandel: the window went away (destroyed by another program); the show ends\n"}},

    // The same faults with three encoding threads, frames in flight when they strike: the
    // report and the file of the one-thread recording.
    {"write_fails_part_way_3_threads", "9", rec_fast("w.avi"), file_size_limit(600000),
     {U0 + write_error("w.avi") + "{F}", 1, AS_WRITTEN | SAME_AS_ONE_THREAD,
      "corvandel: writing w.avi failed: File too large; the file is left as written\n"},
     false, "3"},
    {"size_guard_3_threads", "9", rec_fast("g.avi"), size_guard(500000),
     {U0 + size_limit("g.avi") + "{F}", 1,
      PLAYABLE | SAME_PICTURES | SAME_SOUND | SAME_AS_ONE_THREAD},
     false, "3"},
    {"recorder_index_growth_3_threads", "9", rec_fast_time("r.avi", "35"),
     allocation(2 * INDEX_STEP_BYTES, 1, 9),
     {U0 + no_memory("r.avi") + "{F}", 1, INDEX_CUT | SAME_AS_ONE_THREAD}, false, "3"},
    {"sigterm_3_threads", nullptr, {"/REC", "s.avi"}, signal_after(SIGTERM, GROWN),
     {U0 + done("s.avi") + "{F}", 143, PLAYABLE}, false, "3"},
    // The pipeline's own buffers at open: a worker's encoder (the third's picture), a batch's
    // pictures, a batch's encoded frames. No file is created.
    {"pipeline_worker_frame", "9", rec_fast("r.avi"), allocation(RGB32_FRAME_BYTES, 5),
     {U0 + no_memory("r.avi") + NO_FRAMES, 1, NO_FILE}, false, "3"},
    {"pipeline_batch_pictures", "9", rec_fast("r.avi"),
     allocation(PIPELINE_BATCH_PICTURE_BYTES, 1),
     {U0 + no_memory("r.avi") + NO_FRAMES, 1, NO_FILE}, false, "3"},
    {"pipeline_batch_output", "9", rec_fast("r.avi"), allocation(PIPELINE_BATCH_OUT_BYTES, 3),
     {U0 + no_memory("r.avi") + NO_FRAMES, 1, NO_FILE}, false, "3"},

};
// clang-format on

class FailureMatrix : public ::testing::TestWithParam<FailureCase> {};

TEST_P(FailureMatrix, ReportStatusAndFile) { run_failure_case(GetParam()); }

std::string case_name(const ::testing::TestParamInfo<FailureCase>& row) {
  return std::string(row.param.name);
}

INSTANTIATE_TEST_SUITE_P(Recording, FailureMatrix, ::testing::ValuesIn(CASES), case_name);
INSTANTIATE_TEST_SUITE_P(RecordingThreads, FailureMatrix, ::testing::ValuesIn(THREADED_CASES),
                         case_name);

// Screenshots (F12) that cannot be written, in a window on a private X server: one line says
// why, no file is left behind, and the show goes on (a second F12 answers the same, Escape ends
// the show with its report and status 0).
struct ScreenshotFailure {
  const char* name;
  bool read_only_folder;  // the folder refuses new files (the program runs unprivileged)
  size_t file_limit;      // the disk takes no more than this into a file (0: no limit)
  const char* reason;     // the system's words at the end of the line
};

const ScreenshotFailure SCREENSHOT_FAILURES[] = {
    {"read_only_folder", true, 0, "Permission denied"},
    {"disk_full_part_way", false, 200, "File too large"},
};

class ScreenshotFailures : public ::testing::TestWithParam<ScreenshotFailure> {};

TEST_P(ScreenshotFailures, OneLineNoFileTheShowGoesOn) {
  const ScreenshotFailure& c = GetParam();
  ASSERT_FALSE(program_path().empty()) << "CORVANDEL_BIN is not set";
  RecordScratch scratch;
  if (c.read_only_folder) {
    ASSERT_EQ(chmod(scratch.path().c_str(), 0555), 0);
  }
  PrivateDisplay display;
  ASSERT_FALSE(display.name().empty());
  Running show = run_start(program_argv({}), {.folder = scratch.path(),
                                              .display = display.name(),
                                              .file_limit = c.file_limit,
                                              .unprivileged = c.read_only_folder,
                                              .timeout_seconds = 120});
  const std::string window = display.window();
  ASSERT_FALSE(window.empty());
  std::this_thread::sleep_for(std::chrono::seconds(2));  // a picture is up
  for (int press = 0; press < 2; ++press) {
    display.run({"xdotool", "key", "--window", window, "F12"});
    std::this_thread::sleep_for(std::chrono::seconds(2));  // the worker is done
  }
  ASSERT_TRUE(display.press_escape());
  RunResult end = run_finish(show);
  chmod(scratch.path().c_str(), 0755);
  EXPECT_EQ(end.exit_status, 0) << end.how << end.err;
  EXPECT_EQ(end.out.rfind("Trous de son (sous-alimentations) : ", 0), 0u) << end.out;
  const std::regex line("corvandel: no screenshot: corvandel-[0-9]{8}-[0-9]{6}(-[0-9]+)?\\.png: " +
                        std::string(c.reason) + "\n");
  const auto lines = std::distance(std::sregex_iterator(end.err.begin(), end.err.end(), line),
                                   std::sregex_iterator());
  EXPECT_EQ(lines, 2) << end.err;
  for (const auto& entry : std::filesystem::directory_iterator(scratch.path())) {
    ADD_FAILURE() << "left behind: " << entry.path();
  }
}

INSTANTIATE_TEST_SUITE_P(Screenshot, ScreenshotFailures, ::testing::ValuesIn(SCREENSHOT_FAILURES),
                         [](const ::testing::TestParamInfo<ScreenshotFailure>& row) {
                           return std::string(row.param.name);
                         });
}  // namespace
