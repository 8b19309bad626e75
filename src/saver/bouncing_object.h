// CBouncingObject: the element that flies the chosen object. It falls with
// the "Weight" setting, bounces off the screen's sides and top and the
// bottom of the video window, is held to the "Maximum Speed", and when the
// camera sees motion under it is pushed away from that motion with an
// impact click graded by the strength of the push.
#pragma once

#include <cstdint>

#include "os/types.h"
#include "pipeline/element.h"
#include "sprites/sprite.h"

class CHotSpotTracker;
class CSaverSettings;

// A throttle on the millisecond clock: the first call ever says yes; later
// calls say yes once `interval` has passed since the last yes. The
// difference is taken modulo 2^32, so the throttle keeps working when the
// clock wraps.
struct ClockThrottle {
  bool first = true;
  uint32_t last = 0;
  bool Due(uint32_t interval);
};

// What the bouncing objects of one application share and what carries over
// from one scene to the next: the step and sound throttles, the clock of
// the time step, the range of impact speeds the loudness is graded against
// and the module the impact sounds come from. The application object owns
// it for as long as the module is loaded; a test makes a fresh one.
struct BouncingState {
  ClockThrottle stepClock;          // at most one step per kStepMs
  ClockThrottle soundClock;         // at most one impact sound per kSoundMs
  bool timeStepFirst = true;        // the first step ever has no time step
  uint32_t timeStepLast = 0;        // milliseconds of the last step
  uint16_t smallestSpeed = 10000;   // the range of impact speeds seen,
  uint16_t largestSpeed = 0;        // empty at first
  HINSTANCE soundModule = nullptr;  // the application's instance
};

class CBouncingObject : public CFilter {
 public:
  static constexpr uint32_t kStepMs = 20;    // at most one step per 20 ms
  static constexpr uint32_t kSoundMs = 200;  // at most one impact sound per 200 ms
  static constexpr int kPushMoves = 100;     // moves of length 1 tried by a push
  static constexpr uint32_t kImpactSounds[10] = {111, 103, 104, 105, 106, 107, 108, 109, 110, 101};

  // Keeps the screen width and the video window's top row: the two that
  // the motion uses. None of the pointers is owned; `state` outlives the
  // object.
  CBouncingObject(CSaverSettings* settings, CSprite* sprite, CHotSpotTracker* tracker, int32_t screenWidth,
                  int32_t screenHeight, int32_t windowX, int32_t windowY, BouncingState* state);

  // One step of the object when one is due; the frame (its motion mask
  // measured under the sprite by the tracker) then goes on to the display.
  int OnReceive(VideoFrame* frame) override;

  double x = 100.0, y = 100.0;  // top-left corner of the sprite, screen pixels
  double vx = 30.0, vy = 30.0;  // pixels per second, y downwards
  CSaverSettings* settings;
  CSprite* sprite;
  uint32_t frameCounter = 100;  // the animation runs backwards, one frame per step
  CHotSpotTracker* tracker;
  int32_t screenWidth;
  int32_t windowY;

 private:
  BouncingState* state_;      // not owned: the clocks and the speed range
  int32_t soundPlayed_ = -1;  // the impact sound of the current frame, or -1
  double XLimit() const;
  double YLimit(const VideoFrame* frame) const;
  void Place();
  void Step(VideoFrame* frame);
  void PushAway(double dt, VideoFrame* frame);
  bool IsInside(const VideoFrame* frame) const;
  void Integrate(double dt, const VideoFrame* frame);
  void PlayImpactSound(uint16_t speed);
  void PlayWave(uint32_t id);
};
