// The WAV writer: RIFF header, "fmt " and "data" chunks, the samples as they come, the cue
// points and labels at close.
#include "record/wav_writer.h"

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "core/machine.h"
#include "record/avi_writer.h"
#include "record/frame_writer.h"

namespace {
constexpr uint32_t REFRESH_SAMPLES = MIX_RATE;  // the header's sizes every second
constexpr uint32_t DATA_AT = 44;                // the samples' first byte
constexpr uint32_t RIFF_SIZE_AT = 4;
constexpr uint32_t DATA_SIZE_AT = 40;

struct WavChapter {
  uint64_t sample;
  std::string title;
};

struct WavWriter {
  FILE* file = nullptr;
  uint64_t samples = 0;
  uint64_t refreshed = 0;  // samples the header's sizes count
  std::vector<WavChapter> chapters;
  RecorderResult failure;  // the file's first failure, which stops writing samples
};
WavWriter wav;

bool ok() { return wav.failure.status == REC_OK; }

int fail(int code, int error_number) {
  result_keep_first(wav.failure, recorder_result_of(code, error_number));
  return code;
}

int fail_system(int code) { return fail(code, errno); }

void put_u16(std::string& out, uint32_t v) {
  out.push_back(char(v & 255));
  out.push_back(char((v >> 8) & 255));
}

void put_u32(std::string& out, uint32_t v) {
  put_u16(out, v & 0xffff);
  put_u16(out, v >> 16);
}

int write_bytes(const void* bytes, size_t count) {
  if (count != 0 && std::fwrite(bytes, 1, count, wav.file) != count) {
    return fail_system(REC_WRITE_ERROR);
  }
  return REC_OK;
}

// Writes `value` at `offset` and comes back to the end.
int patch_u32(uint32_t offset, uint32_t value, uint64_t end) {
  std::string bytes;
  put_u32(bytes, value);
  if (std::fseek(wav.file, long(offset), SEEK_SET) != 0 || write_bytes(bytes.data(), 4) != REC_OK ||
      std::fseek(wav.file, long(end), SEEK_SET) != 0) {
    return fail_system(REC_WRITE_ERROR);
  }
  return REC_OK;
}

// The header's sizes for the samples written so far, the file flushed: what a reader needs if
// the recording ends here.
int refresh(uint64_t trailer_bytes) {
  const uint64_t data_bytes = wav.samples * 2;
  const uint64_t end = DATA_AT + data_bytes;
  int status = patch_u32(RIFF_SIZE_AT, uint32_t(end + trailer_bytes - 8), end);
  if (status == REC_OK) status = patch_u32(DATA_SIZE_AT, uint32_t(data_bytes), end);
  if (status == REC_OK && std::fflush(wav.file) != 0) status = fail_system(REC_WRITE_ERROR);
  wav.refreshed = wav.samples;
  return status;
}

// The "cue " chunk and the LIST "adtl" chunk of labels, one per chapter.
std::string cue_chunks() {
  std::string out;
  if (wav.chapters.empty()) return out;
  const uint32_t count = uint32_t(wav.chapters.size());
  out += "cue ";
  put_u32(out, 4 + 24 * count);
  put_u32(out, count);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t at = uint32_t(wav.chapters[i].sample);
    put_u32(out, i + 1);  // the cue point's id
    put_u32(out, at);     // its position, in samples
    out += "data";
    put_u32(out, 0);   // chunk start
    put_u32(out, 0);   // block start
    put_u32(out, at);  // sample offset
  }
  std::string labels = "adtl";
  for (uint32_t i = 0; i < count; ++i) {
    const std::string& title = wav.chapters[i].title;
    labels += "labl";
    put_u32(labels, uint32_t(4 + title.size() + 1));
    put_u32(labels, i + 1);
    labels += title;
    labels.push_back('\0');
    if (labels.size() & 1) labels.push_back('\0');
  }
  out += "LIST";
  put_u32(out, uint32_t(labels.size()));
  out += labels;
  return out;
}

// Closes the file as it stands and frees everything.
void wav_release() {
  if (wav.file) std::fclose(wav.file);
  wav = WavWriter{};
}

