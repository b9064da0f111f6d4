// The share-ready recordings made by the program itself, one table over MP4 and WebM: the
// streams as ffprobe reads them, pictures against the AVI's frames scaled the same way, the
// sound against the AVI's samples, an export ended by Ctrl+C, and the failures' report with
// their reason on standard error. Also which names are exported.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "record/video_export.h"
#include "support/program_runner.h"
#include "support/record_support.h"

namespace {
constexpr size_t RGB_PICTURE_BYTES = size_t{EXPORT_WIDTH} * EXPORT_HEIGHT * 3;

#define REQUIRE_EXPORT()                                                                      \
  if (program_path().empty()) GTEST_SKIP() << "CORVANDEL_BIN is not set (run through ctest)"; \
  if (video_export_missing()) GTEST_SKIP() << video_export_missing();                         \
  if (!record_have_tool("ffmpeg") || !record_have_tool("ffprobe")) GTEST_SKIP() << "no ffmpeg"

struct ExportCase {
  const char* file;  // the extension decides, in any case
  const char* video_codec;
  const char* video_profile;
  const char* audio_codec;
  const char* audio_rate;
  const char* time_base;  // of the picture: a whole number of them per Tick in MP4
};
const ExportCase FORMATS[] = {
    {"t.mp4", "h264", "High", "aac", "22050", "1/17920"},
    {"t.WebM", "av1", "Main", "opus", "48000", "1/1000"},
};

// Names the case by its file in test listings.
void PrintTo(const ExportCase& c, std::ostream* os) { *os << c.file; }

std::string format_label(const ::testing::TestParamInfo<ExportCase>& info) {
  return std::string(info.param.video_codec);
}

// Frames `numbers` of a recording as 1600x1200 RGB, one after another; an AVI's frames are
// scaled as the export scales them, by nearest neighbour 5x across and 6x down. Both hold one
// picture per Tick.
std::string frames_rgb(const std::string& folder, const std::string& file,
                       const std::vector<int>& numbers, bool scale) {
  std::string filter = "select='";
  for (size_t i = 0; i < numbers.size(); ++i) {
    filter += (i ? "+eq(n\\," : "eq(n\\,") + std::to_string(numbers[i]) + ")";
  }
  filter += "'";
  if (scale) filter += ",scale=1600:1200:flags=neighbor";
  RunResult run = run_command({"ffmpeg", "-v", "error", "-i", file, "-vf", filter, "-vsync", "0",
                               "-f", "rawvideo", "-pix_fmt", "rgb24", "-"},
                              {.folder = folder});
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.out.size(), numbers.size() * RGB_PICTURE_BYTES) << file;
  return run.out;
}

