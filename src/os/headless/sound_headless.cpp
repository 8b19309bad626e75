// The headless sound backend: records each request (and appends it to
// $HV_SOUND_LOG when set); nothing is heard.
#include <cstdio>
#include <cstring>

#include "os/clock.h"
#include "os/environment.h"
#include "os/files.h"
#include "os/sound.h"

namespace os::headless {
namespace {
constexpr int kCapacity = 4096;
PlayedSound gPlayed[kCapacity];
int gCount = 0;
}  // namespace

int PlayedSoundCount() { return gCount; }
PlayedSound PlayedSoundAt(int index) { return index >= 0 && index < gCount ? gPlayed[index] : PlayedSound{0, 0}; }
void ClearPlayedSounds() { gCount = 0; }

bool RecordSound(uint32_t id) {
  const PlayedSound sound{Milliseconds(), id};
  if (gCount < kCapacity) gPlayed[gCount++] = sound;
  char path[1024];
  if (GetEnvironment("HV_SOUND_LOG", path, sizeof path) && path[0] != '\0') {
    FileHandle log = OpenFile(path, OpenMode::ReadWriteAppend);
    char line[32];
    const int n = std::snprintf(line, sizeof line, "%u %u\n", sound.milliseconds, sound.id);
    if (n > 0) WriteFile(log, line, static_cast<size_t>(n));
    CloseFile(log);
  }
  return true;
}

}  // namespace os::headless
