// The Recorder driven frame by frame on the test machine, with one encoding thread: the file
// layout and its patched fields, the index, the closing fades, pacing, the capture rules and
// every failure path. (recorder_threads_test.cpp holds the threaded recorder to these files.)
// Frames are checked against an independent conversion, through our zlib decoder and ffmpeg.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <vector>

#include "core/alloc.h"
#include "record/avi_writer.h"
#include "record/recorder.h"
#include "record/zmbv.h"
#include "sound/capture.h"
#include "support/program_runner.h"
#include "support/record_support.h"
#include "support/recorder_fixture.h"
#include "support/sound_double.h"
#include "support/test_platform.h"
#include "timer/quit_and_idle.h"
#include "timer/tick_clock.h"

namespace {
using Bytes = std::vector<uint8_t>;

// The 32-bit picture a palette frame should give, computed here on its own.
Bytes expected_rgb(const uint8_t* pixels, const uint8_t* palette, uint32_t fade) {
  Bytes out(RGB32_FRAME_BYTES);
  for (int p = 0; p < FRAME_BYTES; ++p) {
    for (int c = 0; c < 3; ++c) {
      uint32_t v = palette[3 * pixels[p] + 2 - c];  // blue, green, red
      out[4 * p + c] = uint8_t((((v << 2) | (v >> 4)) * fade) >> 8);
    }
  }
  return out;
}

class RecorderTest : public RecorderFixture {
 protected:
  void SetUp() override {
    RecorderFixture::SetUp();
    if (HasFatalFailure()) return;
    recorder_set_threads(1);  // frame by frame: each call writes its frame
    for (int i = 0; i < PALETTE_BYTES; ++i) palette_shadow[i] = uint8_t((i * 37) % 64);
  }

  std::string path() const { return scratch.file("t.avi"); }

  // Draws frame i (blocks of random colour move around) and presents it.
  void draw_and_present(uint32_t i) {
    std::mt19937 rng(i);
    if (i == 0) std::memset(draw_target, 0, FRAME_BYTES);
    draw_random_blocks(rng, 6, 90, 70);
    present();
  }

  // Records `frames` frames of changing pictures (a few repeated), noting what each should be.
  void record_varied(uint32_t frames) {
    for (uint32_t i = 0; i < frames && recorder.open; ++i) {
      if (i % 5 != 4) draw_and_present(i);  // every fifth frame repeats the previous picture
      expected.push_back(
          expected_rgb(recorder.capture_frame,
                       recorder.capture_pending ? recorder.capture_palette : recorder.step_palette,
                       recorder_fade_factor()));
      recorder_frame();
    }
  }

