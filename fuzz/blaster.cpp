// The BLASTER value: any text, parsed by blaster_parse against a plain model of the setting's
// rules, then given to the sound start as the environment variable on a machine whose audio
// device always opens: the card must take the output format the setting names and play
// silence until the mix starts.
#include "sound/blaster.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/platform.h"
#include "sound/capture.h"

namespace {
struct ModelField {
  bool seen = false;  // with at least one digit
  long value = -1;
};

// The setting's rules, walked one character at a time.
bool model_parse(const std::string& text, BlasterConfig& out) {
  ModelField a, i, d, h;
  a.value = 0;
  size_t at = 0;
  while (at < text.size()) {
    char c = text[at];
    if (c == ' ') {
      ++at;
      continue;
    }
    char letter = (c >= 'a' && c <= 'z') ? char(c - 32) : c;
    if (letter != 'A' && letter != 'I' && letter != 'D' && letter != 'H') {
      while (at < text.size() && text[at] != ' ') ++at;
      continue;
    }
    ++at;
    const bool hex = letter == 'A';
    std::string digits;
    while (at < text.size() && digits.size() < (hex ? 4u : 3u) &&
           (hex ? std::isxdigit(static_cast<unsigned char>(text[at])) != 0
                : (text[at] >= '0' && text[at] <= '9'))) {
      digits += text[at++];
    }
    long value = digits.empty() ? 0 : std::strtol(digits.c_str(), nullptr, hex ? 16 : 10);
    ModelField& f = letter == 'A' ? a : letter == 'I' ? i : letter == 'D' ? d : h;
    f.value = (letter == 'H' && digits.empty()) ? -1 : value;
    f.seen = f.seen || !digits.empty();
  }
  if (!a.seen || !i.seen || !d.seen) return false;
  if (i.value < 0 || i.value > 15 || d.value < 0 || d.value > 3) return false;
  out.base = uint32_t(a.value);
  out.irq = int32_t(i.value);
  out.dma8 = int32_t(d.value);
  out.dma16 = (h.value >= 5 && h.value <= 7) ? int32_t(h.value) : -1;
  out.high_irq = i.value >= 8;
  return true;
}

// A machine whose audio device always opens and never runs on its own.
struct FuzzMachine {
  AudioFill fill = nullptr;
  AudioFormat format = AudioFormat::Signed16;
};
FuzzMachine machine;

bool audio_open(AudioFormat format, AudioFill fill) {
  machine.format = format;
  machine.fill = fill;
  return true;
}
void audio_close() { machine.fill = nullptr; }
bool no_display() { return false; }
void nothing() {}
void show(const uint8_t*, const uint8_t*) {}
uint32_t no_retrace() { return 0; }
void clock_start(ClockHandler, uint32_t) {}
void wait_change(const std::atomic<uint32_t>&, uint32_t, bool) {}

const Platform fuzz_platform = {
    "fuzz",      no_display, nothing,     show,       no_retrace,
    clock_start, nothing,    wait_change, audio_open, audio_close,
};

// The environment holds our own buffer, rewritten for every input (setenv would keep copies).
constexpr size_t VALUE_MAX = 4096;
char environment_entry[sizeof "BLASTER=" + VALUE_MAX] = "BLASTER=";
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  text = text.substr(0, std::min(text.find('\0'), VALUE_MAX));

  BlasterConfig parsed;
  const bool ok = blaster_parse(text.c_str(), parsed);
  BlasterConfig expected;
  const bool expected_ok = model_parse(text, expected);
  if (ok != expected_ok) std::abort();
  if (ok &&
      (parsed.base != expected.base || parsed.irq != expected.irq || parsed.dma8 != expected.dma8 ||
       parsed.dma16 != expected.dma16 || parsed.high_irq != expected.high_irq)) {
    std::abort();
  }

  // The same value through the environment, as the sound start reads it.
  std::memcpy(environment_entry + 8, text.c_str(), text.size() + 1);
  putenv(environment_entry);
  platform_use(&fuzz_platform);
  sound_reset();
  const SoundStartStatus status = sound_start();
  if ((status == SOUND_START_OK) != ok) std::abort();
  if (ok) {
    const bool sixteen = expected.dma16 != -1;
    if (machine.format != (sixteen ? AudioFormat::Signed16 : AudioFormat::Unsigned8)) std::abort();
    if (blaster.sample_bits != (sixteen ? 16u : 8u) || !blaster.sound_active) std::abort();
    uint8_t played[700];
    machine.fill(played, int(sizeof played));
    for (uint8_t b : played) {
      if (b != blaster.silence_byte) std::abort();
    }
  }
  sound_reset();
  return 0;
}
