// The program itself records without display or audio device: the file as ffprobe and ffmpeg
// read it, its frames against our own decoder, repeatability, Ctrl+C and SIGTERM, and the
// report and exit status of the failure paths.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "support/program_runner.h"
#include "support/record_support.h"

namespace {
// 320 x 200 pixels at four bytes each make 256000. expect_playable divides the decoded bytes by
// this to count frames.
constexpr size_t PICTURE_BYTES = 256000;

// A macro because GTEST_SKIP returns from the function it stands in: inside a helper it would
// leave only the helper, and the test would run on without a program.
#define REQUIRE_PROGRAM() \
  if (program_path().empty()) GTEST_SKIP() << "CORVANDEL_BIN is not set (run through ctest)"

// key=value lines of ffprobe for one stream.
std::map<std::string, std::string> probe_stream(const std::string& folder, const std::string& file,
                                                const char* stream) {
  // nb_frames is what the file declares; nb_read_frames is filled only because -count_frames makes
  // ffprobe decode the whole stream.
  return record_probe(folder, file,
                      {"-count_frames", "-select_streams", stream, "-show_entries",
                       "stream=codec_name,width,height,r_frame_rate,nb_frames,nb_read_frames,"
                       "sample_rate,channels,sample_fmt,bits_per_sample"});
}

// Checks a finished recording with ffprobe and ffmpeg: clean decode, and ffmpeg's frames and
// samples equal to what the file holds by our own decoding. Returns the frame count.
size_t expect_playable(const std::string& folder, const std::string& file) {
  // Failed expectations here do not stop the function, so one run can report several faults and
  // the caller still gets a count.
  RecordAvi avi = record_parse_avi(folder + "/" + file);
  EXPECT_EQ(avi.error, "");
  EXPECT_TRUE(avi.has_index);
  EXPECT_EQ(avi.index.size(), avi.chunks.size());
  std::vector<uint8_t> pictures;  // our decoder's frames, one after another
  std::vector<uint8_t> sound;
  // One decoder takes the picture chunks in file order: between key frames a ZMBV frame holds only
  // changes to the picture before it, so a fresh decoder for each chunk would fail.
  RecordZmbvDecoder decoder;
  for (const RecordChunk& c : avi.chunks) {
    // The offset is that of the chunk's header, a four-byte id and a four-byte size, so the data
    // begin 8 bytes on.
    const uint8_t* data = avi.bytes.data() + c.offset + 8;
    if (c.id == "00dc") {
      EXPECT_TRUE(decoder.decode(data, c.size)) << decoder.error;
      pictures.insert(pictures.end(), decoder.picture().begin(), decoder.picture().end());
    } else {
      sound.insert(sound.end(), data, data + c.size);
    }
  }
  size_t frames = pictures.size() / PICTURE_BYTES;
  // The frame total in the AVI main header: 12 bytes of RIFF header, 12 of list header and 8 of
  // chunk header lead to byte 32, and the total is the fifth 32-bit field, 32 + 16 = 48.
  EXPECT_EQ(record_u32(avi.bytes, 48), frames);

  // Without the tools the checks above still count, and the callers can still compare the frame
  // count.
  if (!record_have_tool("ffmpeg") || !record_have_tool("ffprobe")) return frames;
  RunResult check =
      run_command({"ffmpeg", "-v", "error", "-i", file, "-f", "null", "-"}, {.folder = folder});
  EXPECT_EQ(check.exit_status, 0);
  // ffmpeg can meet damaged frames and still exit with 0; at this log level it prints errors only,
  // so any text means trouble.
  EXPECT_EQ(check.out + check.err, "") << "ffmpeg reports problems";

  RunResult video = run_command({"ffmpeg", "-v", "error", "-i", file, "-map", "0:v", "-f",
                                 "rawvideo", "-pix_fmt", "bgr0", "-"},
                                {.folder = folder});
  EXPECT_EQ(video.out.size(), pictures.size());
  // The size is tested again because the expectation above does not stop the function, and memcmp
  // would read past the end of a shorter output.
  EXPECT_TRUE(video.out.size() == pictures.size() &&
              std::memcmp(video.out.data(), pictures.data(), pictures.size()) == 0)
      << "ffmpeg's frames differ from the recorded ones";
  RunResult audio = run_command(
      {"ffmpeg", "-v", "error", "-i", file, "-map", "0:a", "-f", "s16le", "-"}, {.folder = folder});
  EXPECT_EQ(audio.out, std::string(sound.begin(), sound.end()));
  return frames;
}

TEST(Recording, TimedFastRecordingIsAValidRepeatableFile) {
  REQUIRE_PROGRAM();
  RecordScratch scratch;
  // Encoded by three worker threads, then again by the program's own thread alone.
  RunResult run = run_command(program_argv({"/REC", "t.avi", "/FAST", "/TIME", "10"}),
                              {.folder = scratch.path(),
                               .sdl_dummy = true,
                               .environment = {{"CORVANDEL_RECORD_THREADS", "3"}}});
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.out,
            "Trous de son (sous-alimentations) : 0\n"
            "Enregistrement t.avi : termine\n"
            "700 images, 10,00 s\n");