  std::vector<Bytes> expected;
};

// Decodes every video chunk of a parsed recording with the zlib-based decoder.
std::vector<Bytes> decode_all(const RecordAvi& avi) {
  std::vector<Bytes> frames;
  RecordZmbvDecoder decoder;
  for (const RecordChunk& c : avi.chunks) {
    if (c.id != "00dc") continue;
    EXPECT_TRUE(decoder.decode(avi.bytes.data() + c.offset + 8, c.size))
        << "frame " << frames.size() << ": " << decoder.error;
    frames.push_back(decoder.picture());
  }
  return frames;
}

// Decodes the recording's video with ffmpeg and compares every frame with `expected`.
void expect_ffmpeg_frames(const std::string& file, const std::string& folder,
                          const std::vector<Bytes>& expected) {
  RunResult run =
      run_command({"ffmpeg", "-v", "error", "-i", file, "-f", "rawvideo", "-pix_fmt", "bgr0", "-"},
                  {.folder = folder});
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  ASSERT_EQ(run.out.size(), expected.size() * RGB32_FRAME_BYTES);
  for (size_t f = 0; f < expected.size(); ++f) {
    ASSERT_EQ(
        std::memcmp(run.out.data() + f * RGB32_FRAME_BYTES, expected[f].data(), RGB32_FRAME_BYTES),
        0)
        << "frame " << f;
  }
}

TEST_F(RecorderTest, HeaderFollowsTheLayoutWithItsPatchedFields) {
  ASSERT_EQ(recorder_open(path().c_str(), RECORDER_FAST), REC_OK);
  record_varied(5);
  recorder_close();
  ASSERT_EQ(recorder_status(), REC_OK);

  RecordAvi avi = record_parse_avi(path());
  ASSERT_EQ(avi.error, "");
  const Bytes& b = avi.bytes;
  uint32_t largest_video = 0;
  for (const RecordChunk& c : avi.chunks) {
    if (c.id == "00dc") largest_video = std::max(largest_video, c.size);
  }
  uint32_t largest = std::max(largest_video, 630u);
  size_t movi_end = avi.chunks.back().offset + 8 + 630;

  struct Field {
    size_t at;
    const char* text;  // a four-character code, or null for a number
    uint32_t value;
    int bytes;
  };
  // clang-format off
  const Field fields[] = {
      {0, "RIFF", 0, 4},        {4, nullptr, uint32_t(b.size() - 8), 4},
      {8, "AVI ", 0, 4},        {12, "LIST", 0, 4},
      {16, nullptr, 294, 4},    {20, "hdrl", 0, 4},
      {24, "avih", 0, 4},       {28, nullptr, 56, 4},
      {32, nullptr, 14285, 4},  {36, nullptr, (largest_video + 630) * 70, 4},
      {40, nullptr, 0, 4},      {44, nullptr, 272, 4},
      {48, nullptr, 5, 4},      {52, nullptr, 0, 4},
      {56, nullptr, 2, 4},      {60, nullptr, largest + 8, 4},
      {64, nullptr, 320, 4},    {68, nullptr, 200, 4},
      {72, nullptr, 0, 4},      {76, nullptr, 0, 4},
      {80, nullptr, 0, 4},      {84, nullptr, 0, 4},
      {88, "LIST", 0, 4},       {92, nullptr, 116, 4},
      {96, "strl", 0, 4},       {100, "strh", 0, 4},
      {104, nullptr, 56, 4},    {108, "vids", 0, 4},
      {112, "ZMBV", 0, 4},      {116, nullptr, 0, 4},
      {120, nullptr, 0, 2},     {122, nullptr, 0, 2},
      {124, nullptr, 0, 4},     {128, nullptr, 1, 4},
      {132, nullptr, 70, 4},    {136, nullptr, 0, 4},
      {140, nullptr, 5, 4},     {144, nullptr, largest_video + 8, 4},
      {148, nullptr, 0xFFFFFFFF, 4}, {152, nullptr, 0, 4},
      {156, nullptr, 0, 2},     {158, nullptr, 0, 2},
      {160, nullptr, 320, 2},   {162, nullptr, 200, 2},
      {164, "strf", 0, 4},      {168, nullptr, 40, 4},
      {172, nullptr, 40, 4},    {176, nullptr, 320, 4},
      {180, nullptr, 200, 4},   {184, nullptr, 1, 2},
      {186, nullptr, 32, 2},    {188, "ZMBV", 0, 4},
      {192, nullptr, 256000, 4}, {196, nullptr, 0, 4},
      {200, nullptr, 0, 4},     {204, nullptr, 0, 4},
      {208, nullptr, 0, 4},     {212, "LIST", 0, 4},
      {216, nullptr, 94, 4},    {220, "strl", 0, 4},
      {224, "strh", 0, 4},      {228, nullptr, 56, 4},
      {232, "auds", 0, 4},      {236, nullptr, 0, 4},
      {240, nullptr, 0, 4},     {244, nullptr, 0, 2},
      {246, nullptr, 0, 2},     {248, nullptr, 0, 4},
      {252, nullptr, 1, 4},     {256, nullptr, 22050, 4},
      {260, nullptr, 0, 4},     {264, nullptr, 5 * 315, 4},
      {268, nullptr, 638, 4},   {272, nullptr, 0xFFFFFFFF, 4},
      {276, nullptr, 2, 4},     {280, nullptr, 0, 4},
      {284, nullptr, 0, 4},     {288, "strf", 0, 4},
      {292, nullptr, 18, 4},    {296, nullptr, 1, 2},
      {298, nullptr, 1, 2},     {300, nullptr, 22050, 4},
      {304, nullptr, 44100, 4}, {308, nullptr, 2, 2},
      {310, nullptr, 16, 2},    {312, nullptr, 0, 2},
      {314, "LIST", 0, 4},      {318, nullptr, uint32_t(movi_end - 322), 4},
      {322, "movi", 0, 4},
  };
  // clang-format on
  for (const Field& f : fields) {
    if (f.text) {
      EXPECT_EQ(record_fourcc(b, f.at), f.text) << "at " << f.at;
    } else if (f.bytes == 2) {
      EXPECT_EQ(record_u16(b, f.at), f.value) << "at " << f.at;
    } else {
      EXPECT_EQ(record_u32(b, f.at), f.value) << "at " << f.at;
    }
  }
  EXPECT_EQ(avi.movi_end, movi_end);
  EXPECT_EQ(record_fourcc(b, movi_end), "idx1");
  EXPECT_EQ(record_u32(b, movi_end + 4), 10u * 16);
  EXPECT_EQ(movi_end + 8 + 160, b.size());
}

TEST_F(RecorderTest, ChunksIndexKeyFramesAndPictures) {
  ASSERT_EQ(recorder_open(path().c_str(), RECORDER_FAST), REC_OK);
  record_varied(302);
  recorder_close();
  ASSERT_EQ(recorder_status(), REC_OK);
  EXPECT_EQ(recorder_frames(), 302u);

  RecordAvi avi = record_parse_avi(path());
  ASSERT_EQ(avi.error, "");
  ASSERT_EQ(avi.chunks.size(), 604u);
  ASSERT_EQ(avi.index.size(), 604u);
  EXPECT_EQ(avi.index[0].offset, 4u);
  int odd = 0;
  for (size_t i = 0; i < avi.chunks.size(); ++i) {
    const RecordChunk& c = avi.chunks[i];
    const RecordIndexEntry& e = avi.index[i];
    bool video = i % 2 == 0;
    size_t frame = i / 2;
    EXPECT_EQ(c.id, video ? "00dc" : "01wb");
    EXPECT_EQ(e.id, c.id);
    EXPECT_EQ(e.offset, c.offset - avi.movi_code) << i;
    EXPECT_EQ(e.size, c.size);
    EXPECT_EQ(c.offset % 2, 0u);
    if (c.size & 1) {
      ++odd;
      EXPECT_EQ(avi.bytes[c.offset + 8 + c.size], 0) << "pad byte";
    }
    if (video) {
      bool key = frame % 300 == 0;
      EXPECT_EQ(e.flags, key ? 16u : 0u) << "frame " << frame;
      EXPECT_EQ(avi.bytes[c.offset + 8], key ? 1 : 0);
      if (key) {
        EXPECT_EQ(record_u16(avi.bytes, c.offset + 8 + 7), 0x0178) << "zlib header";
      }
    } else {
      EXPECT_EQ(e.flags, 16u);
      EXPECT_EQ(c.size, 630u);
    }
  }
  EXPECT_GT(odd, 0) << "some video chunks have odd sizes";

  std::vector<Bytes> decoded = decode_all(avi);
  ASSERT_EQ(decoded.size(), expected.size());
  for (size_t f = 0; f < decoded.size(); ++f) ASSERT_EQ(decoded[f], expected[f]) << "frame " << f;

  if (!record_have_tool("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
  expect_ffmpeg_frames(path(), scratch.path(), expected);
}

TEST_F(RecorderTest, CapturedPictureAndPaletteRules) {
  // Before the first presentation the recording shows the current screen.
  std::memset(draw_target, 3, FRAME_BYTES);
  ASSERT_EQ(recorder_open(path().c_str(), RECORDER_FAST), REC_OK);
  EXPECT_EQ(recorder_open(scratch.file("other.avi").c_str(), 0), REC_OK) << "already open";
  EXPECT_FALSE(std::filesystem::exists(scratch.file("other.avi")));
  Bytes start_palette(palette_shadow, palette_shadow + PALETTE_BYTES);
  uint32_t fixed = time_now();
  recorder_frame();
  EXPECT_EQ(time_now(), fixed + 1) << "one Tick of show time per recorded frame";

  // A presented picture is recorded with the palette of its presentation ...
  std::memset(draw_target, 5, FRAME_BYTES);
  present();
  palette_shadow[3 * 5] ^= 1;  // changed after the presentation
  Bytes shown_palette = start_palette;
  recorder_frame();
  // ... and a frame without presentation repeats it with the palette as it stood after the last
  // recorder_frame, here the changed one.
  Bytes changed_palette(palette_shadow, palette_shadow + PALETTE_BYTES);
  std::memset(draw_target, 7, FRAME_BYTES);  // drawn but not presented: not recorded
  recorder_frame();
  recorder_close();

  RecordAvi avi = record_parse_avi(path());
  std::vector<Bytes> frames = decode_all(avi);
  ASSERT_EQ(frames.size(), 3u);
  Bytes threes(FRAME_BYTES, 3), fives(FRAME_BYTES, 5);
  EXPECT_EQ(frames[0], expected_rgb(threes.data(), start_palette.data(), 256));
  EXPECT_EQ(frames[1], expected_rgb(fives.data(), shown_palette.data(), 256));
  EXPECT_EQ(frames[2], expected_rgb(fives.data(), changed_palette.data(), 256));
  EXPECT_NE(frames[1], frames[2]);
  EXPECT_EQ(post_present_hook, nullptr);
}

TEST_F(RecorderTest, TimedRecordingFadesPictureAndSoundToTheEnd) {
  // A constant tone: every mixed sample has the same value until the fade.
  int slot = slot_with(230000, 22050, [](uint32_t) { return 12000; });
  ASSERT_GE(slot, 0);
  ASSERT_EQ(sound_play(slot, VOLUME_FULL, PITCH_NORMAL), SOUND_OK);
  std::memset(draw_target, 1, FRAME_BYTES);
  palette_shadow[3] = palette_shadow[4] = palette_shadow[5] = 63;  // entry 1 is white

  recorder_set_limits(10 * 70, 3 * 70);
  ASSERT_EQ(recorder_open(path().c_str(), RECORDER_FAST), REC_OK);
  uint32_t calls = 0;
  while (recorder.open && calls < 1000) {
    recorder_frame();
    ++calls;
  }
  EXPECT_EQ(calls, 700u);
  EXPECT_EQ(quit_requested.load(), 1u);
  EXPECT_EQ(recorder_status(), REC_OK);
  EXPECT_EQ(recorder_frames(), 700u);

  RecordAvi avi = record_parse_avi(path());
  ASSERT_EQ(avi.error, "");
  EXPECT_EQ(record_u32(avi.bytes, 140), 700u);
  EXPECT_EQ(record_u32(avi.bytes, 264), 220500u);

  std::vector<Bytes> frames = decode_all(avi);
  ASSERT_EQ(frames.size(), 700u);
  for (uint32_t f = 0; f < 700; ++f) {
    uint32_t fade = f < 490 ? 256 : (699 - f) * 256 / 210;
    ASSERT_EQ(frames[f][0], (255 * fade) >> 8) << "frame " << f;
  }
  EXPECT_EQ(frames[489][0], 255);
  EXPECT_EQ(frames[699][0], 0);

  std::vector<int16_t> samples;
  for (const RecordChunk& c : avi.chunks) {
    if (c.id != "01wb") continue;
    for (uint32_t i = 0; i < c.size; i += 2) {
      samples.push_back(int16_t(record_u16(avi.bytes, c.offset + 8 + i)));
    }
  }
  ASSERT_EQ(samples.size(), 220500u);
  int16_t level = samples[100000];
  ASSERT_NE(level, 0);
  for (uint32_t s = 2000; s <= 154350; ++s) ASSERT_EQ(samples[s], level) << "sample " << s;
  for (uint32_t s = 154351; s < 220500; ++s) {
    uint32_t gain = ((220500 - s) >> 1) * 65536 / 33075;
    ASSERT_EQ(samples[s], int16_t((level * int32_t(gain >> 1)) >> 15)) << "sample " << s;
  }
  EXPECT_LT(samples[154351], level);
  EXPECT_EQ(samples[220499], 0);
}

TEST_F(RecorderTest, FadeLongerThanTheRecordingCoversItWhole) {
  recorder_set_limits(5 * 70, 20 * 70);
  EXPECT_EQ(recorder.fade_length, 350u);
  EXPECT_EQ(recorder_fade_factor(), 349u * 256 / 350);  // fading from the first frame
  EXPECT_EQ(audio_fade_gain(0), (110250u >> 1) * 65536 / (110250 >> 1));
  EXPECT_LT(audio_fade_gain(1), 65536u);

  struct Case {
    uint32_t limit, fade, sample, gain;
  };
  const Case gains[] = {
      {700, 210, 154350, 65536},  // the fade's first sample is untouched
      {700, 210, 154351, (66149u >> 1) * 65536 / 33075},
      {700, 210, 220499, 0},  // (1 >> 1) = 0
      {700, 210, 220500, 0},
      {0, 210, 220500, 65536},  // no limit: no fade
      {700, 0, 220499, 65536},  // no fade length
  };
  for (const Case& c : gains) {
    recorder_set_limits(c.limit, c.fade);
    EXPECT_EQ(audio_fade_gain(c.sample), c.gain) << c.limit << " " << c.fade << " " << c.sample;
  }
  recorder_set_limits(0, 1400);
  EXPECT_EQ(recorder.fade_length, 1400u) << "without a limit the fade is kept as given";
}

TEST_F(RecorderTest, PacesToTheTickClockUnlessFast) {
  timer_install();
  ASSERT_EQ(recorder_open(path().c_str(), 0), REC_OK);
  uint32_t opened = tick_count.load();
  for (int i = 0; i < 10; ++i) recorder_frame();
  EXPECT_EQ(tick_count.load() - opened, 10u) << "each frame waits for its Tick";
  recorder_close();
  recorder_reset();

  uint32_t before = tick_count.load();
  ASSERT_EQ(recorder_open(scratch.file("fast.avi").c_str(), RECORDER_FAST), REC_OK);
  for (int i = 0; i < 10; ++i) recorder_frame();
  EXPECT_EQ(tick_count.load(), before) << "/FAST never waits";
  recorder_close();
  timer_remove();
}

TEST_F(RecorderTest, PacesToACapturingCardForAtMostThreeTicks) {
  sound_stop();
  sound_reset();
  setenv("BLASTER", "A220 I7 D1 H5 T6", 1);
  ASSERT_EQ(sound_start_recording(), SOUND_START_OK);
  ASSERT_TRUE(sound_card_capturing());
  timer_install();
  ASSERT_EQ(recorder_open(path().c_str(), 0), REC_OK);
  card_set_play_index(0);  // the card stands still: the queue only grows
  std::vector<uint32_t> waited;
  for (int i = 0; i < 6; ++i) {
    uint32_t before = tick_count.load();
    recorder_frame();
    waited.push_back(tick_count.load() - before);
  }
  // 315 samples are queued per frame; the wait starts once more than 1102 are queued.
  EXPECT_EQ(waited, (std::vector<uint32_t>{0, 0, 0, 3, 3, 3}));
  recorder_close();
  timer_remove();
}

TEST_F(RecorderTest, StoppedEarlyTheFileIsComplete) {
  ASSERT_EQ(recorder_open(path().c_str(), RECORDER_FAST), REC_OK);
  record_varied(7);
  recorder_close();  // what shutdown does after Escape
  RecordAvi avi = record_parse_avi(path());
  ASSERT_EQ(avi.error, "");
  EXPECT_EQ(avi.index.size(), 14u);
  EXPECT_EQ(record_u32(avi.bytes, 48), 7u);
  EXPECT_EQ(record_u32(avi.bytes, 4), avi.bytes.size() - 8);
  if (!record_have_tool("ffprobe")) GTEST_SKIP() << "ffprobe is not installed";
  RunResult probe =
      run_command({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v",
                   "-show_entries", "stream=nb_read_frames", "-of", "csv=p=0", path()},
                  {.folder = scratch.path()});
  EXPECT_EQ(probe.out, "7\n") << probe.err;
}

TEST_F(RecorderTest, FileThatCannotBeCreated) {
  EXPECT_EQ(recorder_open(scratch.file("missing/t.avi").c_str(), 0), REC_CANNOT_CREATE);
  EXPECT_EQ(recorder_status(), REC_CANNOT_CREATE);
  EXPECT_FALSE(recorder.open);
  EXPECT_EQ(post_present_hook, nullptr);
  recorder_frame();  // not open: nothing happens
  EXPECT_EQ(recorder_frames(), 0u);
}

TEST_F(RecorderTest, EveryAllocationAtOpenCanFail) {
  for (int n = 1; n <= 7; ++n) {
    recorder_reset();
    mem_fail_after(n);
    EXPECT_EQ(recorder_open(path().c_str(), 0), REC_NO_MEMORY) << "allocation " << n;
    EXPECT_FALSE(recorder.open);
    EXPECT_EQ(recorder.capture_frame, nullptr);
    EXPECT_EQ(avi.file, nullptr);
    alloc_reset();
  }
  EXPECT_FALSE(std::filesystem::exists(path())) << "no file is created without its buffers";
  recorder_reset();
  EXPECT_EQ(recorder_open(path().c_str(), 0), REC_OK);
}

TEST_F(RecorderTest, IndexThatCannotGrowEndsTheRecordingWithAnIndexedFile) {
  // The first growth (the index is still empty) and the second (4096 entries in use).
  for (uint32_t before : {0u, 2048u}) {
    SCOPED_TRACE(before);
    recorder_reset();
    quit_requested.store(0);
    ASSERT_EQ(recorder_open(path().c_str(), RECORDER_FAST), REC_OK);
    for (uint32_t i = 0; i < before; ++i) recorder_frame();
    ASSERT_TRUE(recorder.open);
    mem_fail_after(1);
    recorder_frame();  // the video chunk is written, its entry cannot be added
    alloc_reset();
    EXPECT_FALSE(recorder.open);
    EXPECT_EQ(quit_requested.load(), 1u);
    EXPECT_EQ(recorder_status(), REC_NO_MEMORY);
    EXPECT_EQ(recorder_frames(), before + 1);

    RecordAvi avi = record_parse_avi(path());
    ASSERT_EQ(avi.error, "");
    EXPECT_TRUE(avi.has_index);
    EXPECT_EQ(avi.index.size(), 2 * before);
    ASSERT_EQ(avi.chunks.size(), 2 * before + 1) << "the last video chunk stays, without its sound";
    EXPECT_EQ(avi.chunks.back().id, "00dc");
    EXPECT_EQ(record_u32(avi.bytes, 4), avi.bytes.size() - 8);
    EXPECT_EQ(record_u32(avi.bytes, 48), before + 1);
  }
}

TEST_F(RecorderTest, WriteErrorLeavesTheFileUnpatched) {
  ASSERT_EQ(recorder_open(path().c_str(), RECORDER_FAST), REC_OK);
  record_varied(3);
  avi_set_error(REC_WRITE_ERROR);  // as a failed fwrite does
  avi_set_error(REC_NO_MEMORY);    // the first error wins
  recorder_frame();
  EXPECT_FALSE(recorder.open);
  EXPECT_EQ(quit_requested.load(), 1u);
  EXPECT_EQ(recorder_status(), REC_WRITE_ERROR);
  RecordAvi avi = record_parse_avi(path());
  EXPECT_FALSE(avi.has_index);
  EXPECT_EQ(record_u32(avi.bytes, 4), 0u) << "RIFF size";
  EXPECT_EQ(record_u32(avi.bytes, 48), 0u) << "total frames";
}

TEST_F(RecorderTest, FullDiskIsAWriteError) {
  // The header's list sizes are patched by seeking, which writes the buffer out: /dev/full
  // fails the open itself.
  EXPECT_EQ(recorder_open("/dev/full", RECORDER_FAST), REC_WRITE_ERROR);
  EXPECT_FALSE(recorder.open);
  EXPECT_EQ(post_present_hook, nullptr);

  // A disk that fills during the recording: the file size limit makes writes fail there.
  bool opened = false;
  {
    FileSizeLimit limit(300000);
    ASSERT_TRUE(limit.set());
    recorder_reset();
    opened = recorder_open(path().c_str(), RECORDER_FAST) == REC_OK;
    if (opened) record_varied(2000);
  }
  ASSERT_TRUE(opened);
  EXPECT_FALSE(recorder.open);
  EXPECT_EQ(quit_requested.load(), 1u);
  EXPECT_EQ(recorder_status(), REC_WRITE_ERROR);
  EXPECT_EQ(recorder_error_number(), EFBIG);
  EXPECT_GT(recorder_frames(), 0u);
  EXPECT_LT(recorder_frames(), 2000u);
  RecordAvi avi = record_parse_avi(path());
  EXPECT_FALSE(avi.has_index);
  EXPECT_EQ(record_u32(avi.bytes, 4), 0u) << "RIFF size left unpatched";
}

// The error number beside the status: the failed call's errno, 0 when no call failed.
TEST_F(RecorderTest, ErrorNumberTellsWhichCallFailed) {
  EXPECT_EQ(recorder_open(scratch.file("missing/t.avi").c_str(), 0), REC_CANNOT_CREATE);
  EXPECT_EQ(recorder_error_number(), ENOENT);

  recorder_reset();
  EXPECT_EQ(recorder_open("/dev/full", RECORDER_FAST), REC_WRITE_ERROR);
  EXPECT_EQ(recorder_error_number(), ENOSPC);

  recorder_reset();
  mem_fail_after(1);
  EXPECT_EQ(recorder_open(path().c_str(), 0), REC_NO_MEMORY);
  alloc_reset();
  EXPECT_EQ(recorder_error_number(), 0);

  recorder_reset();
  recorder_set_size_guard(100000);
  ASSERT_EQ(recorder_open(path().c_str(), RECORDER_FAST), REC_OK);
  record_varied(500);
  EXPECT_EQ(recorder_status(), REC_SIZE_LIMIT);
  EXPECT_EQ(recorder_error_number(), 0);

  // A successful recording after a failed one clears it.
  recorder_reset();
  ASSERT_EQ(recorder_open(path().c_str(), RECORDER_FAST), REC_OK);
  record_varied(3);
  recorder_close();
  EXPECT_EQ(recorder_status(), REC_OK);
  EXPECT_EQ(recorder_error_number(), 0);
}

TEST_F(RecorderTest, SizeGuardClosesACompleteFile) {
  recorder_set_size_guard(200000);
  ASSERT_EQ(recorder_open(path().c_str(), RECORDER_FAST), REC_OK);
  record_varied(1000);
  EXPECT_FALSE(recorder.open);
  EXPECT_EQ(quit_requested.load(), 1u);
  EXPECT_EQ(recorder_status(), REC_SIZE_LIMIT);
  uint32_t frames = recorder_frames();
  EXPECT_GT(frames, 0u);
  EXPECT_LT(frames, 1000u);

  RecordAvi avi = record_parse_avi(path());
  ASSERT_EQ(avi.error, "");
  EXPECT_EQ(avi.index.size(), 2 * frames);
  EXPECT_EQ(record_u32(avi.bytes, 48), frames);
  // The guard is checked before each frame: the last frame began at or below it.
  size_t last_frame_start = avi.chunks[avi.chunks.size() - 2].offset;
  EXPECT_LE(last_frame_start, 200000u);
  EXPECT_GT(avi.movi_end, 200000u);
}
}  // namespace
