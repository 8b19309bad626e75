// Sound: plays a WAVE resource of a module asynchronously, replacing any
// sound still playing. The bouncing object plays its impact clicks here.
#pragma once

#include <cstdint>

#include "os/types.h"

namespace os {

// Starts playing WAVE resource `id` of `module` and returns at once; the
// result says whether the platform took the request (callers ignore it).
bool PlayWaveResource(HINSTANCE module, uint32_t id);

}  // namespace os

namespace os::headless {

// What the headless sound backend was asked to play, in order. When
// $HV_SOUND_LOG names a file, each request is also appended to it as a line
// "<milliseconds> <resource id>", so that a host or test outside the module
// can see the sounds a run played.
struct PlayedSound {
  uint32_t milliseconds;
  uint32_t id;
};
int PlayedSoundCount();
PlayedSound PlayedSoundAt(int index);
void ClearPlayedSounds();

}  // namespace os::headless
