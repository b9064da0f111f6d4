// Screenshots as PNG through zlib, for the Windows build (Debian has no libpng for it), indexed
// or (the CRT look) 24-bit: the chunks written here, the picture deflated as libpng does it
// (default level, no row filter, 8192-byte IDAT chunks), so that the file holds the pixels of the
// Linux build's.
#include <zlib.h>

#include <cstring>

#include "core/machine.h"
#include "platform/screenshot.h"

namespace {
constexpr size_t IDAT_BYTES = 8192;

// The DAC's 6-bit components widen to 8 bits as a VGA's converter shows them (as the window).

void put_u32(uint8_t* out, uint32_t value) {
  out[0] = uint8_t(value >> 24);
  out[1] = uint8_t(value >> 16);
  out[2] = uint8_t(value >> 8);
  out[3] = uint8_t(value);
}

// One chunk: length, type, data, and the CRC of type and data.
bool write_chunk(FILE* file, const char* type, const uint8_t* data, size_t size) {
  uint8_t head[8];
  put_u32(head, uint32_t(size));
  std::memcpy(head + 4, type, 4);
  uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
  if (size > 0) crc = crc32(crc, data, uInt(size));
  uint8_t tail[4];
  put_u32(tail, uint32_t(crc));
  return std::fwrite(head, 1, 8, file) == 8 &&
         (size == 0 || std::fwrite(data, 1, size, file) == size) &&
         std::fwrite(tail, 1, 4, file) == 4;
}

// The picture's rows, each led by its filter byte (none), deflated into IDAT chunks and the file
// ended; `fill` writes row `y`'s `row_bytes` bytes.
template <class Fill>
bool write_rows(FILE* file, size_t row_bytes, Fill fill) {
  z_stream z{};
  if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    return false;
  }
  static thread_local uint8_t row[1 + 3 * SCREENSHOT_WIDTH];
  uint8_t out[IDAT_BYTES];
  z.next_out = out;
  z.avail_out = sizeof out;
  bool ok = true;
  for (int y = 0; ok && y < SCREENSHOT_HEIGHT; ++y) {
    row[0] = 0;  // filter: none
    fill(y, row + 1);
    z.next_in = row;
    z.avail_in = uInt(1 + row_bytes);
    const int flush = y == SCREENSHOT_HEIGHT - 1 ? Z_FINISH : Z_NO_FLUSH;
    for (;;) {
      int status = deflate(&z, flush);
      if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) ok = false;
      if (z.avail_out == 0 || (status == Z_STREAM_END && z.avail_out < sizeof out)) {
        ok = ok && write_chunk(file, "IDAT", out, sizeof out - z.avail_out);
        z.next_out = out;
        z.avail_out = sizeof out;
      }
      if (!ok || status == Z_STREAM_END) break;
      if (flush == Z_NO_FLUSH && z.avail_in == 0) break;
    }
  }
  deflateEnd(&z);
  return ok && write_chunk(file, "IEND", nullptr, 0);
}

// The signature and the header: 8 bits a sample, `colour_type` 3 (indexed) or 2 (RGB).
bool write_head(FILE* file, uint8_t colour_type) {
  static constexpr uint8_t SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (std::fwrite(SIGNATURE, 1, 8, file) != 8) return false;
  uint8_t header[13];
  put_u32(header, SCREENSHOT_WIDTH);
  put_u32(header + 4, SCREENSHOT_HEIGHT);
  header[8] = 8;  // bits a sample
  header[9] = colour_type;
  header[10] = 0;  // deflate
  header[11] = 0;  // the adaptive filters (each row says "none")
  header[12] = 0;  // not interlaced
  return write_chunk(file, "IHDR", header, sizeof header);
}
}  // namespace

bool screenshot_png_write(FILE* file, const uint8_t* pixels, const uint8_t* dac) {
  if (!write_head(file, 3)) return false;
  uint8_t colours[DAC_BYTES];
  for (int i = 0; i < DAC_BYTES; ++i) colours[i] = dac_to_8bit(dac[i]);
  if (!write_chunk(file, "PLTE", colours, sizeof colours)) return false;
  return write_rows(file, SCREENSHOT_WIDTH, [pixels](int y, uint8_t* row) {
    const uint8_t* source = pixels + (y / SCREENSHOT_SCALE_Y) * SCREEN_WIDTH;
    for (int x = 0; x < SCREENSHOT_WIDTH; ++x) row[x] = source[x / SCREENSHOT_SCALE_X];
  });
}

bool screenshot_png_write_rgb(FILE* file, const uint32_t* picture) {
  if (!write_head(file, 2)) return false;
  return write_rows(file, 3 * SCREENSHOT_WIDTH, [picture](int y, uint8_t* row) {
    const uint32_t* source = picture + size_t(y) * SCREENSHOT_WIDTH;
    for (int x = 0; x < SCREENSHOT_WIDTH; ++x) {
      row[3 * x] = uint8_t(source[x] >> 16);
      row[3 * x + 1] = uint8_t(source[x] >> 8);
      row[3 * x + 2] = uint8_t(source[x]);
    }
  });
}
