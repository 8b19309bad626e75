// Sound on SDL: the WAVE resource is read by SDL into samples of its own
// format, the device is opened in that format (SDL converts for the
// hardware) and the samples are queued on it; a new sound first drops what
// is still queued of the old one. SDL keeps its own copy of what is queued,
// so nothing of this module is touched from SDL's audio thread.
//
// The device is closed when this copy of the layer goes, but SDL's audio
// itself stays up until the process ends: shutting it down from a module's
// unloading would wait for SDL's device-watching thread, which may be
// waiting for the loader that the unloading holds.
#include <SDL.h>

#include "os/resources.h"
#include "os/sdl/sdl_sound.h"

namespace os::sdl {
namespace {

struct Audio {
  bool initialised = false;
  bool unavailable = false;  // no device: silent until CloseSound
  SDL_AudioDeviceID device = 0;
  SDL_AudioSpec spec{};  // the device's, which is the sound's

  ~Audio() { CloseDevice(); }

  void CloseDevice() {
    if (device != 0) SDL_CloseAudioDevice(device);
    device = 0;
    unavailable = false;
  }
};

Audio gAudio;

bool SameSpec(const SDL_AudioSpec& a, const SDL_AudioSpec& b) {
  return a.freq == b.freq && a.format == b.format && a.channels == b.channels;
}

// The device, open in the sound's format.
bool OpenFor(const SDL_AudioSpec& sound) {
  Audio& a = gAudio;
  if (a.device != 0 && SameSpec(a.spec, sound)) return true;
  a.CloseDevice();
  if (!a.initialised) {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    a.initialised = true;
  }
  SDL_AudioSpec want{};
  want.freq = sound.freq;
  want.format = sound.format;
  want.channels = sound.channels;
  want.samples = 512;       // about 23 ms at 22,050 Hz: a new click starts soon
  want.callback = nullptr;  // queued
  a.device = SDL_OpenAudioDevice(nullptr, 0, &want, &a.spec, 0);
  if (a.device == 0) return false;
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
  bool played = false;
  if (OpenFor(sound)) {
    SDL_ClearQueuedAudio(a.device);
    played = SDL_QueueAudio(a.device, samples, length) == 0;
  } else {
    a.unavailable = true;
  }
  SDL_FreeWAV(samples);
  return played;
}

uint32_t QueuedBytes() { return gAudio.device != 0 ? SDL_GetQueuedAudioSize(gAudio.device) : 0; }

void CloseSound() {
  Audio& a = gAudio;
  a.CloseDevice();
  if (a.initialised) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  a.initialised = false;
}

}  // namespace os::sdl
