// The SDL2 machine's sound: the audio device that plays the card's output, silence while the
// machine is paused, with the reason it gives when it cannot be opened; and, when the device
// goes away during the show, the card played on muted by the clock until a device is there.
#include "platform/sdl_sound.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "core/machine.h"
#include "platform/audio_error.h"
#include "platform/pause.h"
#include "platform/sdl_host.h"
#include "platform/volume.h"

namespace {
struct SdlSound {
  SDL_AudioDeviceID device = 0;
  AudioFill fill = nullptr;
  uint8_t silence = 0;  // the device's silent byte in the format it was opened with
  AudioFormat format = AudioFormat::Signed16;  // the format it was opened with
};
SdlSound sound;

// Paused, the card stands still: the device plays silence and the card is not asked. The
// viewer's volume scales what the card filled, after it filled it.
void audio_callback(void*, Uint8* stream, int len) {
  if (platform_paused()) {
    std::memset(stream, sound.silence, size_t(len));
  } else if (sound.fill) {
    sound.fill(stream, len);
    volume_apply(stream, len, sound.format, volume_state());
  }
}

// The host's default output device, opened for the card in `format`; 0 when it cannot be.
SDL_AudioDeviceID open_device(AudioFormat format) {
  SDL_AudioSpec want{};
  want.freq = MIX_RATE;
  want.format = format == AudioFormat::Signed16 ? AUDIO_S16SYS : AUDIO_U8;
  want.channels = 1;
  want.samples = 512;
  want.callback = audio_callback;
  SDL_AudioSpec have{};
  SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device != 0) {
    sound.silence = have.silence;
    sound.format = format;
  }
  return device;
}

// A sound device that goes away while the show plays (a headset unplugged, the sound server
// restarted): the show goes on silently, said in one line, and the card goes on as a muted card
// would, its play position and interrupts following the clock, so that the pump, the voices and
// the picture keep their time. The window thread watches the device and, once a second, opens
// the default device again; when one opens, the card is heard again from where it has got to.
constexpr auto AUDIO_REOPEN_EVERY = std::chrono::seconds(1);
// A pass later than this is the whole process having stood still (stopped): no time to play.
constexpr auto AUDIO_MUTED_GAP = std::chrono::seconds(1);

struct AudioWatch {
  std::mutex mutex;  // the device's id and this record, between the window and show threads
  AudioFormat format = AudioFormat::Signed16;
  bool lost = false;  // opened, then gone: the card plays muted
  std::chrono::steady_clock::time_point next_reopen;
  std::chrono::steady_clock::time_point muted_at;  // the card has played muted up to here
  uint64_t muted_frac = 0;  // samples x 1e9 not yet played at muted_at (below one sample)
  uint8_t scratch[4096] = {};
};
AudioWatch audio_watch;

// The muted card plays what the clock says has passed since it last played, into nothing.
void play_muted(std::chrono::steady_clock::time_point now) {
  const auto since = now - audio_watch.muted_at;
  audio_watch.muted_at = now;
  if (platform_paused() || since > AUDIO_MUTED_GAP || since.count() <= 0) return;
  const uint64_t ns = uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(since).count());
  const uint64_t due = ns * MIX_RATE + audio_watch.muted_frac;
  audio_watch.muted_frac = due % 1000000000ull;
  const int unit = audio_watch.format == AudioFormat::Signed16 ? 2 : 1;
  uint64_t bytes = due / 1000000000ull * uint64_t(unit);
  while (bytes > 0 && sound.fill) {
    const int run = int(std::min<uint64_t>(bytes, sizeof audio_watch.scratch));
    sound.fill(audio_watch.scratch, run);
    bytes -= uint64_t(run);
  }
}

}  // namespace

// Called by the window thread on every pass.
void sdl_sound_watch() {
  std::lock_guard lock(audio_watch.mutex);
  if (!sound.fill) return;  // no card playing
  const auto now = std::chrono::steady_clock::now();
  if (!audio_watch.lost) {
    if (SDL_GetAudioDeviceStatus(sound.device) != SDL_AUDIO_STOPPED) return;
    std::fprintf(stderr,
                 "corvandel: the sound device went away; the show goes on silently, and its "
                 "sound comes back by itself when a sound device is there again\n");
    SDL_CloseAudioDevice(sound.device);
    sound.device = 0;
    audio_watch.lost = true;
    audio_watch.muted_at = now;
    audio_watch.muted_frac = 0;
    audio_watch.next_reopen = now + AUDIO_REOPEN_EVERY;
    return;
  }
  play_muted(now);
  if (now < audio_watch.next_reopen) return;
  audio_watch.next_reopen = now + AUDIO_REOPEN_EVERY;
  sound.device = open_device(audio_watch.format);
  if (sound.device == 0 && sdl_sound_server_plays()) {
    // A device is there, but SDL's connection to the sound server went with the server (it
    // was restarted): SDL's audio starts afresh.
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) sound.device = open_device(audio_watch.format);
  }
  if (sound.device == 0) return;
  audio_watch.lost = false;
  SDL_PauseAudioDevice(sound.device, 0);
}

bool sdl_sound_open(AudioFormat format, AudioFill fill) {
  sdl_quiet_alsa();
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    platform_set_audio_error(SDL_GetError());
    return false;
  }
  std::lock_guard lock(audio_watch.mutex);
  sound.fill = fill;
  sound.device = open_device(format);
  if (sound.device == 0) {
    platform_set_audio_error(SDL_GetError());
    sound.fill = nullptr;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  audio_watch.format = format;
  audio_watch.lost = false;
  SDL_PauseAudioDevice(sound.device, 0);
  return true;
}

void sdl_sound_close() {
  {
    std::lock_guard lock(audio_watch.mutex);
    if (!sound.fill) return;
    if (sound.device != 0) {
      SDL_CloseAudioDevice(sound.device);
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    sound.device = 0;
    sound.fill = nullptr;
    audio_watch.lost = false;
  }
  sdl_quit_when_idle();
}
