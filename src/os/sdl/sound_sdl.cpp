// Sound on SDL: the WAVE resource is read by SDL into samples of its own
// format; the device is opened in that format (SDL converts for the
// hardware) and its callback hands out the samples of the one sound that
// plays, then silence. A new sound takes the place of the old one under the
// device's lock.
#include <SDL.h>

#include <cstring>

#include "os/resources.h"
#include "os/sdl/sdl_sound.h"

namespace os::sdl {
namespace {

struct Playing {
  Uint8* samples = nullptr;  // from SDL_LoadWAV_RW, freed with SDL_FreeWAV
  Uint32 length = 0;
  Uint32 position = 0;
};

struct Audio {
  bool initialised = false;
  bool unavailable = false;  // no device: silent until CloseSound
  SDL_AudioDeviceID device = 0;
  SDL_AudioSpec spec{};  // the device's, which is the sound's
  Playing playing;       // read by the callback under the device's lock

  ~Audio() { Close(); }

  void Close() {
    if (device != 0) SDL_CloseAudioDevice(device);  // waits for the callback to finish
    device = 0;
    if (playing.samples != nullptr) SDL_FreeWAV(playing.samples);
    playing = Playing{};
    if (initialised) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    initialised = false;
    unavailable = false;
  }
};

Audio gAudio;

void SDLCALL Fill(void* context, Uint8* stream, int length) {
  Audio& audio = *static_cast<Audio*>(context);
  Playing& p = audio.playing;
  const Uint32 wanted = length > 0 ? static_cast<Uint32>(length) : 0;
  const Uint32 left = p.samples != nullptr ? p.length - p.position : 0;
  const Uint32 n = left < wanted ? left : wanted;
  if (n > 0) std::memcpy(stream, p.samples + p.position, n);
  p.position += n;
  std::memset(stream + n, audio.spec.silence, wanted - n);
}

bool SameSpec(const SDL_AudioSpec& a, const SDL_AudioSpec& b) {
  return a.freq == b.freq && a.format == b.format && a.channels == b.channels;
}

// The device, open in the sound's format.
bool OpenFor(const SDL_AudioSpec& sound) {
  Audio& a = gAudio;
  if (a.device != 0 && SameSpec(a.spec, sound)) return true;
  if (a.device != 0) {
    SDL_CloseAudioDevice(a.device);
    a.device = 0;
    if (a.playing.samples != nullptr) SDL_FreeWAV(a.playing.samples);
    a.playing = Playing{};
  }
  if (!a.initialised) {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    a.initialised = true;
  }
  SDL_AudioSpec want{};
  want.freq = sound.freq;
  want.format = sound.format;
  want.channels = sound.channels;
  want.samples = 512;  // about 23 ms at 22,050 Hz: a new click starts soon
  want.callback = Fill;
  want.userdata = &a;
  SDL_AudioSpec have{};
  a.device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (a.device == 0) return false;
  a.spec = have;
  SDL_PauseAudioDevice(a.device, 0);
  return true;
}

}  // namespace

bool PlayWave(HINSTANCE module, uint32_t id) {
  Audio& a = gAudio;
  if (a.unavailable) return false;
  ResourceBytes bytes;
  if (!FindModuleResource(module, ResourceType::Wave, id, &bytes) || bytes.size > 0x7FFFFFFF) return false;
  SDL_RWops* source = SDL_RWFromConstMem(bytes.data, static_cast<int>(bytes.size));
  if (source == nullptr) return false;
  SDL_AudioSpec sound{};
  Uint8* samples = nullptr;
  Uint32 length = 0;
  if (SDL_LoadWAV_RW(source, 1, &sound, &samples, &length) == nullptr) return false;
  if (!OpenFor(sound)) {
    SDL_FreeWAV(samples);
    a.unavailable = true;
    return false;
  }
  SDL_LockAudioDevice(a.device);
  Uint8* old = a.playing.samples;
  a.playing = Playing{samples, length, 0};
  SDL_UnlockAudioDevice(a.device);
  if (old != nullptr) SDL_FreeWAV(old);
  return true;
}

void CloseSound() { gAudio.Close(); }

}  // namespace os::sdl
