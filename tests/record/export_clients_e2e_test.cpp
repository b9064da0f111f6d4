// The recordings as the tools people use after recording read them: a minute of the show from
// 1:00 (two scenes, so two chapters) recorded once per format and shared by every check. The
// MP4 and WebM through ffprobe, MediaInfo and GStreamer (70 frames per second, constant, 4200
// frames), ffmpeg's plain conversion (every picture kept), MLT's melt (the right length, a
// frame equal to the AVI's) and a decode that stops at the first complaint; the chapters of
// every format through ffprobe, MediaInfo and mpv. A check whose tool is missing is skipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "record/video_export.h"
#include "support/program_runner.h"
#include "support/record_support.h"

namespace {
constexpr int CLIP_FRAMES = 4200;  // 60 s at 70 per second
constexpr size_t PICTURE_BYTES = size_t{EXPORT_WIDTH} * EXPORT_HEIGHT * 3;

class ExportClients : public ::testing::Test {
 public:
  static void SetUpTestSuite() {
    if (program_path().empty() || video_export_missing() || !record_have_tool("ffmpeg")) return;
    scratch = std::make_unique<RecordScratch>();
    for (const char* name :
         {"clip.avi", "clip.mp4", "clip.webm", "clip.wav", "clip.flac", "clip.opus"}) {
      RunResult run =
          run_command(program_argv({"/REC", name, "/FAST", "/START", "1:00", "/TIME", "1:00"}),
                      {.folder = scratch->path(), .sdl_dummy = true});
      recorded[name] = run.exit_status == 0;
    }
  }
  static void TearDownTestSuite() { scratch.reset(); }

