// Graffiti lettering: word lengths and the ring of buffers, the stroke font, and the colours
// and draws of tags and throw-ups.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>

#include "effects/graffiti.h"
#include "support/fx_canvas.h"

namespace {

class GraffitiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fx_reset_all();
    rng_seed(rng, 4242);
  }
  Rng rng;
};

TEST_F(GraffitiTest, WordsStayInBoundsAndUseThePool) {
  const std::string pool = "KRSZXMNWVTEAOKRZSE";
  struct Case {
    int min_len, max_len, shortest, longest;
  };
  const Case cases[] = {
      {3, 6, 3, 6},  {3, 5, 3, 5}, {5, 3, 5, 5},  // the range collapses to min_len
      {0, 1, 2, 2},                               // at least 2
      {2, 30, 2, 7},                              // at most 7
  };
  for (const Case& c : cases) {
    std::set<size_t> lengths;
    for (int i = 0; i < 400; ++i) {
      const char* word = graffiti_word(rng, c.min_len, c.max_len);
      const size_t n = std::strlen(word);
      lengths.insert(n);
      for (size_t k = 0; k < n; ++k) ASSERT_NE(pool.find(word[k]), std::string::npos);
    }
    EXPECT_EQ(*lengths.begin(), static_cast<size_t>(c.shortest)) << c.min_len << ".." << c.max_len;
    EXPECT_EQ(*lengths.rbegin(), static_cast<size_t>(c.longest)) << c.min_len << ".." << c.max_len;
  }
}

TEST_F(GraffitiTest, NineWordsReuseTheFirstBuffer) {
  const char* words[9];
  std::string second;
  for (int i = 0; i < 9; ++i) {
    words[i] = graffiti_word(rng, 3, 6);
    if (i == 1) second = words[1];
  }
  std::set<const char*> distinct(words, words + 8);
  EXPECT_EQ(distinct.size(), 8u);
  EXPECT_EQ(words[8], words[0]);
  EXPECT_EQ(second, words[1]);  // still valid after seven more words
}

TEST_F(GraffitiTest, OnlyCapitalsDrawAndDrawJitter) {
  FxCanvas canvas;
  const Rng before = rng;
  stroke_letter(rng, 'a', 50, 50, 20, 30, 0, 1, 9);
  stroke_letter(rng, '!', 50, 50, 20, 30, 0, 1, 9);
  EXPECT_TRUE(fx_same_rng(rng, before));
  EXPECT_EQ(canvas.count_not(0), 0);
  // J's lone "05" makes its two jitter draws but no line: 5 pairs, 10 draws.
  Rng expected = rng;
  for (int i = 0; i < 10; ++i) rng_next(expected);
  stroke_letter(rng, 'J', 50, 50, 20, 30, 0, 1, 9);
  EXPECT_TRUE(fx_same_rng(rng, expected));
  // I: one vertical stroke from grid (2,0) to (2,6), jittered by at most one pixel.
  canvas.fill(0);
  stroke_letter(rng, 'I', 100, 40, 20, 60, 0, 1, 9);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      if (canvas.at(x, y) == 0) continue;
      EXPECT_GE(x, 109);
      EXPECT_LE(x, 111);
      EXPECT_GE(y, 39);
      EXPECT_LE(y, 101);
    }
  }
  EXPECT_GE(canvas.count_not(0), 59);
}

TEST_F(GraffitiTest, SlantMovesTheTopRightAndTheBottomNot) {
  FxCanvas canvas;
  stroke_letter(rng, 'L', 100, 40, 40, 60, 30, 1, 9);
  // L: grid (0,0) down to (0,6), then right to (4,6); jitter moves each point by one pixel.
  int top_y = 200, top_x = -1, left_x = 320;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      if (canvas.at(x, y) == 0) continue;
      if (y < top_y) {
        top_y = y;
        top_x = x;
      }
      left_x = std::min(left_x, x);
    }
  }
  EXPECT_NEAR(top_y, 40, 1);
  EXPECT_NEAR(top_x, 130, 1);   // the top moves right by the slant
  EXPECT_NEAR(left_x, 100, 1);  // the bottom not at all
}

TEST_F(GraffitiTest, TagsUseOneInkAndThrowUpsItsFills) {
  for (int i = 0; i < 40; ++i) {
    FxCanvas canvas(70);
    tag_draw(rng, 80, 80, 60, 14, 2 + i % 2);
    std::set<int> colours;
    for (uint8_t p : canvas.pixels()) {
      if (p != 70) colours.insert(p);
    }
    ASSERT_EQ(colours.size(), 1u);
    EXPECT_TRUE(*colours.begin() == 2 || *colours.begin() == 178);
  }
  const int bases[] = {64, 128, 160, 192};
  for (int base : bases) {
    FxCanvas canvas(70);
    throwup_draw(rng, 80, 80, 50, 12, base, 2);  // width 2: never outlined
    for (uint8_t p : canvas.pixels()) {
      if (p == 70) continue;
      ASSERT_GE(p, base + 17);
      ASSERT_LE(p, base + 25);
    }
    EXPECT_GT(canvas.count_not(70), 50);
  }
}

TEST_F(GraffitiTest, ThrowUpWithTagColourAndThinPenIsATag) {
  Rng a = rng, b = rng;
  FxCanvas canvas;
  graffiti_reset();
  throwup_draw(a, 40, 60, 50, 12, 96, 1);
  const std::vector<uint8_t> as_throwup = canvas.pixels();
  canvas.fill(0);
  graffiti_reset();
  tag_draw(b, 40, 60, 50, 12, 2);
  EXPECT_EQ(canvas.pixels(), as_throwup);
  EXPECT_TRUE(fx_same_rng(a, b));
}

TEST_F(GraffitiTest, OutlinedThrowUpPaintsBlackUnderItsFill) {
  // Width 3 tosses the outline coin; over a few throw-ups both outcomes occur.
  int outlined = 0, plain = 0;
  for (int i = 0; i < 12; ++i) {
    FxCanvas canvas(70);
    throwup_draw(rng, 60, 80, 60, 16, 128, 3);
    bool black = false;
    for (uint8_t p : canvas.pixels()) black = black || p == 2;
    (black ? outlined : plain)++;
  }
  EXPECT_GT(outlined, 0);
  EXPECT_GT(plain, 0);
}

TEST_F(GraffitiTest, SameGeneratorSameWriting) {
  Rng a = rng, b = rng;
  FxCanvas canvas;
  tag_draw(a, 30, 30, 70, 16, 3);
  throwup_draw(a, 30, 100, 60, 14, 160, 4);
  const std::vector<uint8_t> first = canvas.pixels();
  canvas.fill(0);
  tag_draw(b, 30, 30, 70, 16, 3);
  throwup_draw(b, 30, 100, 60, 14, 160, 4);
  EXPECT_EQ(canvas.pixels(), first);
  EXPECT_EQ(fx_digest(first), 6041557311311610953uLL) << "regression digest";
}

}  // namespace
