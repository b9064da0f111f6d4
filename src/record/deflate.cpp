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

inline uint64_t load64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

// Length of the run where a[k] == b[k], at most `limit`.
inline uint32_t run_length(const uint8_t* a, const uint8_t* b, uint32_t limit) {
  uint32_t k = 0;
  while (k + 8 <= limit) {
    uint64_t d = load64(a + k) ^ load64(b + k);
    if (d != 0) return k + uint32_t(std::countr_zero(d)) / 8;
    k += 8;
  }
  while (k < limit && a[k] == b[k]) ++k;
  return k;
}

// The same, where the 8 bytes before a + limit and b + limit may be read: the last bytes are
// compared in one word that ends at the limit.
inline uint32_t run_length_on(const uint8_t* a, const uint8_t* b, uint32_t limit) {
  uint32_t k = 0;
  while (k + 8 <= limit) {
    uint64_t d = load64(a + k) ^ load64(b + k);
    if (d != 0) return k + uint32_t(std::countr_zero(d)) / 8;
    k += 8;
  }
  if (k == limit) return k;
  uint64_t d = (load64(a + limit - 8) ^ load64(b + limit - 8)) >> (8 * (8 - (limit - k)));
  return d ? k + uint32_t(std::countr_zero(d)) / 8 : limit;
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

namespace {
// A distance's code and extra bits, worked out from its highest bits rather than by searching
// the table: distances 2^t + 1 to 2^(t+1) (t from 2) take codes 2t and 2t + 1, told apart by
// the bit below the top bit of distance - 1, and t - 1 extra bits.
constexpr BitCode distance_bits_of(uint32_t distance) {
  if (distance <= 4) return {reverse_bits(distance - 1, DISTANCE_CODE_BITS), DISTANCE_CODE_BITS};
  uint32_t d = distance - 1;
  uint32_t top = uint32_t(std::bit_width(d)) - 1;  // 2..14
  uint32_t extra = top - 1;
  uint32_t code = 2 * top + ((d >> extra) & 1u);
  return {
      reverse_bits(code, DISTANCE_CODE_BITS) | ((d & ((1u << extra) - 1)) << DISTANCE_CODE_BITS),
      DISTANCE_CODE_BITS + extra};
}

// The two agree on every distance of the first codes and on the first two and the last
// distance of every code (within a code both add the same extra bits to its base).
static_assert([] {
  auto same = [](uint32_t d) {
    return distance_bits_of(d).bits == distance_bits(d).bits &&
           distance_bits_of(d).length == distance_bits(d).length;
  };
  for (uint32_t d = 1; d <= 300; ++d)
    if (!same(d)) return false;
  for (uint32_t j = 0; j < DISTANCE_CODES; ++j) {
    uint32_t first = DISTANCE_BASE[j];
    uint32_t last = first + (1u << DISTANCE_EXTRA[j]) - 1;
    if (!same(first) || !same(last) || (last > first && !same(first + 1))) return false;
  }
  return true;
}());

// Bit 7 of each byte of the result is set where that byte of v is zero, and no other bit is:
// exact for every byte (no carry runs from one byte into the next).
inline uint64_t zero_bytes(uint64_t v) {
  constexpr uint64_t LOW7 = 0x7F7F7F7F7F7F7F7Full;
  return ~(((v & LOW7) + LOW7) | v | LOW7);
}

// Empties a full buffer into the sink and moves the bytes stored past its end to its start.
[[gnu::noinline]] void spill(DeflateWriter& w) {
  uint32_t over = w.fill - DEFLATE_BUFFER_BYTES;
  w.fill = DEFLATE_BUFFER_BYTES;
  deflate_flush();
  std::memmove(w.out, w.out + DEFLATE_BUFFER_BYTES, over);
  w.fill = over;
}
}  // namespace

// The hot loop keeps the accumulator in a local 64-bit word and, after every step, stores all
// eight of its bytes at the end of the output and moves on by the whole bytes it held (the
// buffer has room for them past its end; the bytes beyond its end go to its start once the
// first DEFLATE_BUFFER_BYTES have gone to the sink, as the put_* calls above would send them).
// Fewer than 8 bits are held between steps, so a step may add up to 56: a match (at most 13 +
// 18 bits) or six literals (at most 54). Most positions of a picture start no run of 3: one
// 8-byte comparison with each candidate marks, for six positions at once, those where the
// three bytes match; the positions before the first mark go out as literals. When the first
// position is marked, the same two comparisons give both runs' lengths unless a run fills the
// whole word, and only then is it measured on. The first four positions (no byte four back)
// and the last seven (fewer than 8 bytes left) take the same step on words moved into place.
void deflate_compress(const uint8_t* data, const uint8_t* reference, uint32_t n) {
  DeflateWriter& w = deflate_writer;
  uint64_t acc = w.bits;
  uint32_t held = w.pending;
  const BitCode up_distance = reference && n <= MAX_DISTANCE ? distance_bits_of(n) : BitCode{0, 0};
  if (up_distance.length == 0) reference = nullptr;
  constexpr uint32_t LITERALS_PER_LOOK = 6;  // positions whose three bytes lie in 8
  constexpr uint32_t WORD_STEP_MIN = 16;     // shorter chunks: the head and the tail overlap

  // The fill is kept in a local: the stores into the buffer could otherwise change it.
  uint8_t* const out = w.out;
  uint32_t fill = w.fill;
  auto drain = [&w, out, &fill, &acc, &held] {
    std::memcpy(out + fill, &acc, 8);
    uint32_t bytes = held >> 3;
    fill += bytes;
    acc >>= 8 * bytes;  // at most 56
    held &= 7;
    if (fill >= DEFLATE_BUFFER_BYTES) {
      w.fill = fill;
      spill(w);
      fill = w.fill;
    }
  };
  auto put_literals = [&acc, &held](uint64_t x, uint32_t k) {
    for (uint32_t i = 0; i < k; ++i) {
      BitCode c = LITERAL_BITS[(x >> (8 * i)) & 255u];
      acc |= uint64_t(c.bits) << held;
      held += c.length;
    }
  };
  auto put_match = [&acc, &held, up_distance](uint32_t left, uint32_t up) {
    constexpr BitCode LEFT = distance_bits(DEFLATE_LEFT_DISTANCE);
    BitCode length = LENGTH_BITS[left >= up ? left : up];
    BitCode distance = left >= up ? LEFT : up_distance;
    acc |= uint64_t(length.bits | (distance.bits << length.length)) << held;
    held += length.length + distance.length;
    return left >= up ? left : up;
  };

  uint32_t pos = 0;
  if (n >= WORD_STEP_MIN) {
    while (pos < n) {
      const uint32_t m = n - pos;
      uint64_t x;
      uint64_t left_word;
      uint64_t up_word = 0;
      uint64_t valid = ~0ull;       // bit 7 of the bytes where a run of three may start
      uint64_t left_valid = ~0ull;  // and of those that have a byte four back
      if (m >= 8) {
        x = load64(data + pos);
        if (pos >= DEFLATE_LEFT_DISTANCE) {
          left_word = load64(data + pos - DEFLATE_LEFT_DISTANCE);
        } else {
          // Byte i of the word is the byte four back from pos + i, for i from 4 - pos.
          uint32_t missing = 8 * (DEFLATE_LEFT_DISTANCE - pos);
          left_word = load64(data) << missing;
          left_valid = ~0ull << missing;
        }
        if (reference) up_word = load64(reference + pos);
      } else {
        // The last m bytes, in the low bytes of words that end at the chunk's end.
        uint32_t shift = 8 * (8 - m);
        x = load64(data + n - 8) >> shift;
        left_word = load64(data + n - 8 - DEFLATE_LEFT_DISTANCE) >> shift;
        if (reference) up_word = load64(reference + n - 8) >> shift;
        valid = m >= 3 ? (1ull << (8 * (m - 2))) - 1 : 0;
      }
      const uint64_t left_diff = x ^ left_word;
      const uint64_t up_diff = x ^ up_word;
      uint64_t left_zero = zero_bytes(left_diff) & left_valid;
      uint64_t starts = left_zero & (left_zero >> 8) & (left_zero >> 16) & valid;
      if (reference) {
        uint64_t up_zero = zero_bytes(up_diff);
        starts |= up_zero & (up_zero >> 8) & (up_zero >> 16) & valid;
      }
      // Bytes 6 and 7 never mark a start (their three bytes are not all in x).
      if (starts & 0x80u) {
        // Both runs from the words; a run over the whole word goes on beyond it.
        uint32_t left = 0;
        uint32_t up = 0;
        if (left_valid & 0x80u) left = left_diff ? uint32_t(std::countr_zero(left_diff)) / 8 : 8;
        if (reference) up = up_diff ? uint32_t(std::countr_zero(up_diff)) / 8 : 8;
        if (m >= 8) {
          uint32_t limit = m < DEFLATE_MAX_MATCH ? m : DEFLATE_MAX_MATCH;
          if (left == 8) {
            left +=
                run_length_on(data + pos + 8, data + pos + 8 - DEFLATE_LEFT_DISTANCE, limit - 8);
          }
          // The reference's run is measured on only when it may be the longer.
          if (up == 8 && (left < limit && data[pos + left] == reference[pos + left])) {
            up += run_length_on(data + pos + 8, reference + pos + 8, limit - 8);
          }
        } else {
          if (left > m) left = m;
          if (up > m) up = m;
        }
        pos += put_match(left, up);
      } else {
        uint32_t k = starts                  ? uint32_t(std::countr_zero(starts)) / 8
                     : m < LITERALS_PER_LOOK ? m
                                             : LITERALS_PER_LOOK;
        put_literals(x, k);
        pos += k;
      }
      drain();
    }
  }
  while (pos < n) {
    uint32_t limit = n - pos < DEFLATE_MAX_MATCH ? n - pos : DEFLATE_MAX_MATCH;
    uint32_t left = pos >= DEFLATE_LEFT_DISTANCE
                        ? run_length(data + pos, data + pos - DEFLATE_LEFT_DISTANCE, limit)
                        : 0;
    // The reference's run wins only if it is longer: when the byte that ends the left run
    // differs from the reference's too, the reference's run is no longer and is not measured.
    uint32_t up = 0;
    if (reference && left < limit && data[pos + left] == reference[pos + left]) {
      up = run_length(data + pos, reference + pos, limit);
    }
    if ((left >= up ? left : up) < DEFLATE_MIN_MATCH) {
      put_literals(data[pos], 1);
      pos += 1;
    } else {
      pos += put_match(left, up);
    }
    drain();
  }
  w.fill = fill;
  w.bits = uint32_t(acc);
  w.pending = held;
}