  static std::unique_ptr<RecordScratch> scratch;
  static std::map<std::string, bool> recorded;
};
std::unique_ptr<RecordScratch> ExportClients::scratch;
std::map<std::string, bool> ExportClients::recorded;

// Whether the clip was made and the tool is here.
bool ready(const std::string& file, const char* tool) {
  return ExportClients::scratch && ExportClients::recorded[file] && record_have_tool(tool);
}

RunResult run(const std::vector<std::string>& argv) {
  return run_command(argv, {.folder = ExportClients::scratch->path()});
}

#define REQUIRE(file, tool) \
  if (!ready(file, tool)) return

// The value after `key` on its line of `text` ("" when absent).
std::string after(const std::string& text, const std::string& key) {
  size_t at = text.find(key);
  if (at == std::string::npos) return "";
  at += key.size();
  return text.substr(at, text.find('\n', at) - at);
}

// Where each picture format's first sound packet lies: AAC's priming is hidden by the MP4's
// edit list; Opus's pre-skip (312 samples at 48 kHz, dropped by decoders) is Matroska's codec
// delay, so its first packet starts 6.5 ms (7 in milliseconds) before the picture and the first
// sample heard is at 0. ffmpeg moves the file's start there, 7 ms before the first picture,
// before it takes the pictures' times back to Ticks.
struct PictureFile {
  std::string file;
  double sound_starts;
};
const PictureFile PICTURE_CASES[] = {{"clip.mp4", 0.0}, {"clip.webm", -0.007}};
const char* const PICTURE_FILES[] = {"clip.mp4", "clip.webm"};

void PicturesAreAConstantSeventyPerSecond() {
  for (const PictureFile& c : PICTURE_CASES) {
    const std::string& file = c.file;
    SCOPED_TRACE(file);
    if (!ready(file, "ffprobe")) continue;
    RunResult probe =
        run({"ffprobe", "-v", "error", "-count_packets", "-select_streams", "v", "-show_entries",
             "stream=r_frame_rate,avg_frame_rate,nb_read_packets", "-of", "default=nw=1", file});
    EXPECT_EQ(after(probe.out, "r_frame_rate="), "70/1");
    EXPECT_EQ(after(probe.out, "avg_frame_rate="), "70/1");
    EXPECT_EQ(after(probe.out, "nb_read_packets="), std::to_string(CLIP_FRAMES));
    // Every packet one Tick after the one before, in presentation order; decoding times
    // strictly increasing.
    RunResult packets = run({"ffprobe", "-v", "error", "-select_streams", "v", "-show_entries",
                             "packet=pts_time,dts_time", "-of", "csv=p=0", file});
    std::vector<double> pts;
    double last_dts = -1e9;
    int dts_back = 0;
    for (size_t at = 0; at < packets.out.size();) {
      size_t end = packets.out.find('\n', at);
      if (end == std::string::npos) end = packets.out.size();
      std::string line = packets.out.substr(at, end - at);
      at = end + 1;
      size_t comma = line.find(',');
      if (comma == std::string::npos) continue;
      pts.push_back(std::atof(line.c_str()));
      double dts = std::atof(line.c_str() + comma + 1);
      dts_back += dts <= last_dts;
      last_dts = dts;
    }
    EXPECT_EQ(dts_back, 0);
    std::sort(pts.begin(), pts.end());
    ASSERT_EQ(pts.size(), size_t(CLIP_FRAMES));
    EXPECT_EQ(pts.front(), 0.0) << "the picture starts at 0";
    int uneven = 0;
    for (size_t i = 1; i < pts.size(); ++i)
      uneven += std::abs(pts[i] - pts[i - 1] - 1.0 / 70) > 0.0015;
    EXPECT_EQ(uneven, 0);
    // Sound starts with the picture.
    RunResult audio = run({"ffprobe", "-v", "error", "-select_streams", "a", "-show_entries",
                           "stream=start_time", "-of", "default=nw=1:nk=1", file});
    EXPECT_NEAR(std::atof(audio.out.c_str()), c.sound_starts, 0.0005) << audio.out;
    // A decode that stops at the first error or warning says nothing.
    RunResult strict = run({"ffmpeg", "-v", "error", "-xerror", "-i", file, "-f", "null", "-"});
    EXPECT_EQ(strict.exit_status, 0);
    EXPECT_EQ(strict.err, "");
  }
}

void MediaInfoAndGStreamerReadTheRate() {
  for (const std::string file : PICTURE_FILES) {
    SCOPED_TRACE(file);
    if (ready(file, "mediainfo")) {
      RunResult info =
          run({"mediainfo", "--Inform=Video;%FrameRate_Mode%|%FrameRate%|%FrameCount%", file});
      EXPECT_EQ(info.out, "CFR|70.000|" + std::to_string(CLIP_FRAMES) + "\n");
    }
    if (ready(file, "gst-discoverer-1.0")) {
      RunResult gst = run({"gst-discoverer-1.0", "-v", file});
      EXPECT_EQ(after(gst.out, "Frame rate: "), "70/1") << gst.out;
    }
  }
}

// The command every guide gives keeps the rate and every picture.
void FfmpegsPlainConversionKeepsEveryPicture() {
  for (const PictureFile& c : PICTURE_CASES) {
    const std::string& file = c.file;
    SCOPED_TRACE(file);
    if (!ready(file, "ffprobe")) continue;
    const std::string out = "converted-" + file + ".mp4";
    ASSERT_EQ(
        run({"ffmpeg", "-v", "error", "-y", "-i", file, "-preset", "ultrafast", out}).exit_status,
        0);
    RunResult probe =
        run({"ffprobe", "-v", "error", "-count_packets", "-select_streams", "v", "-show_entries",
             "stream=r_frame_rate,nb_read_packets", "-of", "default=nw=1", out});
    EXPECT_EQ(after(probe.out, "r_frame_rate="), "70/1");
    EXPECT_EQ(after(probe.out, "nb_read_packets="), std::to_string(CLIP_FRAMES));
  }
}

// A video editor's engine renders the MP4 at its length, in step: the picture at 30 s is the
// AVI's at 30 s.
void MeltRendersTheRightLengthAndPicture() {
  REQUIRE("clip.mp4", "melt");
  ASSERT_EQ(run({"melt", "-quiet", "clip.mp4", "-consumer", "avformat:melted.mp4", "vcodec=libx264",
                 "preset=ultrafast", "crf=10", "acodec=aac"})
                .exit_status,
            0);
  RunResult probe =
      run({"ffprobe", "-v", "error", "-count_packets", "-select_streams", "v", "-show_entries",
           "stream=nb_read_packets", "-of", "default=nw=1:nk=1", "melted.mp4"});
  EXPECT_NEAR(std::atof(probe.out.c_str()), CLIP_FRAMES, 1.0);
  auto picture = [&](const std::string& file, bool scale) {
    std::string filter = "select='eq(n\\,2100)'";
    if (scale) filter += ",scale=1600:1200:flags=neighbor";
    return run({"ffmpeg", "-v", "error", "-i", file, "-vf", filter, "-frames:v", "1", "-f",
                "rawvideo", "-pix_fmt", "rgb24", "-"})
        .out;
  };
  const std::string melted = picture("melted.mp4", false);
  const std::string reference = picture("clip.avi", true);
  ASSERT_EQ(melted.size(), PICTURE_BYTES);
  ASSERT_EQ(reference.size(), PICTURE_BYTES);
  double sum = 0;
  for (size_t i = 0; i < PICTURE_BYTES; ++i) {
    double d = double(uint8_t(melted[i])) - double(uint8_t(reference[i]));
    sum += d * d;
  }
  const double mse = sum / double(PICTURE_BYTES);
  EXPECT_GT(mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse), 40.0);
}

