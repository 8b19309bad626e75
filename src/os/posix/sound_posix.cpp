// Sound on POSIX. Every request is recorded (os/sound.h); it is also heard
// through SDL's audio where the build has it, when $HV_SOUND says "sdl", or,
// with no $HV_SOUND, when the saver shows on SDL's screen: a run on the
// headless screen (tests, replays, snapshots) is silent, as is
// HV_SOUND=headless.
#include <cstring>

#include "os/display.h"
#include "os/environment.h"
#include "os/sound.h"
#if defined(HV_HAVE_SDL)
#include "os/sdl/sdl_sound.h"
#endif

namespace os::headless {
bool RecordSound(uint32_t id);
}

namespace os {
namespace {

#if defined(HV_HAVE_SDL)
bool Heard() {
  char name[32];
  if (GetEnvironment("HV_SOUND", name, sizeof name) && name[0] != '\0') return std::strcmp(name, "sdl") == 0;
  return std::strcmp(CurrentScreen().name, "sdl") == 0;
}
#endif

}  // namespace

bool PlayWaveResource(HINSTANCE module, uint32_t id) {
  headless::RecordSound(id);
#if defined(HV_HAVE_SDL)
  if (Heard()) return sdl::PlayWave(module, id);
#else
  (void)module;
#endif
  return true;
}

}  // namespace os
