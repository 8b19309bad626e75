// Sound on POSIX: no audio output yet; requests go to the headless recorder.
#include "os/sound.h"

namespace os::headless {
bool RecordSound(uint32_t id);
}

namespace os {

bool PlayWaveResource(HINSTANCE, uint32_t id) { return headless::RecordSound(id); }

}  // namespace os