// The clip's two chapters as each client lists them; where a client reads no form of this
// file, the row says so, and docs/recording.md with it.
struct ChapterCase {
  const char* file;
  const char* tool;
  int chapters;
};
const ChapterCase CHAPTER_CASES[] = {
    {"clip.mp4", "ffprobe", 2},  {"clip.mp4", "mediainfo", 2},  {"clip.mp4", "mpv", 2},
    {"clip.webm", "ffprobe", 2}, {"clip.webm", "mediainfo", 2}, {"clip.webm", "mpv", 2},
    {"clip.flac", "ffprobe", 2}, {"clip.flac", "mediainfo", 2}, {"clip.flac", "mpv", 2},
    {"clip.opus", "ffprobe", 2}, {"clip.opus", "mediainfo", 2}, {"clip.opus", "mpv", 2},
    {"clip.wav", "mpv", 2},      {"clip.wav", "mediainfo", 0},  // MediaInfo reads no cue list
};

int chapters_seen(const ChapterCase& c, const std::vector<std::string>& titles) {
  const std::string tool = c.tool;
  if (tool == "ffprobe") {
    RunResult r =
        run_command({"ffprobe", "-v", "error", "-show_chapters", "-of", "csv=p=0", c.file},
                    {.folder = ExportClients::scratch->path()});
    int n = 0;
    for (char ch : r.out) n += ch == '\n';
    return n;
  }
  if (tool == "mpv") {
    RunResult r = run_command({"mpv", "--no-config", "--vo=null", "--ao=null", "--length=0.1",
                               "--term-playing-msg=chapters=${chapters}", c.file},
                              {.folder = ExportClients::scratch->path()});
    return std::atoi(after(r.out, "chapters=").c_str());
  }
  // MediaInfo lists the chapters of a menu by their titles.
  RunResult r = run_command({"mediainfo", c.file}, {.folder = ExportClients::scratch->path()});
  int n = 0;
  for (const std::string& t : titles) n += r.out.find(t) != std::string::npos;
  return n;
}

void ChaptersAsEachClientReadsThem() {
  const std::vector<std::string> titles = {"1 – night pan along the wall", "2 – "};
  for (const ChapterCase& c : CHAPTER_CASES) {
    SCOPED_TRACE(std::string(c.file) + " by " + c.tool);
    if (!ready(c.file, c.tool)) continue;
    EXPECT_EQ(chapters_seen(c, titles), c.chapters);
  }
}

// One test, so that the clips are recorded once also where each test runs in a process of its
// own (ctest).
TEST_F(ExportClients, ReadByTheToolsPeopleUse) {
  if (!scratch) GTEST_SKIP() << "no program, export module or ffmpeg";
  for (const auto& [name, made] : recorded) EXPECT_TRUE(made) << name << " was not recorded";
  {
    SCOPED_TRACE("PicturesAreAConstantSeventyPerSecond");
    PicturesAreAConstantSeventyPerSecond();
  }
  {
    SCOPED_TRACE("MediaInfoAndGStreamerReadTheRate");
    MediaInfoAndGStreamerReadTheRate();
  }
  {
    SCOPED_TRACE("FfmpegsPlainConversionKeepsEveryPicture");
    FfmpegsPlainConversionKeepsEveryPicture();
  }
  {
    SCOPED_TRACE("MeltRendersTheRightLengthAndPicture");
    MeltRendersTheRightLengthAndPicture();
  }
  {
    SCOPED_TRACE("ChaptersAsEachClientReadsThem");
    ChaptersAsEachClientReadsThem();
  }
}
}  // namespace
