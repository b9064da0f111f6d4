// Deflate writer: the symbols it chooses (read back by a small fixed-Huffman parser), exact
// bit patterns of the codes, and a streaming round trip through zlib's inflate.
#include <gtest/gtest.h>
#include <zlib.h>

#include <array>
#include <cstring>
#include <random>
#include <vector>

#include "record/deflate.h"

namespace {
std::vector<uint8_t> sunk;
std::vector<size_t> sink_sizes;

void collect(const uint8_t* bytes, size_t count) {
  sunk.insert(sunk.end(), bytes, bytes + count);
  sink_sizes.push_back(count);
}

void start() {
  sunk.clear();
  sink_sizes.clear();
  deflate_reset(collect);
}

// One symbol of a fixed-Huffman block: a literal, or a match (length, distance).
struct Symbol {
  uint32_t literal;  // 0..255, or 256 for a match
  uint32_t length;
  uint32_t distance;
  bool operator==(const Symbol&) const = default;
};
Symbol lit(uint32_t byte) { return {byte, 0, 0}; }
Symbol match(uint32_t length, uint32_t distance) { return {256, length, distance}; }

std::ostream& operator<<(std::ostream& os, const Symbol& s) {
  if (s.literal < 256) return os << "lit(" << s.literal << ")";
  return os << "match(" << s.length << "," << s.distance << ")";
}

// Reads a stream least significant bit first, as RFC 1951 packs it.
struct BitReader {
  const std::vector<uint8_t>& bytes;
  size_t bit = 0;
  uint32_t bits(uint32_t n) {  // n bits, first one in bit 0
    uint32_t v = 0;
    for (uint32_t i = 0; i < n; ++i, ++bit) v |= ((bytes.at(bit / 8) >> (bit % 8)) & 1u) << i;
    return v;
  }
  uint32_t code(uint32_t n) {  // n bits of a Huffman code, most significant first
    uint32_t v = 0;
    for (uint32_t i = 0; i < n; ++i) v = v << 1 | bits(1);
    return v;
  }
};

// Decodes one fixed-Huffman block (header included) into symbols, up to its end of block.
std::vector<Symbol> parse_fixed_block(BitReader& in) {
  static const uint32_t length_base[] = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                         15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                         67, 83, 99, 115, 131, 163, 195, 227, 258};
  static const uint32_t length_extra[] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                          2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
  static const uint32_t dist_base[] = {
      1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
      193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
  EXPECT_EQ(in.bits(1), 0u) << "final flag";
  EXPECT_EQ(in.bits(2), 1u) << "block type";
  std::vector<Symbol> out;
  for (;;) {
    uint32_t symbol;
    uint32_t c = in.code(7);
    if (c <= 23) {
      symbol = c + 256;
    } else {
      c = c << 1 | in.bits(1);
      if (c >= 48 && c <= 191) {
        symbol = c - 48;
      } else if (c >= 192 && c <= 199) {
        symbol = c + 88;
      } else {
        c = c << 1 | in.bits(1);
        symbol = c - 256;  // 400..511 -> 144..255
      }
    }
    if (symbol < 256) {
      out.push_back(lit(symbol));
      continue;
    }
    if (symbol == 256) return out;
    uint32_t li = symbol - 257;
    uint32_t length = length_base[li] + in.bits(length_extra[li]);
    uint32_t dc = in.code(5);
    uint32_t dextra = dc < 4 ? 0 : dc / 2 - 1;
    out.push_back(match(length, dist_base[dc] + in.bits(dextra)));
  }
}

// Symbols of one compressed chunk in its own frame; also checks the frame's sync marker.
std::vector<Symbol> symbols_of(const uint8_t* data, const uint8_t* reference, uint32_t n) {
  start();
  deflate_begin_block();
  deflate_compress(data, reference, n);
  deflate_end_frame();
  BitReader in{sunk};
  std::vector<Symbol> symbols = parse_fixed_block(in);
  EXPECT_EQ(in.bits(1), 0u);
  EXPECT_EQ(in.bits(2), 0u) << "stored block";
  EXPECT_EQ(sunk.size(), (in.bit + 7) / 8 + 4);
  EXPECT_EQ(std::vector<uint8_t>(sunk.end() - 4, sunk.end()),
            (std::vector<uint8_t>{0, 0, 255, 255}));
  return symbols;
}

std::vector<uint8_t> random_bytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(n);
  for (auto& b : v) b = uint8_t(rng());
  return v;
}

