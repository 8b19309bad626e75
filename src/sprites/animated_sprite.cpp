/*
 * Works out the frame from the time passed, not from the number of calls, so late calls skip
 * frames instead of stretching the run.
 */
#include "sprites/animated_sprite.h"

#include "os/clock.h"

void CAnimatedSprite::Animate() {
  if (duration != 0) {
    if (startTime == 0) startTime = os::Milliseconds();
    const uint32_t now = os::Milliseconds();
    const uint32_t elapsed = now - startTime;
    if (elapsed >= startDelay) {
      const uint32_t count = columns * rows;
      // With 10 frames over 1000 ms, 250 ms after the delay gives 250 * 10 / 1000 = frame 2.
      const uint32_t f = (elapsed - startDelay) * count / duration;
      if (f < count) {
        frame = f & 0xFFFFu;
      } else {
        visible = 0;
      }
    }
  }
  if (noCameraFlag != nullptr && *noCameraFlag != 0) visible = 0;
}
