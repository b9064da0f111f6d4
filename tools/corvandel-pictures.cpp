// corvandel-pictures OUTDIR: writes the finished street wall (OUTDIR/panorama.png, 3156x200)
// and the figure as the painting, mid-shot and close-up scenes place it (OUTDIR/figure.png,
// three 320x200 frames side by side at scales 100, 170 and 300) and the zoomed views of the
// mural area (OUTDIR/zoom.png: the 100 %, 170 % and 300 % views, bare above and with the figure
// as the mid-shot and close-up scenes build them below), in the standard palette.
// corvandel-pictures --icons OUTDIR: the program's icon, the figure on the wall, as
// OUTDIR/corvandel-N.png for the usual icon sizes. OUTDIR is created when missing.
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "effects/display_list.h"
#include "effects/figure.h"
#include "effects/panorama.h"
#include "effects/panorama_zoom.h"
#include "effects/wall_texture.h"
#include "render/rng.h"
#include "video/frame_buffer.h"
#include "video/palette.h"

namespace {

constexpr int ICON_SIZES[] = {16, 24, 32, 48, 64, 128, 256};
// The square of the scale-100 frame that the icon shows: the figure standing on the wall.
constexpr int ICON_CROP_LEFT = 70;
constexpr int ICON_CROP_TOP = 6;
constexpr int ICON_CROP_SIDE = 180;
constexpr int ICON_SUPERSAMPLE = 8;  // samples per icon pixel and axis

uint8_t widen(uint8_t six_bit) { return static_cast<uint8_t>((six_bit * 255 + 31) / 63); }

// Writes a PNG with libpng at its normal compression: 8-bit indexed in the palette when
// `palette` is set, else 8-bit RGB (three bytes a pixel).
bool write_png(const std::string& path, const uint8_t* pixels, int width, int height,
               const Palette* palette) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return false;
  }
  png_init_io(png, file);
  const int bytes_per_pixel = palette ? 1 : 3;
  png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8,
               palette ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color colours[256];
  if (palette) {
    for (int i = 0; i < 256; ++i) {
      colours[i] = {widen(palette[3 * i]), widen(palette[3 * i + 1]), widen(palette[3 * i + 2])};
    }
    png_set_PLTE(png, info, colours, 256);
  }
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    png_write_row(png, pixels + static_cast<size_t>(y) * width * bytes_per_pixel);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return std::fclose(file) == 0;
}

// One frame of the figure: the wall behind it (the stored panorama at scale 100, fresh plaster
// for the closer shots) and the whole display list at the scene's offset and scale.
void figure_frame(uint8_t* frame, const Panorama* pano, int ox, int oy, int scale) {
  FrameBuffer* previous = set_draw_target(frame);
  const int view_x = mural_anchor().x - 160;
  if (scale == 100) {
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

// The icon square of `frame` resampled to size x size RGB pixels, each the mean of a grid of
// point samples (area averaging when shrinking, sharp pixels when enlarging).
std::vector<uint8_t> icon_pixels(const uint8_t* frame, const Palette* palette, int size) {
  std::vector<uint8_t> rgb(static_cast<size_t>(size) * size * 3);
  const int grid = ICON_SUPERSAMPLE;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      int sum[3] = {0, 0, 0};
      for (int sy = 0; sy < grid; ++sy) {
        for (int sx = 0; sx < grid; ++sx) {
          const int fx = ICON_CROP_LEFT + ((x * grid + sx) * ICON_CROP_SIDE) / (size * grid);
          const int fy = ICON_CROP_TOP + ((y * grid + sy) * ICON_CROP_SIDE) / (size * grid);
          const uint8_t index = frame[fy * SCREEN_WIDTH + fx];
          for (int c = 0; c < 3; ++c) sum[c] += widen(palette[3 * index + c]);
        }
      }
      for (int c = 0; c < 3; ++c) {
        rgb[(static_cast<size_t>(y) * size + x) * 3 + c] =
            static_cast<uint8_t>((sum[c] + grid * grid / 2) / (grid * grid));
      }
    }
  }
  return rgb;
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

int usage() {
  std::fprintf(stderr,
               "usage: corvandel-pictures [--icons] OUTDIR\n"
               "Writes OUTDIR/panorama.png, OUTDIR/figure.png and OUTDIR/zoom.png, or with --icons "
               "the icon\n"
               "OUTDIR/corvandel-N.png in the usual sizes. OUTDIR is created when missing.\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const bool icons = argc == 3 && std::strcmp(argv[1], "--icons") == 0;
  if (argc != 2 + (icons ? 1 : 0) || argv[argc - 1][0] == '\0') return usage();
  const std::filesystem::path outdir = argv[argc - 1];
  std::error_code error;
  std::filesystem::create_directories(outdir, error);
  if (error) {
    std::fprintf(stderr, "corvandel-pictures: cannot create directory %s: %s\n", argv[argc - 1],
                 error.message().c_str());
    return 1;
  }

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

  struct Picture {
    std::string path;
    std::vector<uint8_t> pixels;
    int width, height;
    bool indexed;
  };
  std::vector<Picture> pictures;
  std::vector<uint8_t> wall_frame(FRAME_BYTES);
  figure_frame(wall_frame.data(), pano, 160, 14, 100);
  if (icons) {
    for (int size : ICON_SIZES) {
      const std::string name = "corvandel-" + std::to_string(size) + ".png";
      pictures.push_back({(outdir / name).string(), icon_pixels(wall_frame.data(), palette, size),
                          size, size, false});
    }
  } else {
    struct Shot {
      int ox, oy, scale;
    };
    constexpr Shot CLOSER_SHOTS[2] = {
        {160, -32, 170},  // mid shot
        {160, -22, 300},  // close-up
    };
    std::vector<uint8_t> frames(3 * FRAME_BYTES);
    std::memcpy(frames.data(), wall_frame.data(), FRAME_BYTES);  // the painting scene
    for (int i = 0; i < 2; ++i) {
      figure_frame(frames.data() + (i + 1) * FRAME_BYTES, pano, CLOSER_SHOTS[i].ox,
                   CLOSER_SHOTS[i].oy, CLOSER_SHOTS[i].scale);
    }
    std::vector<uint8_t> strip(3 * FRAME_BYTES);
    for (int y = 0; y < SCREEN_HEIGHT; ++y) {
      for (int i = 0; i < 3; ++i) {
        std::memcpy(&strip[(y * 3 + i) * SCREEN_WIDTH], &frames[i * FRAME_BYTES + y * SCREEN_WIDTH],
                    SCREEN_WIDTH);
      }
    }
    pictures.push_back({(outdir / "panorama.png").string(),
                        std::vector<uint8_t>(pano, pano + PANORAMA_BYTES), PANORAMA_WIDTH,
                        PANORAMA_HEIGHT, true});
    pictures.push_back(
        {(outdir / "figure.png").string(), strip, 3 * SCREEN_WIDTH, SCREEN_HEIGHT, true});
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
    pictures.push_back({(outdir / "zoom.png").string(), tile(zooms, 3), 3 * SCREEN_WIDTH,
                        2 * SCREEN_HEIGHT, true});
  }

  for (const Picture& p : pictures) {
    if (!write_png(p.path, p.pixels.data(), p.width, p.height, p.indexed ? palette : nullptr)) {
      std::fprintf(stderr, "corvandel-pictures: cannot write %s\n", p.path.c_str());
      return 1;
    }
    std::printf("%s\n", p.path.c_str());
  }
  return 0;
}
