// The Windows machine's sound output (waveOut) that plays the card's output, silence while the
// machine is paused, with the system's words when it cannot be opened.
#include "platform/windows_sound.h"

#include <windows.h>
// After windows.h, whose types it uses.
#include <mmsystem.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>

#include "core/machine.h"
#include "platform/audio_error.h"
#include "platform/pause.h"
#include "platform/volume.h"

namespace {
struct WaveOut {
  HWAVEOUT device = nullptr;
  HANDLE event = nullptr;
  std::thread thread;
  std::atomic<bool> running{false};
  AudioFill fill = nullptr;
  uint8_t silence = 0;  // the silent byte of the format the output was opened with
};
WaveOut wave_out;

// The sound output: a few blocks of the device's size queued at the system's mixer; each block
// that has played is filled again from the card (the card's DMA and interrupt) and queued
// behind the others, as an audio callback would be asked.
constexpr int WAVE_BLOCK_SAMPLES = 512;
constexpr int WAVE_BLOCKS = 4;

struct WaveBlocks {
  WAVEHDR headers[WAVE_BLOCKS] = {};
  uint8_t bytes[WAVE_BLOCKS][WAVE_BLOCK_SAMPLES * 2] = {};
  int block_bytes = 0;
};
WaveBlocks wave_blocks;

// Paused, the card stands still: the block is silence and the card is not asked. The viewer's
// volume scales what the card filled, after it filled it.
void fill_block(WAVEHDR& header) {
  auto* out = reinterpret_cast<uint8_t*>(header.lpData);
  if (platform_paused() || !wave_out.fill) {
    std::memset(out, wave_out.silence, size_t(wave_blocks.block_bytes));
  } else {
    wave_out.fill(out, wave_blocks.block_bytes);
    volume_apply(out, wave_blocks.block_bytes,
                 wave_out.silence ? AudioFormat::Unsigned8 : AudioFormat::Signed16, volume_state());
  }
}

void wave_loop() {
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
  while (wave_out.running.load()) {
    WaitForSingleObject(wave_out.event, 100);
    for (WAVEHDR& header : wave_blocks.headers) {
      if (!wave_out.running.load()) break;
      if (!(header.dwFlags & WHDR_DONE)) continue;
      header.dwFlags &= ~WHDR_DONE;
      fill_block(header);
      waveOutWrite(wave_out.device, &header, sizeof header);
    }
  }
}

// The system's words for why the output cannot be opened, in UTF-8 as every message.
void set_wave_error(const char* call, MMRESULT code) {
  wchar_t text[MAXERRORLENGTH] = {};
  char words[MAXERRORLENGTH * 3] = {};
  char reason[256];
  if (waveOutGetErrorTextW(code, text, MAXERRORLENGTH) == MMSYSERR_NOERROR &&
      WideCharToMultiByte(CP_UTF8, 0, text, -1, words, sizeof words, nullptr, nullptr) > 0) {
    std::snprintf(reason, sizeof reason, "%s: %s", call, words);
  } else {
    std::snprintf(reason, sizeof reason, "%s: error %u", call, unsigned(code));
  }
  platform_set_audio_error(reason);
}

}  // namespace

bool windows_sound_open(AudioFormat format, AudioFill fill) {
  if (wave_out.device) return true;
  const bool wide = format == AudioFormat::Signed16;
  WAVEFORMATEX wf{};
  wf.wFormatTag = WAVE_FORMAT_PCM;
  wf.nChannels = 1;
  wf.nSamplesPerSec = MIX_RATE;
  wf.wBitsPerSample = wide ? 16 : 8;
  wf.nBlockAlign = WORD(wf.nChannels * wf.wBitsPerSample / 8);
  wf.nAvgBytesPerSec = wf.nSamplesPerSec * wf.nBlockAlign;
  wave_out.event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (!wave_out.event) {
    platform_set_audio_error("cannot create an event for the sound output");
    return false;
  }
  MMRESULT opened = waveOutOpen(&wave_out.device, WAVE_MAPPER, &wf,
                                reinterpret_cast<DWORD_PTR>(wave_out.event), 0, CALLBACK_EVENT);
  if (opened != MMSYSERR_NOERROR) {
    set_wave_error("waveOutOpen", opened);
    wave_out.device = nullptr;
    CloseHandle(wave_out.event);
    wave_out.event = nullptr;
    return false;
  }
  wave_out.fill = fill;
  wave_out.silence = wide ? 0 : 0x80;
  wave_blocks.block_bytes = WAVE_BLOCK_SAMPLES * wf.nBlockAlign;
  for (int i = 0; i < WAVE_BLOCKS; ++i) {
    WAVEHDR& header = wave_blocks.headers[i];
    header = WAVEHDR{};
    header.lpData = reinterpret_cast<LPSTR>(wave_blocks.bytes[i]);
    header.dwBufferLength = DWORD(wave_blocks.block_bytes);
    waveOutPrepareHeader(wave_out.device, &header, sizeof header);
    // The queue starts with silence: the card is asked for a block only when one has played,
    // so that its play position moves with the sound actually played.
    std::memset(wave_blocks.bytes[i], wave_out.silence, size_t(wave_blocks.block_bytes));
    waveOutWrite(wave_out.device, &header, sizeof header);
  }
  wave_out.running.store(true);
  wave_out.thread = std::thread(wave_loop);
  return true;
}

void windows_sound_close() {
  if (!wave_out.device) return;
  wave_out.running.store(false);
  SetEvent(wave_out.event);
  if (wave_out.thread.joinable()) wave_out.thread.join();
  waveOutReset(wave_out.device);
  for (WAVEHDR& header : wave_blocks.headers) {
    waveOutUnprepareHeader(wave_out.device, &header, sizeof header);
  }
  waveOutClose(wave_out.device);
  wave_out.device = nullptr;
  wave_out.fill = nullptr;
  CloseHandle(wave_out.event);
  wave_out.event = nullptr;
}
