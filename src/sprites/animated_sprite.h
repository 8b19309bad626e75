// A sprite that plays its frames once by the millisecond clock, after a
// start delay, and then hides; it can also watch a video source and hide as
// soon as that source runs without a camera.
#pragma once

#include <cstdint>

#include "sprites/sprite.h"

class CVideoSource;

class CAnimatedSprite : public CSprite {
 public:
  CAnimatedSprite() = default;

  void SetStartDelay(uint32_t ms) { startDelay = ms; }
  void SetDuration(uint32_t ms) { duration = ms; }
  void SetWatchedElement(CVideoSource* source) { watchedElement = source; }

  // Slot 7, called by the display before each composition. The clock starts
  // at the first call; from startDelay on the frames 0 .. columns x rows - 1
  // follow each other evenly over `duration`, after which the sprite hides
  // for good (its frame keeps the last value). A watched source that answers
  // HasCamera with 0 hides it as well. A duration of 0 never moves the frame.
  void Animate() override;

  uint32_t GetStartTime() const { return startTime; }

 protected:
  uint32_t startTime = 0;  // milliseconds at the first Animate; 0 = not started
  uint32_t startDelay = 0;
  uint32_t duration = 0;
  CVideoSource* watchedElement = nullptr;
};