  if (record_have_tool("ffprobe")) {
    auto video = probe_stream(scratch.path(), "t.avi", "v");
    EXPECT_EQ(video["codec_name"], "zmbv");
    EXPECT_EQ(video["width"], "320");
    EXPECT_EQ(video["height"], "200");
    EXPECT_EQ(video["r_frame_rate"], "70/1");
    EXPECT_EQ(video["nb_frames"], "700");
    EXPECT_EQ(video["nb_read_frames"], "700");
    auto audio = probe_stream(scratch.path(), "t.avi", "a");
    EXPECT_EQ(audio["codec_name"], "pcm_s16le");
    EXPECT_EQ(audio["sample_rate"], "22050");
    EXPECT_EQ(audio["channels"], "1");
    EXPECT_EQ(audio["bits_per_sample"], "16");
    // For PCM a frame is one sample: 10 s at 22050 Hz give 220500, or 315 for each of the 700
    // pictures.
    EXPECT_EQ(audio["nb_frames"], "220500");
  }
  EXPECT_EQ(expect_playable(scratch.path(), "t.avi"), 700u);

  RunResult again = run_command(program_argv({"/REC", "u.avi", "/FAST", "/TIME", "10"}),
                                {.folder = scratch.path(),
                                 .sdl_dummy = true,
                                 .environment = {{"CORVANDEL_RECORD_THREADS", "1"}}});
  EXPECT_EQ(again.exit_status, 0);
  EXPECT_EQ(again.out,
            "Trous de son (sous-alimentations) : 0\n"
            "Enregistrement u.avi : termine\n"
            "700 images, 10,00 s\n");
  // Whole files are compared, headers and index included, so nothing written may depend on the
  // file name, the time of the run or the number of threads.
  EXPECT_TRUE(record_read_file(scratch.file("t.avi")) == record_read_file(scratch.file("u.avi")))
      << "the recordings by three threads and by one differ";
}

TEST(Recording, InterruptOrTerminateLeavesAPlayableFile) {
  REQUIRE_PROGRAM();
  // SIGINT is 2 and SIGTERM 15, so the exit statuses expected are 130 and 143.
  for (int signal_number : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(strsignal(signal_number));
    // A new folder for each signal: a file left by the first round would satisfy the wait for
    // growth at once.
    RecordScratch scratch;
    // Paced to real time, the untimed show would take minutes: only the signal ends it.
    Running child =
        run_start(program_argv({"/REC", "s.avi"}), {.folder = scratch.path(), .sdl_dummy = true});
    ASSERT_TRUE(child.started());
    // The signal must arrive once recording is under way, or there might be no frame to find in
    // the file.
    EXPECT_TRUE(wait_for_growth(scratch.path(), "s.avi", 8000, child))
        << "the recording did not grow past 8000 bytes";
    EXPECT_TRUE(run_signal(child, signal_number));
    RunResult run = run_finish(child);
    // Complete and reported as finished; the status tells that a signal cut it short.
    EXPECT_EQ(run.exit_status, 128 + signal_number) << run.err;
    EXPECT_NE(run.out.find("Enregistrement s.avi : termine\n"), std::string::npos) << run.out;
    size_t frames = expect_playable(scratch.path(), "s.avi");
    EXPECT_GT(frames, 0u);
    // The length depends on when the signal lands, so the reported count is checked against the
    // frames decoded from the file.
    EXPECT_NE(run.out.find(std::to_string(frames) + " images, "), std::string::npos) << run.out;
  }
}

TEST(Recording, FailuresReportTheirStatusAndExitWithOne) {
  REQUIRE_PROGRAM();
  RecordScratch scratch;
  // /dev/full opens normally but refuses each write as a full disk does, so this case gets past
  // creating the file and fails on writing.
  ASSERT_EQ(symlink("/dev/full", scratch.file("full.avi").c_str()), 0);
  struct Case {
    const char* file;
    const char* line;
  };
  // The first case fails earlier: its folder does not exist, so the file cannot be created.
  const Case cases[] = {
      {"missing/x.avi", "Enregistrement missing/x.avi : impossible de creer le fichier\n"},
      {"full.avi", "Enregistrement full.avi : erreur d'ecriture (disque plein ?)\n"},
  };
  for (const Case& c : cases) {
    RunResult run = run_command(program_argv({"/REC", c.file, "/FAST", "/TIME", "2"}),
                                {.folder = scratch.path(), .sdl_dummy = true});
    EXPECT_EQ(run.exit_status, 1) << c.file;
    // Both cases report no images, even though the second could open its file.
    EXPECT_EQ(run.out, std::string("Trous de son (sous-alimentations) : 0\n") + c.line +
                           "0 images, 0,00 s\n");
  }
}
}  // namespace
