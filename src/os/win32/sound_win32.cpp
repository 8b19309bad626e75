// Sound on Windows: PlaySoundA of the module's WAVE resource, asynchronous.
// Every request is also recorded (and logged to $HV_SOUND_LOG when set).
#include <windows.h>
#include <mmsystem.h>

#include "os/sound.h"

namespace os::headless {
bool RecordSound(uint32_t id);
}

namespace os {

bool PlayWaveResource(HINSTANCE module, uint32_t id) {
  headless::RecordSound(id);
  return PlaySoundA(MAKEINTRESOURCEA(id), module, SND_RESOURCE | SND_ASYNC) != FALSE;
}

}  // namespace os
