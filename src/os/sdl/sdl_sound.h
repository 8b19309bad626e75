// Sound through SDL's audio: a WAVE resource played on the default output
// device from start to end, a new one replacing the one playing. Without an
// output device (or without SDL's audio) nothing is heard and nothing fails
// loudly. Called by the sound service's choice (posix/sound_posix.cpp).
#pragma once

#include <cstdint>

#include "os/types.h"

namespace os::sdl {

// Starts WAVE resource `id` of `module` and returns at once. False when the
// resource is missing or no WAVE file, or no device could be opened (which
// is then not tried again until CloseSound).
bool PlayWave(HINSTANCE module, uint32_t id);

// Bytes queued on the device and not yet handed to it; for tests.
uint32_t QueuedBytes();

// Stops what plays, closes the device and shuts SDL's audio down. (When
// this copy of the layer goes, its device is closed by itself.)
void CloseSound();

}  // namespace os::sdl
