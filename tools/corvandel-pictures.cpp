// corvandel-pictures OUTDIR: writes the finished street wall (OUTDIR/panorama.png, 3156x200)
// and the figure as the painting, mid-shot and close-up scenes place it (OUTDIR/figure.png,
// three 320x200 frames side by side at scales 100, 170 and 300) and the zoomed views of the
// mural area (OUTDIR/zoom.png: the 100 %, 170 % and 300 % views, bare above and with the figure
// as the mid-shot and close-up scenes build them below), in the standard palette.
// The PNG writer is self-contained: stored deflate blocks, so the tool needs no zlib.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "effects/display_list.h"
#include "effects/figure.h"
#include "effects/panorama.h"
#include "effects/panorama_view.h"
#include "effects/wall_texture.h"
#include "render/rng.h"
#include "video/frame_buffer.h"
#include "video/palette.h"

namespace {

uint32_t crc32_update(uint32_t crc, const uint8_t* bytes, size_t n) {
  crc = ~crc;
  for (size_t i = 0; i < n; ++i) {
    crc ^= bytes[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

void put_u32(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

void put_chunk(std::vector<uint8_t>& out, const char type[4], const std::vector<uint8_t>& data) {
  put_u32(out, static_cast<uint32_t>(data.size()));
  const size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  put_u32(out, crc32_update(0, out.data() + start, out.size() - start));
}

// A zlib stream of stored blocks (at most 65535 bytes each) with its Adler-32.
std::vector<uint8_t> zlib_stored(const std::vector<uint8_t>& raw) {
  std::vector<uint8_t> out = {0x78, 0x01};
  size_t pos = 0;
  do {
    const size_t n = std::min<size_t>(65535, raw.size() - pos);
    const bool last = pos + n == raw.size();
    out.push_back(last ? 1 : 0);
    out.push_back(static_cast<uint8_t>(n));
    out.push_back(static_cast<uint8_t>(n >> 8));
    out.push_back(static_cast<uint8_t>(~n));
    out.push_back(static_cast<uint8_t>(~n >> 8));
    out.insert(out.end(), raw.begin() + static_cast<long>(pos), raw.begin() + static_cast<long>(pos + n));
    pos += n;
  } while (pos < raw.size());
  uint32_t a = 1, b = 0;
  for (uint8_t byte : raw) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  put_u32(out, (b << 16) | a);
  return out;
}

// An 8-bit indexed PNG in the 6-bit palette widened to 8 bits.
bool write_png(const std::string& path, const uint8_t* pixels, int width, int height,
               const Palette* palette) {
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  std::vector<uint8_t> header;
  put_u32(header, static_cast<uint32_t>(width));
  put_u32(header, static_cast<uint32_t>(height));
  header.insert(header.end(), {8, 3, 0, 0, 0});  // depth 8, indexed, no interlace
  put_chunk(png, "IHDR", header);
  std::vector<uint8_t> plte(PALETTE_BYTES);
  for (int i = 0; i < PALETTE_BYTES; ++i) plte[i] = static_cast<uint8_t>((palette[i] * 255 + 31) / 63);
  put_chunk(png, "PLTE", plte);
  std::vector<uint8_t> raw;
  raw.reserve(static_cast<size_t>(height) * (width + 1));
  for (int y = 0; y < height; ++y) {
    raw.push_back(0);  // filter: none
    raw.insert(raw.end(), pixels + static_cast<size_t>(y) * width, pixels + static_cast<size_t>(y + 1) * width);
  }
  put_chunk(png, "IDAT", zlib_stored(raw));
  put_chunk(png, "IEND", {});
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(png.data(), 1, png.size(), f) == png.size();
  return std::fclose(f) == 0 && ok;
}

// One frame of the figure: the wall behind it (the stored panorama at scale 100, fresh plaster
// for the closer shots) and the whole display list at the scene's offset and scale.
void figure_frame(uint8_t* frame, const Panorama* pano, int ox, int oy, int scale) {
  FrameBuffer* previous = set_draw_target(frame);
  const int view_x = mural_anchor().x - 160;
  if (scale == 100 && pano) {
    for (int y = 0; y < SCREEN_HEIGHT; ++y) {
      std::memcpy(frame + y * SCREEN_WIDTH, pano + y * PANORAMA_WIDTH + view_x, SCREEN_WIDTH);
    }
  } else {
    texture_origin_x = view_x;
    plaster_fill(0, 0, SCREEN_WIDTH - 1, SCREEN_HEIGHT - 1, show_seed + 1, 15);
    texture_origin_x = 0;
  }
  display_list_draw(0, display_list.count, 0xFFFF, ox, oy, scale);
  set_draw_target(previous);
}

// A zoomed view of the mural area at percent magnification with the anchor at (px, py), and
// the figure over it when `figure` is set (every layer but the mouth, as the scenes draw it).
void zoom_frame(uint8_t* frame, int percent, int px, int py, bool figure) {
  FrameBuffer* previous = set_draw_target(frame);
  panorama_zoom_at(percent, px, py);
  if (figure) display_list_draw(0, display_list.count, 0xFFEF, px, py, percent);
  set_draw_target(previous);
}

// Frames laid out `columns` across, row-major, as one picture.
std::vector<uint8_t> tile(const std::vector<uint8_t>& frames, int columns) {
  const int count = static_cast<int>(frames.size() / FRAME_BYTES);
  std::vector<uint8_t> out(frames.size());
  for (int f = 0; f < count; ++f) {
    const int tx = f % columns, ty = f / columns;
    for (int y = 0; y < SCREEN_HEIGHT; ++y) {
      std::memcpy(&out[((ty * SCREEN_HEIGHT + y) * columns + tx) * SCREEN_WIDTH],
                  &frames[f * FRAME_BYTES + y * SCREEN_WIDTH], SCREEN_WIDTH);
    }
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: corvandel-pictures OUTDIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  show_seed_reset();
  if (!figure_build(show_seed)) {
    std::fprintf(stderr, "corvandel-pictures: cannot allocate the display list\n");
    return 1;
  }
  const Panorama* pano = panorama_get();
  if (!pano) {
    std::fprintf(stderr, "corvandel-pictures: cannot allocate the panorama\n");
    return 1;
  }
  Palette palette[PALETTE_BYTES];
  palette_standard(palette);

  struct Shot {
    int ox, oy, scale;
  };
  constexpr Shot SHOTS[3] = {
      {160, 14, 100},   // the painting scene: the figure on the wall
      {160, -32, 170},  // mid shot
      {160, -22, 300},  // close-up
  };
  std::vector<uint8_t> frames(3 * FRAME_BYTES);
  for (int i = 0; i < 3; ++i) {
    figure_frame(frames.data() + i * FRAME_BYTES, pano, SHOTS[i].ox, SHOTS[i].oy, SHOTS[i].scale);
  }
  std::vector<uint8_t> strip(3 * FRAME_BYTES);
  for (int y = 0; y < SCREEN_HEIGHT; ++y) {
    for (int i = 0; i < 3; ++i) {
      std::memcpy(&strip[(y * 3 + i) * SCREEN_WIDTH], &frames[i * FRAME_BYTES + y * SCREEN_WIDTH],
                  SCREEN_WIDTH);
    }
  }
  struct Zoom {
    int percent, px, py;
  };
  constexpr Zoom ZOOMS[3] = {
      {100, 160, 100},  // 1x, centred on the mural anchor
      {170, 160, -32},  // mid shot
      {300, 160, -22},  // close-up
  };
  std::vector<uint8_t> zooms(6 * FRAME_BYTES);
  for (int i = 0; i < 6; ++i) {
    const Zoom& z = ZOOMS[i % 3];
    zoom_frame(zooms.data() + i * FRAME_BYTES, z.percent, z.px, z.py, i >= 3);
  }
  const std::vector<uint8_t> zoom_tiles = tile(zooms, 3);
  const std::string pano_path = dir + "/panorama.png", figure_path = dir + "/figure.png";
  const std::string zoom_path = dir + "/zoom.png";
  if (!write_png(pano_path, pano, PANORAMA_WIDTH, PANORAMA_HEIGHT, palette) ||
      !write_png(figure_path, strip.data(), 3 * SCREEN_WIDTH, SCREEN_HEIGHT, palette) ||
      !write_png(zoom_path, zoom_tiles.data(), 3 * SCREEN_WIDTH, 2 * SCREEN_HEIGHT, palette)) {
    std::fprintf(stderr, "corvandel-pictures: cannot write into %s\n", dir.c_str());
    return 1;
  }
  std::printf("%s\n%s\n%s\n", pano_path.c_str(), figure_path.c_str(), zoom_path.c_str());
  return 0;
}
