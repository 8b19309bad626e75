// A sprite that plays its frames once by the millisecond clock, after a
// start delay, and then hides; it can also watch a flag of whoever runs the
// camera and hide as soon as that says the picture comes without one.
#pragma once

#include <cstdint>

#include "sprites/sprite.h"

class CAnimatedSprite : public CSprite {
 public:
  CAnimatedSprite() = default;

  void SetStartDelay(uint32_t ms) { startDelay = ms; }
  void SetDuration(uint32_t ms) { duration = ms; }
  // The flag to watch (null: none): non-zero while the pictures come
  // without a camera. It must stay readable for as long as the sprite is
  // animated; the video source's GetNoCameraFlag is one.
  void SetNoCameraFlag(const int32_t* flag) { noCameraFlag = flag; }

  // Slot 7, called by the display before each composition. The clock starts
  // at the first call; from startDelay on the frames 0 .. columns x rows - 1
  // follow each other evenly over `duration`, after which the sprite hides
  // for good (its frame keeps the last value). A watched flag found non-zero
  // hides it as well. A duration of 0 never moves the frame.
  void Animate() override;

  uint32_t GetStartTime() const { return startTime; }

 protected:
  uint32_t startTime = 0;  // milliseconds at the first Animate; 0 = not started
  uint32_t startDelay = 0;
  uint32_t duration = 0;
  const int32_t* noCameraFlag = nullptr;
};
