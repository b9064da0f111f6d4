// The deflate stream writer: fixed Huffman codes only, runs searched at exactly two distances,
// bits packed least significant first into a 16 KB buffer that empties into the sink.
#include "record/deflate.h"

#include <array>
#include <bit>
#include <cstring>

thread_local DeflateWriter deflate_writer;

namespace {
static_assert(std::endian::native == std::endian::little,
              "the run search compares 8 bytes at a time as little-endian words");

// Length codes 257..285 of RFC 1951: the shortest length of each code and its extra bits.
constexpr uint32_t LENGTH_CODES = 29;
// clang-format off
constexpr uint16_t LENGTH_BASE[LENGTH_CODES] = {
    3,   4,   5,   6,   7,   8,   9,   10,   // 257..264: no extra bits
    11,  13,  15,  17,                       // 265..268: 1 extra bit
    19,  23,  27,  31,                       // 269..272: 2
    35,  43,  51,  59,                       // 273..276: 3
    67,  83,  99,  115,                      // 277..280: 4
    131, 163, 195, 227,                      // 281..284: 5
    258,                                     // 285: the longest match, no extra bits
};
constexpr uint8_t LENGTH_EXTRA[LENGTH_CODES] = {
    0, 0, 0, 0, 0, 0, 0, 0,  // 257..264
    1, 1, 1, 1,              // 265..268
    2, 2, 2, 2,              // 269..272
    3, 3, 3, 3,              // 273..276
    4, 4, 4, 4,              // 277..280
    5, 5, 5, 5,              // 281..284
    0,                       // 285
};

// Distance codes 0..29 of RFC 1951: the shortest distance of each code and its extra bits.
constexpr uint32_t DISTANCE_CODES = 30;
constexpr uint16_t DISTANCE_BASE[DISTANCE_CODES] = {
    1,    2,    3,    4,      // 0..3: no extra bits
    5,    7,                  // 4, 5: 1 extra bit
    9,    13,                 // 6, 7: 2
    17,   25,                 // 8, 9: 3
    33,   49,                 // 10, 11: 4
    65,   97,                 // 12, 13: 5
    129,  193,                // 14, 15: 6
    257,  385,                // 16, 17: 7
    513,  769,                // 18, 19: 8
    1025, 1537,               // 20, 21: 9
    2049, 3073,               // 22, 23: 10
    4097, 6145,               // 24, 25: 11
    8193, 12289,              // 26, 27: 12
    16385, 24577,             // 28, 29: 13
};
constexpr uint8_t DISTANCE_EXTRA[DISTANCE_CODES] = {
    0,  0,  0,  0,   // 0..3
    1,  1,  2,  2,   // 4..7
    3,  3,  4,  4,   // 8..11
    5,  5,  6,  6,   // 12..15
    7,  7,  8,  8,   // 16..19
    9,  9,  10, 10,  // 20..23
    11, 11, 12, 12,  // 24..27
    13, 13,          // 28, 29
};
// clang-format on
constexpr uint32_t MAX_DISTANCE = DISTANCE_BASE[DISTANCE_CODES - 1] + (1u << 13) - 1;
constexpr uint32_t DISTANCE_CODE_BITS = 5;

// A piece of the bit stream, ready to be ORed into the accumulator: `length` bits, the first
// one to be sent in bit 0.
struct BitCode {
  uint32_t bits;
  uint32_t length;
};

constexpr uint32_t reverse_bits(uint32_t code, uint32_t n) {
  uint32_t reversed = 0;
  for (uint32_t i = 0; i < n; ++i) reversed |= ((code >> i) & 1u) << (n - 1 - i);
  return reversed;
}

// The fixed Huffman code of a literal/length symbol, most significant bit first.
constexpr BitCode fixed_literal_code(uint32_t symbol) {
  if (symbol <= 143) return {symbol + 48, 8};
  if (symbol <= 255) return {symbol + 256, 9};
  if (symbol <= 279) return {symbol - 256, 7};
  return {symbol - 88, 8};
}

constexpr uint32_t length_index(uint32_t length) {
  uint32_t i = LENGTH_CODES - 1;
  while (LENGTH_BASE[i] > length) --i;
  return i;
}

constexpr uint32_t distance_index(uint32_t distance) {
  uint32_t j = DISTANCE_CODES - 1;
  while (DISTANCE_BASE[j] > distance) --j;
  return j;
}

// Literal/length symbols as sent: the Huffman code reversed for least-significant-first packing.
constexpr std::array<BitCode, 288> LITERAL_BITS = [] {
  std::array<BitCode, 288> table{};
  for (uint32_t s = 0; s < table.size(); ++s) {
    BitCode c = fixed_literal_code(s);
    table[s] = {reverse_bits(c.bits, c.length), c.length};
  }
  return table;
}();

// Match lengths 0..258 as sent (3..258 used): length symbol followed by its extra bits.
constexpr std::array<BitCode, DEFLATE_MAX_MATCH + 1> LENGTH_BITS = [] {
  std::array<BitCode, DEFLATE_MAX_MATCH + 1> table{};
  for (uint32_t length = DEFLATE_MIN_MATCH; length <= DEFLATE_MAX_MATCH; ++length) {
    uint32_t i = length_index(length);
    BitCode symbol = LITERAL_BITS[257 + i];
    table[length] = {symbol.bits | ((length - LENGTH_BASE[i]) << symbol.length),
                     symbol.length + LENGTH_EXTRA[i]};
  }
  return table;
}();

// A distance as sent: 5-bit code followed by its extra bits.
constexpr BitCode distance_bits(uint32_t distance) {
  uint32_t j = distance_index(distance);
  return {
      reverse_bits(j, DISTANCE_CODE_BITS) | ((distance - DISTANCE_BASE[j]) << DISTANCE_CODE_BITS),
      DISTANCE_CODE_BITS + DISTANCE_EXTRA[j]};
}

static_assert(LENGTH_BITS[DEFLATE_MAX_MATCH].length == 8, "length 258 is symbol 285 alone");
static_assert(LITERAL_BITS[257].length == 7 && LITERAL_BITS[257].bits == 0x40,
              "symbol 257 is 0000001");
static_assert(distance_bits(4).length == 5, "distance 4 is code 3 without extra bits");
static_assert(distance_bits(64).length == 9 && (distance_bits(64).bits >> 5) == 15);
static_assert(distance_bits(1280).length == 14 && (distance_bits(1280).bits >> 5) == 255);

inline void put_buffered(DeflateWriter& w, uint8_t byte) {
  w.out[w.fill++] = byte;
  if (w.fill == DEFLATE_BUFFER_BYTES) deflate_flush();
}

// Length of the run where a[k] == b[k], at most `limit`.
inline uint32_t run_length(const uint8_t* a, const uint8_t* b, uint32_t limit) {
  uint32_t k = 0;
  while (k + 8 <= limit) {
    uint64_t x;
    uint64_t y;
    std::memcpy(&x, a + k, 8);
    std::memcpy(&y, b + k, 8);
    if (x != y) return k + uint32_t(std::countr_zero(x ^ y)) / 8;
    k += 8;
  }
  while (k < limit && a[k] == b[k]) ++k;
  return k;
}
}  // namespace

