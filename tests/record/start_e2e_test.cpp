// Recordings that begin later in the show (/START), made by the program itself, against the
// tail of a straight recording of the same playlist: the same decoded frames and the same
// samples for the AVI (decoded by our own ZMBV decoder), pictures as close as the codec allows
// for MP4 and WebM (decoded by ffmpeg); a start counted through the looping show with /TIME;
// the seed following the playlist; and a start past the end of an untimed recording refused.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "record/video_export.h"
#include "support/program_runner.h"
#include "support/record_support.h"

namespace {
constexpr size_t PICTURE_BYTES = 256000;  // 320x200 at 32 bits
constexpr size_t TICK_SAMPLES = 315;
// Scene 3 (2171 Ticks), then scene 0 (716): a pass of 2887 Ticks, 41.2 s. Its first close-up
// comes before the opening builds the figure from the show's seed, the second after.
constexpr const char* PLAYLIST = "3\n0\n";
constexpr uint32_t PASS = 2171 + 716;

std::string program() { return program_path(); }

struct Decoded {
  std::vector<std::vector<uint8_t>> pictures;
  std::vector<uint8_t> sound;  // 16-bit little-endian samples
};

Decoded decode_avi(const std::string& path) {
  Decoded d;
  RecordAvi avi = record_parse_avi(path);
  EXPECT_EQ(avi.error, "") << path;
  RecordZmbvDecoder decoder;
  for (const RecordChunk& c : avi.chunks) {
    const uint8_t* data = avi.bytes.data() + c.offset + 8;
    if (c.id == "00dc") {
      EXPECT_TRUE(decoder.decode(data, c.size)) << decoder.error;
      d.pictures.push_back(decoder.picture());
    } else {
      d.sound.insert(d.sound.end(), data, data + c.size);
    }
  }
  return d;
}

class Start : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (program().empty()) return;
    scratch_ = new RecordScratch;
    FILE* f = std::fopen(scratch_->file("pl.txt").c_str(), "w");
    std::fputs(PLAYLIST, f);
    std::fclose(f);
    // The straight recording: 45 s, through the end of the playlist and on into its loop.
    RunResult run = run_command(program_argv({"/PLAY", "pl.txt", "/REC", "full.avi", "/FAST",
                                              "/TIME", "0:45", "/FADE", "0"}),
                                {.folder = scratch_->path()});
    EXPECT_EQ(run.exit_status, 0) << run.err;
    straight_ = new Decoded(decode_avi(scratch_->file("full.avi")));
  }
  static void TearDownTestSuite() {
    delete straight_;
    delete scratch_;
    straight_ = nullptr;
    scratch_ = nullptr;
  }
  void SetUp() override {
    if (program().empty()) GTEST_SKIP() << "CORVANDEL_BIN is not set (run through ctest)";
    ASSERT_EQ(straight_->pictures.size(), 45u * 70u);
  }

  static RunResult record(std::vector<std::string> args) {
    args.insert(args.begin(), {"/PLAY", "pl.txt", "/FAST"});
    return run_command(program_argv(args), {.folder = scratch_->path()});
  }

  static inline RecordScratch* scratch_ = nullptr;
  static inline Decoded* straight_ = nullptr;
};

TEST_F(Start, AviEqualsTheStraightRecordingsTail) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    uint32_t first;   // the straight recording's frame the clip starts at
    uint32_t frames;  // the clip's length
  } cases[] = {
      {"the first close-up, before the opening sets the seed",
       {"/START", "5", "/TIME", "8"},
       350,
       560},
      {"inside the opening's preparation", {"/START", "0:33", "/TIME", "0:06"}, 2310, 420},
      {"the close-up again, after the opening: counted through the loop with /TIME",
       {"/START", "0:42", "/TIME", "0:03"},
       2940,
       210},
      {"without /TIME: on to the end of the playlist", {"/START", "0:33"}, 2310, PASS - 2310},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args = {"/REC", "clip.avi", "/FADE", "0"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunResult run = record(args);
    ASSERT_EQ(run.exit_status, 0) << run.err;
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%u,%02u s", c.frames / 70, c.frames % 70 * 100 / 70);
    EXPECT_EQ(run.out,
              "Trous de son (sous-alimentations) : 0\nEnregistrement clip.avi : termine\n" +
                  std::to_string(c.frames) + " images, " + seconds + "\n");
    Decoded clip = decode_avi(scratch_->file("clip.avi"));
    ASSERT_EQ(clip.pictures.size(), c.frames);
    for (uint32_t i = 0; i < c.frames; ++i) {
      ASSERT_EQ(clip.pictures[i], straight_->pictures[c.first + i]) << "frame " << i;
    }
    const size_t at = size_t(c.first) * TICK_SAMPLES * 2;
    ASSERT_EQ(clip.sound.size(), size_t(c.frames) * TICK_SAMPLES * 2);
    EXPECT_TRUE(std::equal(clip.sound.begin(), clip.sound.end(), straight_->sound.begin() + at))
        << "the samples differ";
  }
  // The two showings of the close-up differ: the seed followed the playlist.
  EXPECT_NE(straight_->pictures[250], straight_->pictures[PASS + 250]);
}

TEST_F(Start, SharedFormatsShowTheSamePictures) {
  if (video_export_missing()) GTEST_SKIP() << video_export_missing();
  if (!record_have_tool("ffmpeg")) GTEST_SKIP() << "no ffmpeg";
  for (const char* name : {"clip.mp4", "clip.webm"}) {
    SCOPED_TRACE(name);
    RunResult run = record({"/REC", name, "/START", "0:42", "/TIME", "2", "/FADE", "0"});
    ASSERT_EQ(run.exit_status, 0) << run.err;
    // Frames 0, 60 and 130 of the clip against the straight AVI's 2940, 3000 and 3070, both
    // at 1600x1200 (the AVI's scaled as the export scales), and not against frames 100 later.
    const std::vector<std::pair<int, int>> pairs = {{0, 2940}, {60, 3000}, {130, 3070}};
    for (auto [clip_frame, full_frame] : pairs) {
      auto grab = [](const std::string& file, int frame, bool scale) {
        // A picture that repeats the one before is carried by time in the shared formats: the
        // stream back at 70 frames a second first, so that frame n is Tick n.
        std::string filter = "fps=70,select=eq(n\\," + std::to_string(frame) + ")";
        if (scale) filter += ",scale=1600:1200:flags=neighbor";
        return run_command({"ffmpeg", "-v", "error", "-i", file, "-vf", filter, "-vsync", "0",
                            "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"},
                           {.folder = scratch_->path()})
            .out;
      };
      const std::string got = grab(name, clip_frame, false);
      const std::string want = grab("full.avi", full_frame, true);
      ASSERT_EQ(got.size(), want.size());
      ASSERT_FALSE(got.empty());
      double sum = 0;
      for (size_t i = 0; i < got.size(); ++i) {
        const double d = double(uint8_t(got[i])) - double(uint8_t(want[i]));
        sum += d * d;
      }
      const double mse = sum / double(got.size());
      const double psnr = mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
      EXPECT_GT(psnr, 30.0) << "clip frame " << clip_frame;
    }
  }
}

TEST_F(Start, PastTheEndOfAnUntimedRecordingIsRefused) {
  RunResult run = record({"/REC", "late.avi", "/START", "0:42"});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find("/START 0:42 is past the end of the show (0:41 long)"), std::string::npos)
      << run.err;
  struct stat st {};
  EXPECT_NE(stat(scratch_->file("late.avi").c_str(), &st), 0) << "no file is written";
}
}  // namespace