RecorderResult wav_open(const char* name, uint32_t) {
  wav_release();
  wav.file = std::fopen(name, "wb");
  if (!wav.file) {
    fail_system(REC_CANNOT_CREATE);
    return wav.failure;
  }
  std::string header = "RIFF";
  put_u32(header, DATA_AT - 8);
  header += "WAVEfmt ";
  put_u32(header, 16);
  put_u16(header, 1);  // PCM
  put_u16(header, 1);  // mono
  put_u32(header, MIX_RATE);
  put_u32(header, MIX_RATE * 2);  // bytes per second
  put_u16(header, 2);             // bytes per sample frame
  put_u16(header, 16);            // bits per sample
  header += "data";
  put_u32(header, 0);
  if (write_bytes(header.data(), header.size()) == REC_OK && std::fflush(wav.file) != 0) {
    fail_system(REC_WRITE_ERROR);
  }
  return wav.failure;
}

// One recorded Tick's samples. Past the size guard the recording stops (REC_SIZE_LIMIT, nothing
// written).
RecorderResult wav_frame(const RecordedFrame& f) {
  if (!ok()) return wav.failure;
  const uint32_t count = AUDIO_SAMPLES_PER_FRAME;
  if (DATA_AT + (wav.samples + count) * 2 > RECORDER_SIZE_GUARD) {
    result_keep_first(
        wav.failure,
        recorder_result_because(REC_SIZE_LIMIT, "the size limit of WAV files (about 1.9 GB)"));
    return wav.failure;
  }
  uint8_t bytes[2 * count];
  for (uint32_t i = 0; i < count; ++i) {
    uint16_t v = uint16_t(f.audio[i]);
    bytes[2 * i] = uint8_t(v & 255);
    bytes[2 * i + 1] = uint8_t(v >> 8);
  }
  if (write_bytes(bytes, sizeof bytes) != REC_OK) return wav.failure;
  wav.samples += count;
  if (wav.samples - wav.refreshed >= REFRESH_SAMPLES) refresh(0);
  return wav.failure;
}

RecorderResult wav_chapter(const char* title) {
  wav.chapters.push_back(WavChapter{wav.samples, title});
  return wav.failure;
}

// Writes the cue points and their labels, sets the sizes and closes the file. After the size
// guard the file is still finished; after a write error it is closed as it stands. The file
// holds the whole Ticks of sound written.
RecorderResult wav_close(uint32_t* frames_kept) {
  *frames_kept = uint32_t(wav.samples / AUDIO_SAMPLES_PER_FRAME);
  if (!wav.file) return wav.failure;
  if (wav.failure.status == REC_WRITE_ERROR) {
    // Samples counted as written may have stayed in the buffer: the file holds what reached it.
    std::fflush(wav.file);
    const long long size = file_bytes_on_disk(wav.file);
    if (size >= 0) {
      const uint64_t held = size > DATA_AT ? uint64_t(size - DATA_AT) / 2 : 0;
      if (held < wav.samples) *frames_kept = uint32_t(held / AUDIO_SAMPLES_PER_FRAME);
    }
  }
  const int status = wav.failure.status;
  if (status == REC_OK || status == REC_SIZE_LIMIT) {
    // The labels go after the samples; the sizes then count them.
    const std::string trailer = cue_chunks();
    if (write_bytes(trailer.data(), trailer.size()) == REC_OK) refresh(trailer.size());
  }
  if (std::fclose(wav.file) != 0) fail_system(REC_WRITE_ERROR);
  wav.file = nullptr;
  const RecorderResult result = wav.failure;
  wav_release();
  return result;
}
}  // namespace

bool wav_wanted(const char* name) { return name && ends_with_folded(name, ".wav"); }

const FrameWriter wav_frame_writer = {
    .name = "wav",
    .wants = wav_wanted,
    .needs_seek = wav_wanted,  // the header's sizes are patched every second and at close
    .open = wav_open,
    .frame = wav_frame,
    .chapter = wav_chapter,
    .close = wav_close,
    .release = wav_release,
};
