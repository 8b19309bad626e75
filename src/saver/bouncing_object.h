// CBouncingObject: the element that flies the chosen object. It falls with
// the "Weight" setting, bounces off the screen's sides and top and the
// bottom of the video window, is held to the "Maximum Speed", and when the
// camera sees motion under it is pushed away from that motion with an
// impact click graded by the strength of the push.
#pragma once

#include <cstdint>

#include "display/sprite.h"
#include "os/types.h"
#include "pipeline/element.h"

class CHotSpotTracker;
class CSaverSettings;

class CBouncingObject : public CFilter {
 public:
  static constexpr uint32_t kStepMs = 20;     // at most one step per 20 ms
  static constexpr uint32_t kSoundMs = 200;   // at most one impact sound per 200 ms
  static constexpr int kPushMoves = 100;      // moves of length 1 tried by a push
  static constexpr uint32_t kImpactSounds[10] = {111, 103, 104, 105, 106, 107, 108, 109, 110, 101};

  // Keeps the screen width and the video window's top row: the two that
  // the motion uses. None of the pointers is owned.
  CBouncingObject(CSaverSettings* settings, CSprite* sprite, CHotSpotTracker* tracker, int32_t screenWidth,
                  int32_t screenHeight, int32_t windowX, int32_t windowY);

  // One step of the object when one is due; the frame (its motion mask
  // measured under the sprite by the tracker) then goes on to the display.
  int OnReceive(VideoFrame* frame) override;

  // Where the module's own sounds come from: the application's instance.
  // Tests and hosts without an application set it themselves.
  static void SetSoundModule(HINSTANCE module);

  // The clocks and the speed range are kept for the whole process (they
  // carry over from one scene to the next); tests start them afresh here.
  static void ResetProcessState();

  double x = 100.0, y = 100.0;  // top-left corner of the sprite, screen pixels
  double vx = 30.0, vy = 30.0;  // pixels per second, y downwards
  CSaverSettings* settings;
  CSprite* sprite;
  uint32_t frameCounter = 100;  // the animation runs backwards, one frame per step
  CHotSpotTracker* tracker;
  int32_t screenWidth;
  int32_t windowY;

 private:
  int32_t soundPlayed = -1;  // the impact sound of the current frame, or -1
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