TEST(Deflate, EqualBytesWithoutReferenceRunAtDistanceFour) {
  std::vector<uint8_t> data(1280, 0x5A);
  std::vector<Symbol> expected(4, lit(0x5A));
  for (int i = 0; i < 4; ++i) expected.push_back(match(258, 4));
  expected.push_back(match(244, 4));
  EXPECT_EQ(symbols_of(data.data(), nullptr, 1280), expected);
}

TEST(Deflate, ChunkEqualToItsReferenceCopiesFromIt) {
  std::vector<uint8_t> reference = random_bytes(1280, 7);
  std::vector<Symbol> expected(4, match(258, 1280));
  expected.push_back(match(248, 1280));
  EXPECT_EQ(symbols_of(reference.data(), reference.data(), 1280), expected);
}

TEST(Deflate, TieBetweenTheTwoRunsGoesToDistanceFour) {
  // A repeating pixel equal to the row above: from position 258 both runs are 258 long.
  std::vector<uint8_t> data(1280);
  for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i % 4 + 1);
  std::vector<uint8_t> reference = data;
  std::vector<Symbol> expected = {match(258, 1280), match(258, 4), match(258, 4), match(258, 4),
                                  match(248, 4)};
  EXPECT_EQ(symbols_of(data.data(), reference.data(), 1280), expected);
}

