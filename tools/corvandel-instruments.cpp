// corvandel-instruments OUTDIR: creates the instrument samples exactly as the opening scene does
// (sound active without a card, steps of the frame budget until every instrument is ready) and
// writes each generated instrument's slot as OUTDIR/instrument-NN.wav, 16-bit mono PCM at the
// instrument's own rate, for listening and for spectrograms.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/platform.h"
#include "sound/blaster.h"
#include "sound/capture.h"
#include "sound/instruments/instrument_table.h"
#include "sound/voices.h"

namespace {
void put_u16(uint8_t* at, uint32_t v) {
  at[0] = static_cast<uint8_t>(v);
  at[1] = static_cast<uint8_t>(v >> 8);
}
void put_u32(uint8_t* at, uint32_t v) {
  put_u16(at, v & 0xFFFF);
  put_u16(at + 2, v >> 16);
}

constexpr size_t WAV_HEADER_BYTES = 44;

// Writes `count` samples as a little-endian RIFF WAVE file of 16-bit mono PCM at `rate`.
bool write_wav(const std::string& path, const int16_t* samples, uint32_t count, uint32_t rate) {
  const uint32_t data_bytes = count * 2;
  uint8_t header[WAV_HEADER_BYTES];
  std::memcpy(header, "RIFF", 4);
  put_u32(header + 4, 36 + data_bytes);
  std::memcpy(header + 8, "WAVEfmt ", 8);
  put_u32(header + 16, 16);  // format chunk size
  put_u16(header + 20, 1);   // PCM
  put_u16(header + 22, 1);   // mono
  put_u32(header + 24, rate);
  put_u32(header + 28, rate * 2);  // bytes per second
  put_u16(header + 32, 2);         // bytes per sample frame
  put_u16(header + 34, 16);        // bits per sample
  std::memcpy(header + 36, "data", 4);
  put_u32(header + 40, data_bytes);

  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    std::fprintf(stderr, "corvandel-instruments: cannot create %s: %s\n", path.c_str(),
                 std::strerror(errno));
    return false;
  }
  bool ok = std::fwrite(header, 1, sizeof header, f) == sizeof header;
  uint8_t buffer[4096];
  for (uint32_t done = 0; ok && done < count;) {
    const uint32_t n = std::min<uint32_t>(count - done, sizeof buffer / 2);
    for (uint32_t k = 0; k < n; ++k)
      put_u16(buffer + 2 * k, static_cast<uint16_t>(samples[done + k]));
    ok = std::fwrite(buffer, 2, n, f) == n;
    done += n;
  }
  if (std::fclose(f) != 0) ok = false;
  if (!ok) {
    std::fprintf(stderr, "corvandel-instruments: cannot write %s: %s\n", path.c_str(),
                 std::strerror(errno));
  }
  return ok;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr,
                 "usage: corvandel-instruments OUTDIR\n"
                 "Creates the instruments as the show's opening scene does and writes\n"
                 "OUTDIR/instrument-04.wav ... OUTDIR/instrument-12.wav.\n");
    return 2;
  }
  const std::filesystem::path outdir = argv[1];
  std::error_code error;
  std::filesystem::create_directories(outdir, error);
  if (error) {
    std::fprintf(stderr, "corvandel-instruments: cannot create directory %s: %s\n", argv[1],
                 error.message().c_str());
    return 1;
  }

  // The recording's sound path without a card: slots and voices work, no device is touched.
  platform_use(&platform_headless);
  sound_start_recording();
  if (!blaster.sound_active) {
    std::fprintf(stderr, "corvandel-instruments: the sound system did not start\n");
    return 1;
  }
  int frames = 0;
  while (instrument_create_step(INSTRUMENT_FRAME_BUDGET) != INSTRUMENT_PROGRESS_DONE) ++frames;
  ++frames;

  int status = 0;
  for (int number = INSTRUMENT_FIRST_GENERATED; number < INSTRUMENT_COUNT; ++number) {
    const int32_t handle = instrument_handle(number);
    if (handle < 0) {
      std::fprintf(stderr, "corvandel-instruments: instrument %d has no samples\n", number);
      status = 1;
      continue;
    }
    const SampleSlot& slot = sound_voices.slots[handle];
    char name[32];
    std::snprintf(name, sizeof name, "instrument-%02d.wav", number);
    const std::string path = (outdir / name).string();
    if (!write_wav(path, slot.data, slot.length, slot.rate)) {
      status = 1;
      continue;
    }
    std::printf("%s: %u samples at %u Hz\n", path.c_str(), slot.length, slot.rate);
  }
  std::printf("created in %d frames of %d work units\n", frames, INSTRUMENT_FRAME_BUDGET);
  sound_stop();
  return status;
}