void deflate_reset(DeflateSink sink) {
  deflate_writer.sink = sink;
  deflate_clear();
}

void deflate_clear() {
  deflate_writer.fill = 0;
  deflate_writer.bits = 0;
  deflate_writer.pending = 0;
}

void deflate_put_byte(uint8_t byte) { put_buffered(deflate_writer, byte); }

void deflate_put_bits(uint32_t value, uint32_t n) {
  DeflateWriter& w = deflate_writer;
  w.bits |= (value & ((1u << n) - 1)) << w.pending;
  w.pending += n;
  while (w.pending >= 8) {
    put_buffered(w, uint8_t(w.bits & 255u));
    w.bits >>= 8;
    w.pending -= 8;
  }
}

void deflate_put_code(uint32_t code, uint32_t n) { deflate_put_bits(reverse_bits(code, n), n); }

void deflate_align() {
  if (deflate_writer.pending > 0) deflate_put_bits(0, 8 - deflate_writer.pending);
}

void deflate_put_literal(uint32_t symbol) {
  BitCode c = fixed_literal_code(symbol);
  deflate_put_code(c.bits, c.length);
}

void deflate_put_match(uint32_t length, uint32_t distance) {
  uint32_t i = length_index(length);
  deflate_put_literal(257 + i);
  if (LENGTH_EXTRA[i] > 0) deflate_put_bits(length - LENGTH_BASE[i], LENGTH_EXTRA[i]);
  uint32_t j = distance_index(distance);
  deflate_put_code(j, DISTANCE_CODE_BITS);
  if (DISTANCE_EXTRA[j] > 0) deflate_put_bits(distance - DISTANCE_BASE[j], DISTANCE_EXTRA[j]);
}

void deflate_begin_block() {
  deflate_put_bits(0, 1);  // not the final block
  deflate_put_bits(1, 2);  // fixed Huffman codes
}