double psnr(const std::string& a, size_t a_at, const std::string& b, size_t b_at) {
  double sum = 0;
  for (size_t i = 0; i < RGB_PICTURE_BYTES; ++i) {
    double d = double(uint8_t(a[a_at + i])) - double(uint8_t(b[b_at + i]));
    sum += d * d;
  }
  double mse = sum / double(RGB_PICTURE_BYTES);
  return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

class Export : public ::testing::TestWithParam<ExportCase> {};

// Thirteen seconds: the opening (dark, with its cues and swell) and three seconds of the
// stained-glass window (colour everywhere, bands of light drifting) in a one-second closing
// fade, recorded to the AVI and to the format.
TEST_P(Export, MatchesTheAviRecording) {
  REQUIRE_EXPORT();
  const ExportCase& c = GetParam();
  RecordScratch scratch;
  std::ofstream(scratch.file("show.txt")) << "0\n6\n";
  const std::vector<std::string> options = {"/FAST", "/TIME", "13",      "/FADE",
                                            "1",     "/PLAY", "show.txt"};
  std::vector<std::string> avi_argv = program_argv({"/REC", "t.avi"});
  avi_argv.insert(avi_argv.end(), options.begin(), options.end());
  ASSERT_EQ(run_command(avi_argv, {.folder = scratch.path(), .sdl_dummy = true}).exit_status, 0);
  std::vector<std::string> argv = program_argv({"/REC", c.file});
  argv.insert(argv.end(), options.begin(), options.end());
  RunResult run = run_command(argv, {.folder = scratch.path(), .sdl_dummy = true});
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, std::string("Trous de son (sous-alimentations) : 0\n") + "Enregistrement " +
                         c.file + " : termine\n910 images, 13,00 s\n");

  auto video = record_probe(scratch.path(), c.file,
                            {"-count_frames", "-select_streams", "v", "-show_entries",
                             "stream=codec_name,profile,width,height,pix_fmt,r_frame_rate,"
                             "avg_frame_rate,nb_read_frames,color_space"});
  EXPECT_EQ(video["codec_name"], c.video_codec);
  EXPECT_EQ(video["profile"], c.video_profile);
  EXPECT_EQ(video["width"], "1600");
  EXPECT_EQ(video["height"], "1200");
  EXPECT_EQ(video["pix_fmt"], "yuv420p");
  EXPECT_EQ(video["color_space"], "bt709");
  // One picture per Tick, about half of them repeating the one before, at a constant rate.
  EXPECT_EQ(video["nb_read_frames"], "910");
  EXPECT_EQ(video["r_frame_rate"], "70/1");
  EXPECT_EQ(video["avg_frame_rate"], "70/1");
  auto times = record_probe(scratch.path(), c.file,
                            {"-select_streams", "v", "-show_entries", "stream=time_base"});
  EXPECT_EQ(times["time_base"], c.time_base);
  // The pictures end with the recording: the last one's time and duration.
  RunResult packets =
      run_command({"ffprobe", "-v", "error", "-select_streams", "v", "-show_entries",
                   "packet=pts_time,duration_time", "-of", "csv=p=0", c.file},
                  {.folder = scratch.path()});
  double end = 0;
  for (size_t at = 0; at < packets.out.size();) {
    size_t line_end = packets.out.find('\n', at);
    if (line_end == std::string::npos) line_end = packets.out.size();
    std::string line = packets.out.substr(at, line_end - at);
    size_t comma = line.find(',');
    if (comma != std::string::npos) {
      end = std::max(end, std::atof(line.c_str()) + std::atof(line.c_str() + comma + 1));
    }
    at = line_end + 1;
  }
  // MP4 keeps every time exactly; WebM's are in milliseconds, its last picture lasting a Tick.
  EXPECT_NEAR(end, 13.0, std::string(c.time_base) == "1/1000" ? 1.0 / 70 : 0.002);
  auto audio = record_probe(
      scratch.path(), c.file,
      {"-select_streams", "a", "-show_entries", "stream=codec_name,profile,sample_rate,channels"});
  EXPECT_EQ(audio["codec_name"], c.audio_codec);
  if (std::string(c.audio_codec) == "aac") {
    EXPECT_EQ(audio["profile"], "LC");
  }
  EXPECT_EQ(audio["sample_rate"], c.audio_rate);
  EXPECT_EQ(audio["channels"], "1");
  auto container = record_probe(scratch.path(), c.file, {"-show_entries", "format=duration"});
  EXPECT_NEAR(std::atof(container["duration"].c_str()), 13.0, 0.05);
  // Decoded as every guide does it, with no rate given: no timestamp or stream complaint.
  RunResult clean =
      run_command({"ffmpeg", "-v", "error", "-xerror", "-i", c.file, "-f", "null", "-"},
                  {.folder = scratch.path()});
  EXPECT_EQ(clean.exit_status, 0);
  EXPECT_EQ(clean.err, "") << "ffmpeg reports problems";

  // Pictures: the opening's ring, the window, the window in the closing fade (frames 840..909),
  // each close to the AVI's frame; the AVI's frame of the next one would not pass.
  const std::vector<int> chosen = {300, 800, 890};
  std::string exported = frames_rgb(scratch.path(), c.file, chosen, false);
  std::string reference = frames_rgb(scratch.path(), "t.avi", chosen, true);
  if (exported.size() == reference.size()) {
    for (size_t i = 0; i < chosen.size(); ++i) {
      size_t at = i * RGB_PICTURE_BYTES;
      size_t next = (i + 1) % chosen.size();
      double same = psnr(exported, at, reference, at);
      double other = psnr(exported, at, reference, next * RGB_PICTURE_BYTES);
      EXPECT_GT(same, 32.0) << "frame " << chosen[i];
      EXPECT_LT(other, 26.0) << "frame " << chosen[i] << " also matches frame " << chosen[next];
    }
  }

  // Sound: the same samples, in time, through a lossy codec (and for Opus two resamplings).
  std::vector<int16_t> original = record_samples(record_avi_sound(scratch.file("t.avi")));
  ASSERT_EQ(original.size(), 910u * 315u);
  std::vector<int16_t> decoded = record_samples(record_decoded_sound(scratch.path(), c.file));
  EXPECT_NEAR(double(decoded.size()), double(original.size()), 2048.0);
  RecordBestLag best = record_best_lag(original, decoded, 64);
  EXPECT_GT(best.correlation, 0.95);
  EXPECT_LE(std::abs(best.lag), 2) << "the sound is out of step with the picture";
  EXPECT_LT(record_correlation(original, decoded, 300), 0.5) << "a shifted track would also pass";
}

