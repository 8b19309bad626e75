// CHotSpotTracker: measures, for each registered sprite, how much of the
// motion mask lies under its opaque pixels inside the video window and
// where the middle of that motion is, and stores the results in the sprite.
#pragma once

#include <cstdint>

#include "pipeline/element.h"
#include "sprites/sprite.h"

class CHotSpotTracker : public CFilter {
 public:
  static constexpr uint32_t kMaxSprites = 30;
  // Sprite frames up to this width and height are measured without
  // allocating; larger ones allocate their counters per measurement.
  static constexpr uint32_t kCounterCapacity = 256;

  // The screen and video image sizes; the window position stays -1 (centre
  // it at Start) until the owner sets it.
  CHotSpotTracker(int32_t screenW, int32_t screenH, int32_t videoW, int32_t videoH)
      : screenWidth(screenW), screenHeight(screenH), videoWidth(videoW), videoHeight(videoH) {}

  // Registers a sprite (not owned) for the tracker's whole life; 0 when 30
  // are registered already.
  int AddSprite(CSprite* sprite);
  // Centres the video window on the screen where no position was given
  // ((screen - video) >> 1, taken unsigned); a later Start keeps it. Returns 1.
  int Start() override;
  // Measures every registered sprite, in registration order. The result is
  // not used.
  int OnReceive(VideoFrame* frame) override;
  // Writes the sprite's motionPercent (moving share of its opaque pixels
  // inside the window, 0..100), motionColumn and motionRow (the median
  // moving pixel within the sprite's frame); all 0 when nothing moves
  // under it, when it lies outside the window, or when counters larger
  // than the fixed capacity cannot be allocated.
  void MeasureSprite(VideoFrame* frame, CSprite* sprite);

  uint32_t GetSpriteCount() const { return spriteCount; }
  CSprite* GetSprite(uint32_t index) const {
    return index < spriteCount && index < kMaxSprites ? sprites[index] : nullptr;
  }

 protected:
  CSprite* sprites[kMaxSprites] = {};
  uint32_t spriteCount = 0;

 public:
  // Screen position of the video window's top-left pixel; -1: not given.
  // The owner may set it after construction.
  int32_t windowX = -1;
  int32_t windowY = -1;

 protected:
  int32_t screenWidth, screenHeight;
  int32_t videoWidth, videoHeight;
};