void deflate_end_frame() {
  deflate_put_literal(DEFLATE_END_OF_BLOCK);
  deflate_put_bits(0, 1);  // not final
  deflate_put_bits(0, 2);  // stored block
  deflate_align();
  // Stored length 0 and its complement: the sync-flush marker.
  deflate_put_byte(0);
  deflate_put_byte(0);
  deflate_put_byte(255);
  deflate_put_byte(255);
  deflate_flush();
}

void deflate_flush() {
  DeflateWriter& w = deflate_writer;
  if (w.fill > 0 && w.sink) w.sink(w.out, w.fill);
  w.fill = 0;
}

// The hot loop keeps the accumulator in a local 64-bit word, so that a whole match (at most
// 13 + 18 bits) goes in at once, and stores four bytes at a time while they fit before the end
// of the output buffer; the bytes written, and where the buffer empties, are those of the put_*
// calls above. Most positions of a picture start no run of 3: one 8-byte comparison with each
// candidate tells so for up to six positions, whose bytes go out as literals.
void deflate_compress(const uint8_t* data, const uint8_t* reference, uint32_t n) {
  DeflateWriter& w = deflate_writer;
  uint64_t acc = w.bits;
  uint32_t held = w.pending;
  constexpr BitCode LEFT = distance_bits(DEFLATE_LEFT_DISTANCE);
  const BitCode up_distance = reference && n <= MAX_DISTANCE ? distance_bits(n) : BitCode{0, 0};
  if (up_distance.length == 0) reference = nullptr;
  constexpr uint64_t FIRST_THREE = 0xFFFFFF;  // the bytes a run needs, little-endian
  constexpr uint32_t LITERALS_PER_LOOK = 6;   // positions whose three bytes lie in 8

  // Moves whole bytes of the accumulator into the buffer once 32 bits are held.
  auto drain = [&w, &acc, &held] {
    if (held < 32) return;
    if (w.fill + 4 <= DEFLATE_BUFFER_BYTES) {
      uint32_t word = uint32_t(acc);
      std::memcpy(w.out + w.fill, &word, 4);
      w.fill += 4;
      acc >>= 32;
      held -= 32;
      if (w.fill == DEFLATE_BUFFER_BYTES) deflate_flush();
      return;
    }
    while (held >= 8) {
      put_buffered(w, uint8_t(acc));
      acc >>= 8;
      held -= 8;
    }
  };

  uint32_t pos = 0;
  while (pos < n) {
    if (pos >= DEFLATE_LEFT_DISTANCE && n - pos >= 8) {
      uint64_t x;
      uint64_t y;
      std::memcpy(&x, data + pos, 8);
      std::memcpy(&y, data + pos - DEFLATE_LEFT_DISTANCE, 8);
      uint64_t left_differs = x ^ y;
      uint64_t up_differs = ~uint64_t(0);
      if (reference) {
        std::memcpy(&y, reference + pos, 8);
        up_differs = x ^ y;
      }
      uint32_t k = 0;
      while (k < LITERALS_PER_LOOK && (left_differs & FIRST_THREE) != 0 &&
             (up_differs & FIRST_THREE) != 0) {
        BitCode c = LITERAL_BITS[data[pos + k]];
        acc |= uint64_t(c.bits) << held;
        held += c.length;
        drain();
        left_differs >>= 8;
        up_differs >>= 8;
        ++k;
      }
      pos += k;
      if (k > 0) continue;
    }
    uint32_t limit = n - pos < DEFLATE_MAX_MATCH ? n - pos : DEFLATE_MAX_MATCH;
    uint32_t left = pos >= DEFLATE_LEFT_DISTANCE
                        ? run_length(data + pos, data + pos - DEFLATE_LEFT_DISTANCE, limit)
                        : 0;
    uint32_t up = reference ? run_length(data + pos, reference + pos, limit) : 0;
    uint32_t run = left >= up ? left : up;
    if (run < DEFLATE_MIN_MATCH) {
      BitCode c = LITERAL_BITS[data[pos]];
      acc |= uint64_t(c.bits) << held;
      held += c.length;
      pos += 1;
    } else {
      BitCode length = LENGTH_BITS[run];
      BitCode distance = left >= up ? LEFT : up_distance;
      acc |= uint64_t(length.bits | (distance.bits << length.length)) << held;
      held += length.length + distance.length;
      pos += run;
    }
    drain();
  }
  while (held >= 8) {
    put_buffered(w, uint8_t(acc));
    acc >>= 8;
    held -= 8;
  }
  w.bits = uint32_t(acc);
  w.pending = held;
}
