// The window's output volume: the level's bounds and mute, what a played block becomes, and
// the character keys that reach it through the viewer's requests (and those that do not).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/viewer.h"
#include "platform/volume.h"

namespace {
struct VolumeTest : ::testing::Test {
  void SetUp() override { volume_reset(); }
  void TearDown() override {
    volume_reset();
    platform_viewer_install(nullptr);
  }
};

std::vector<uint8_t> s16(std::initializer_list<int16_t> samples) {
  std::vector<uint8_t> bytes(samples.size() * 2);
  std::memcpy(bytes.data(), samples.begin(), bytes.size());
  return bytes;
}

TEST_F(VolumeTest, StepsStayWithinSilenceAndFullLevel) {
  EXPECT_EQ(volume_state().level, VOLUME_STEPS);
  volume_step(1);
  EXPECT_EQ(volume_state().level, VOLUME_STEPS) << "above the card's own level";
  for (int i = 0; i < VOLUME_STEPS + 3; ++i) volume_step(-1);
  EXPECT_EQ(volume_state().level, 0);
  volume_step(3);
  EXPECT_EQ(volume_state().level, 3);
  EXPECT_EQ(volume_state().changes, uint32_t(VOLUME_STEPS + 3 + 2));
}

TEST_F(VolumeTest, MuteKeepsTheLevelAndAStepUpUnmutes) {
  volume_step(-4);
  volume_mute_toggle();
  EXPECT_TRUE(volume_state().muted);
  EXPECT_EQ(volume_state().level, 6);
  volume_step(-1);
  EXPECT_TRUE(volume_state().muted) << "a step down leaves the mute on";
  volume_step(1);
  EXPECT_FALSE(volume_state().muted);
  EXPECT_EQ(volume_state().level, 6);
  volume_hush(true);
  EXPECT_EQ(volume_state().changes, 4u) << "the speed's hush is no viewer's change";
  EXPECT_TRUE(volume_state().hushed);
  EXPECT_EQ(volume_state().level, 6);
}

// Known values: half level halves each sample toward zero (the 8-bit card's about 128).
TEST_F(VolumeTest, ScalesWhatIsPlayed) {
  struct Case {
    const char* name;
    VolumeState state;
    AudioFormat format;
    std::vector<uint8_t> in, out;
  };
  const Case cases[] = {
      {"full level untouched",
       {10, false, false, 0},
       AudioFormat::Signed16,
       s16({32767, -32768, 1, -1}),
       s16({32767, -32768, 1, -1})},
      {"half",
       {5, false, false, 0},
       AudioFormat::Signed16,
       s16({1000, -1001, 32767, -32768}),
       s16({500, -500, 16383, -16384})},
      {"a tenth",
       {1, false, false, 0},
       AudioFormat::Signed16,
       s16({1000, -9, 20000}),
       s16({100, 0, 2000})},
      {"muted", {10, true, false, 0}, AudioFormat::Signed16, s16({1234, -4321}), s16({0, 0})},
      {"hushed", {7, false, true, 0}, AudioFormat::Signed16, s16({1234, -4321}), s16({0, 0})},
      {"level 0", {0, false, false, 0}, AudioFormat::Signed16, s16({1234}), s16({0})},
      {"8-bit half",
       {5, false, false, 0},
       AudioFormat::Unsigned8,
       {255, 0, 128, 129, 127},
       {191, 64, 128, 128, 128}},
      {"8-bit muted", {10, true, false, 0}, AudioFormat::Unsigned8, {255, 0, 7}, {128, 128, 128}},
      {"8-bit full untouched",
       {10, false, false, 0},
       AudioFormat::Unsigned8,
       {255, 0, 7},
       {255, 0, 7}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> block = c.in;
    volume_apply(block.data(), int(block.size()), c.format, c.state);
    EXPECT_EQ(block, c.out) << c.name;
  }
}

struct Seen {
  static inline std::vector<ViewerRequest> asked;
  static void ask(ViewerRequest r) { asked.push_back(r); }
};

// The volume is the device's own: its requests never reach the show's hooks; the others do.
TEST_F(VolumeTest, CharacterKeysGoWhereTheyMean) {
  const ViewerHooks hooks{.ask = Seen::ask, .key = nullptr, .waiting = nullptr};
  platform_viewer_install(&hooks);
  Seen::asked.clear();
  struct Case {
    char ch;
    bool means;
    int level;
    bool muted;
    std::vector<ViewerRequest> asked;
  };
  const Case cases[] = {
      {'9', true, 9, false, {}},
      {'9', true, 8, false, {}},
      {'0', true, 9, false, {}},
      {'m', true, 9, true, {}},
      {'m', true, 9, false, {}},
      {'.', true, 9, false, {{ViewerAsk::FrameStep, 1}}},
      {',', true, 9, false, {{ViewerAsk::FrameStep, -1}}},
      {'[', true, 9, false, {{ViewerAsk::SpeedStep, -1}}},
      {']', true, 9, false, {{ViewerAsk::SpeedStep, 1}}},
      {'x', false, 9, false, {}},
      {'M', false, 9, false, {}},
  };
  for (const Case& c : cases) {
    Seen::asked.clear();
    EXPECT_EQ(platform_viewer_char(uint32_t(c.ch)), c.means) << c.ch;
    EXPECT_EQ(volume_state().level, c.level) << c.ch;
    EXPECT_EQ(volume_state().muted, c.muted) << c.ch;
    EXPECT_EQ(Seen::asked, c.asked) << c.ch;
  }
}
}  // namespace