TEST(Deflate, RunsShorterThanThreeAreLiterals) {
  struct Case {
    std::vector<uint8_t> data;
    std::vector<Symbol> symbols;
  };
  const Case cases[] = {
      // Two bytes repeat the bytes four back: literals.
      {{1, 2, 3, 4, 1, 2, 9, 9}, {lit(1), lit(2), lit(3), lit(4), lit(1), lit(2), lit(9), lit(9)}},
      // Three do: a match of length 3 at distance 4.
      {{1, 2, 3, 4, 1, 2, 3, 9}, {lit(1), lit(2), lit(3), lit(4), match(3, 4), lit(9)}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(symbols_of(c.data.data(), nullptr, uint32_t(c.data.size())), c.symbols);
  }
  // The reference alone: two equal bytes stay literals, three make a match at distance n.
  std::vector<uint8_t> data = {7, 8, 9, 10, 11, 12};
  std::vector<uint8_t> two = {7, 8, 0, 0, 0, 0};
  std::vector<uint8_t> three = {7, 8, 9, 0, 0, 0};
  EXPECT_EQ(symbols_of(data.data(), two.data(), 6),
            (std::vector<Symbol>{lit(7), lit(8), lit(9), lit(10), lit(11), lit(12)}));
  EXPECT_EQ(symbols_of(data.data(), three.data(), 6),
            (std::vector<Symbol>{match(3, 6), lit(10), lit(11), lit(12)}));
}

TEST(Deflate, CodesHaveTheirExactBits) {
  struct Case {
    uint32_t length;
    uint32_t distance;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      // Symbol 257 = 0000001, distance code 3 = 00011.
      {3, 4, {0x40, 0x0C}},
      // Length 258 is symbol 285 = 11000101 with no extra bits (not 284 + 31), then 00011.
      {258, 4, {0xA3, 0x18}},
      // 257 is symbol 284 = 11000100 with extra 30 (5 bits), then code 11 with extra 15.
      {257, 64, {0x23, 0x5E, 0x3F}},
  };
  for (const Case& c : cases) {
    start();
    deflate_put_match(c.length, c.distance);
    deflate_align();
    deflate_flush();
    EXPECT_EQ(sunk, c.bytes) << c.length << " at " << c.distance;
  }
  // Literal boundaries of the fixed code, one by one: 0, 143, 144, 255, 256, 279, 280, 287.
  const std::pair<uint32_t, std::vector<uint8_t>> literals[] = {
      {0, {0x0C}},          // 00110000
      {143, {0xFD}},        // 10111111
      {144, {0x13, 0x00}},  // 110010000
      {255, {0xFF, 0x01}},  // 111111111
      {256, {0x00}},        // 0000000
      {279, {0x74}},        // 0010111
      {280, {0x03}},        // 11000000
      {287, {0xE3}},        // 11000111
  };
  for (const auto& [symbol, bytes] : literals) {
    start();
    deflate_put_literal(symbol);
    deflate_align();
    deflate_flush();
    EXPECT_EQ(sunk, bytes) << "symbol " << symbol;
  }
}

// A stream of frames as the ZMBV encoder makes it: each frame is one block of chunks, each
// chunk referring to the one before it, ended by the sync marker; zlib must give back exactly
// the input, frame by frame, until the stream restarts.
TEST(Deflate, StreamingRoundTripThroughZlib) {
  std::mt19937 rng(2024);
  z_stream z{};
  bool z_open = false;
  std::vector<uint8_t> previous_chunk;
  for (int frame = 0; frame < 60; ++frame) {
    bool key = frame % 20 == 0;
    start();
    deflate_clear();
    std::vector<uint8_t> expected;
    if (key) {
      deflate_put_byte(0x78);
      deflate_put_byte(0x01);
      if (z_open) inflateEnd(&z);
      z = z_stream{};
      ASSERT_EQ(inflateInit(&z), Z_OK);
      z_open = true;
    }
    deflate_begin_block();
    uint32_t size = std::array<uint32_t, 3>{64, 520, 1280}[frame % 3];
    const uint8_t* reference = nullptr;
    std::vector<std::vector<uint8_t>> chunks;
    int chunk_count = frame % 7 == 3 ? 60 : 1 + int(rng() % 12);  // some frames exceed 16 KB
    for (int c = 0; c < chunk_count; ++c) {
      std::vector<uint8_t> chunk(size);
      switch (rng() % 4) {
        case 0:  // random
          for (auto& b : chunk) b = uint8_t(rng());
          break;
        case 1:  // runs of pixels with a few breaks
          for (uint32_t i = 0; i < size; ++i)
            chunk[i] = uint8_t(i % 4 + (rng() % 50 == 0 ? rng() : 0));
          break;
        case 2:  // unchanged from the chunk before
          if (reference) std::memcpy(chunk.data(), reference, size);
          break;
        default:  // the chunk before with a few bytes changed
          if (reference) std::memcpy(chunk.data(), reference, size);
          for (int k = 0; k < 5; ++k) chunk[rng() % size] ^= uint8_t(1 + rng() % 255);
      }
      chunks.push_back(std::move(chunk));
      deflate_compress(chunks.back().data(), reference, size);
      expected.insert(expected.end(), chunks.back().begin(), chunks.back().end());
      reference = chunks.back().data();
    }
    deflate_end_frame();
    ASSERT_EQ(deflate_writer.pending, 0u);
    for (size_t i = 0; i + 1 < sink_sizes.size(); ++i)
      EXPECT_EQ(sink_sizes[i], DEFLATE_BUFFER_BYTES);

    std::vector<uint8_t> got(expected.size() + 64);
    z.next_in = sunk.data();
    z.avail_in = uInt(sunk.size());
    z.next_out = got.data();
    z.avail_out = uInt(got.size());
    ASSERT_EQ(inflate(&z, Z_SYNC_FLUSH), Z_OK) << "frame " << frame;
    ASSERT_EQ(z.avail_in, 0u);
    got.erase(got.end() - long(z.avail_out), got.end());
    ASSERT_EQ(got, expected) << "frame " << frame;
  }
  inflateEnd(&z);
}

// The choice every position gets, worked out the plain way: the longer of the two runs (the
// one at distance 4 on a tie), a match from 3 bytes on, else a literal; the bits then go out
// through the writer's one-symbol calls. The fast writer must give the same bytes, sent to the
// sink in the same pieces, from any bit position and across the buffer's end.
void plain_compress(const uint8_t* data, const uint8_t* reference, uint32_t n) {
  auto run = [&](const uint8_t* other, uint32_t pos) {
    uint32_t k = 0;
    while (pos + k < n && k < DEFLATE_MAX_MATCH && data[pos + k] == other[pos + k]) ++k;
    return k;
  };
  bool up_allowed = reference && n <= 32768;
  for (uint32_t pos = 0; pos < n;) {
    uint32_t left = pos >= 4 ? run(data - 4, pos) : 0;
    uint32_t up = up_allowed ? run(reference, pos) : 0;
    uint32_t best = left >= up ? left : up;
    if (best < 3) {
      deflate_put_literal(data[pos]);
      pos += 1;
    } else {
      deflate_put_match(best, left >= up ? 4 : n);
      pos += best;
    }
  }
}

TEST(Deflate, FastWriterMatchesThePlainOne) {
  std::mt19937 rng(77);
  struct Case {
    const char* name;
    uint32_t size;
    int kind;
  };
  const Case cases[] = {
      {"random row", 1280, 0},
      {"pixels with zero top bytes", 1280, 1},
      {"mostly zero XOR block row", 64, 2},
      {"reference with changes", 1280, 3},
      {"short chunks", 5, 0},
      {"short repeats", 11, 4},
      {"long repeats", 4000, 4},
      {"too far for the reference", 40000, 3},
      {"block table", 520, 5},
      {"runs ending near the end", 23, 2},
      // Chunks from 16 bytes on take word steps at their first four and last seven bytes too.
      {"one byte short of word steps", 15, 3},
      {"shortest chunk of word steps", 16, 3},
      {"repeats into the last bytes", 17, 4},
      {"block row against its reference", 64, 3},
      {"a long run, then seven bytes", 71, 4},
      {"zero block row from a reference", 64, 2},
  };
  for (const Case& c : cases) {
    for (uint32_t lead_bits = 0; lead_bits < 8; lead_bits += 3) {
      std::vector<uint8_t> reference(c.size);
      std::vector<uint8_t> data(c.size);
      for (auto& b : reference) b = uint8_t(rng() % 4 == 0 ? rng() : 0);
      for (uint32_t i = 0; i < c.size; ++i) {
        switch (c.kind) {
          case 0: data[i] = uint8_t(rng()); break;
          case 1: data[i] = i % 4 == 3 ? 0 : uint8_t(rng() % 7); break;
          case 2: data[i] = rng() % 9 == 0 ? uint8_t(rng()) : 0; break;
          case 3: data[i] = rng() % 13 == 0 ? uint8_t(rng()) : reference[i]; break;
          case 4: data[i] = i >= 4 && rng() % 40 ? data[i - 4] : uint8_t(rng()); break;
          default: data[i] = i % 2 == 0 && rng() % 5 == 0 ? 1 : 0;
        }
      }
      const uint8_t* ref = c.kind == 5 ? nullptr : reference.data();
      // Enough chunks that the output crosses the buffer's end at several bit positions.
      auto stream = [&](void (*compress)(const uint8_t*, const uint8_t*, uint32_t)) {
        start();
        deflate_put_bits(0x5, lead_bits);
        uint32_t chunks = 1 + 3 * DEFLATE_BUFFER_BYTES / c.size;
        if (chunks > 40) chunks = 40;
        for (uint32_t k = 0; k < chunks; ++k) compress(data.data(), ref, c.size);
        deflate_align();
        deflate_flush();
        return std::make_pair(sunk, sink_sizes);
      };
      auto fast = stream(deflate_compress);
      auto plain = stream(plain_compress);
      EXPECT_EQ(fast.first, plain.first) << c.name << ", " << lead_bits << " bits before";
      EXPECT_EQ(fast.second, plain.second) << c.name << ", " << lead_bits << " bits before";
    }
  }
}
}  // namespace
