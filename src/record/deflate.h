// The deflate stream writer of the recording: fixed Huffman codes, a two-distance run search
// (the pixel to the left and the same byte of a reference chunk), and a 16 KB output buffer
// that empties into a sink. The ZMBV encoder drives it; each thread that encodes frames has a
// writer of its own, whose sink is the AVI file or an encoded batch in memory.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr uint32_t DEFLATE_BUFFER_BYTES = 16384;
constexpr uint32_t DEFLATE_MIN_MATCH = 3;
constexpr uint32_t DEFLATE_MAX_MATCH = 258;
constexpr uint32_t DEFLATE_LEFT_DISTANCE = 4;  // one 32-bit pixel back
constexpr uint32_t DEFLATE_END_OF_BLOCK = 256;

// Receives every filled or flushed output buffer.
using DeflateSink = void (*)(const uint8_t* bytes, size_t count);

struct DeflateWriter {
  uint8_t out[DEFLATE_BUFFER_BYTES + 8];  // the last 8: room for one word stored past the end
  uint32_t fill;                          // bytes in `out`
  uint32_t bits;                          // bit accumulator, least significant bit first
  uint32_t pending;                       // bits held in the accumulator, 0..7 between calls
  DeflateSink sink;
};

extern thread_local DeflateWriter deflate_writer;  // the calling thread's

// Sets where the output goes and empties the buffer and the accumulator.
void deflate_reset(DeflateSink sink);
// Empties the buffer and the accumulator (every video frame starts byte-aligned and empty).
void deflate_clear();

void deflate_put_byte(uint8_t byte);                // raw byte; only while no bits are pending
void deflate_put_bits(uint32_t value, uint32_t n);  // n low bits, least significant first
void deflate_put_code(uint32_t code, uint32_t n);   // n-bit Huffman code, most significant first
void deflate_align();
void deflate_put_literal(uint32_t symbol);  // 0..287
void deflate_put_match(uint32_t length, uint32_t distance);
void deflate_begin_block();  // not final, fixed Huffman
void deflate_end_frame();    // end of block, empty stored block (sync marker), flush
void deflate_flush();

// Compresses `n` bytes of `data`. `reference`, when not null, holds the n bytes emitted just
// before `data` in the uncompressed stream, so that runs may copy from distance n (a reference
// longer than deflate's 32 KB window is not used).
void deflate_compress(const uint8_t* data, const uint8_t* reference, uint32_t n);