// Ctrl+C in the middle of a paced recording: the encoders are drained and the trailer written,
// so the file decodes cleanly and lasts as long as the frames the report counts.
TEST_P(Export, InterruptedExportIsComplete) {
  REQUIRE_EXPORT();
  const ExportCase& c = GetParam();
  RecordScratch scratch;
  Running child =
      run_start(program_argv({"/REC", c.file}), {.folder = scratch.path(), .sdl_dummy = true});
  ASSERT_TRUE(child.started());
  EXPECT_TRUE(wait_for_growth(scratch.path(), c.file, 20000, child))
      << "the export did not grow past 20000 bytes";
  EXPECT_TRUE(run_signal(child, SIGINT));
  RunResult run = run_finish(child);
  EXPECT_EQ(run.exit_status, 128 + SIGINT) << run.err;  // complete, but cut short
  EXPECT_EQ(run.err, "");
  std::string line = std::string("Enregistrement ") + c.file + " : termine\n";
  ASSERT_NE(run.out.find(line), std::string::npos) << run.out;
  unsigned long frames =
      std::strtoul(run.out.c_str() + run.out.find(line) + line.size(), nullptr, 10);
  EXPECT_GT(frames, 0u);
  RunResult clean =
      run_command({"ffmpeg", "-v", "error", "-xerror", "-i", c.file, "-f", "null", "-"},
                  {.folder = scratch.path()});
  EXPECT_EQ(clean.exit_status, 0);
  EXPECT_EQ(clean.err, "") << "ffmpeg reports problems";
  auto container = record_probe(scratch.path(), c.file, {"-show_entries", "format=duration"});
  EXPECT_NEAR(std::atof(container["duration"].c_str()) * 70, double(frames), 7.0);
}

// A name that cannot be created and a disk that refuses writes: the report's result, status 1,
// and the reason on standard error.
TEST_P(Export, FailuresReportTheirStatusAndReason) {
  REQUIRE_EXPORT();
  const ExportCase& c = GetParam();
  RecordScratch scratch;
  std::string full = std::string("full") + std::strchr(c.file, '.');
  ASSERT_EQ(symlink("/dev/full", scratch.file(full).c_str()), 0);
  struct Case {
    std::string file;
    const char* result;
    const char* reason;
  };
  const Case cases[] = {
      {std::string("missing/") + c.file, "impossible de creer le fichier",
       "No such file or directory"},
      {full, "erreur d'ecriture (disque plein ?)", "No space left on device"},
  };
  for (const Case& f : cases) {
    SCOPED_TRACE(f.file);
    RunResult run = run_command(program_argv({"/REC", f.file, "/FAST", "/TIME", "2"}),
                                {.folder = scratch.path(), .sdl_dummy = true});
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_NE(run.out.find("Enregistrement " + f.file + " : " + f.result + "\n"), std::string::npos)
        << run.out;
    EXPECT_NE(run.err.find(f.file), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(f.reason), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, Export, ::testing::ValuesIn(FORMATS), format_label);

TEST(VideoExport, TheExtensionDecidesInAnyCase) {
  struct Case {
    const char* name;
    bool exported;
  };
  const Case cases[] = {
      {"show.mp4", true},    {"SHOW.MP4", true},  {"a.Mp4", true},         {"x.webm", true},
      {"/tmp/x.WEBM", true}, {"DEMO.AVI", false}, {"show.mp4.avi", false}, {"mp4", false},
      {"show.mp", false},    {"showmp4", false},  {"show.webm ", false},   {"", false},
      {"s.flac", true},      {"S.OPUS", true},    {"s.wav", false},        {"s.ogg", false},
  };
  for (const Case& c : cases) EXPECT_EQ(video_export_wanted(c.name), c.exported) << c.name;
}

// A name ending in none of the formats records an AVI, and standard error says so once; a name
// with no ending at all is no such case.
TEST(VideoExport, AnUnknownEndingIsToldAndRecordsAnAvi) {
  struct Case {
    const char* name;
    bool unknown;
  };
  const Case cases[] = {
      {"show.mkv", true},  {"a.b/c.MOV", true},   {"show.mp4.txt", true}, {"s.ogg", true},
      {"SHOW.AVI", false}, {"x.Wav", false},      {"clip.webm", false},   {"s.FLAC", false},
      {"DEMO", false},     {"dir.d/show", false}, {".hidden", false},     {"dir/.hidden", false},
      {"", false},         {"show.opus", false},  {"show.", true},        {nullptr, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(recording_ending_unknown(c.name), c.unknown) << (c.name ? c.name : "(null)");
  }

  if (program_path().empty()) GTEST_SKIP() << "CORVANDEL_BIN is not set (run through ctest)";
  RecordScratch scratch;
  RunResult run = run_command(program_argv({"/REC", "t.mkv", "/FAST", "/TIME", "1"}),
                              {.folder = scratch.path(), .sdl_dummy = true});
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.err,
            "corvandel: t.mkv: an ending of no format this program writes (.avi, .mp4, .webm, "
            ".wav, .flac, .opus); recording an AVI\n");
  std::vector<uint8_t> bytes = record_read_file(scratch.file("t.mkv"));
  ASSERT_GE(bytes.size(), 12u);
  EXPECT_EQ(record_fourcc(bytes, 0), "RIFF");
  EXPECT_EQ(record_fourcc(bytes, 8), "AVI ");
}
}  // namespace
