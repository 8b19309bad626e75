// CStatusOverlay: tells the user that no camera is in use. While the video
// source runs on the null device, a message bitmap of the localization
// library is shown centred in the camera window; the first frame after a
// real camera has been found hides it for good.
#pragma once

#include <cstdint>
#include <memory>

#include "pipeline/element.h"
#include "sprites/sprite.h"

class CFullscreen;
class CVideoSource;

// The message sprite, placed in the camera window and handed to the display.
class CStatusMessage {
 public:
  static constexpr uint32_t kNoCameraBitmap = 136;

  // Loads the localization library's bitmap `bitmapId` (1 x 1), centres it
  // in the display's camera window, makes it visible and puts it under the
  // display's present sprites.
  CStatusMessage(CFullscreen* display, uint32_t bitmapId);

  CFullscreen* display;
  CSprite sprite;
};

class CStatusOverlay : public CFilter {
 public:
  CStatusOverlay(CVideoSource* videoSource, CFullscreen* display) : videoSource(videoSource), display(display) {}
  // The message goes with the overlay (its sprite releases its bitmap).
  ~CStatusOverlay() override = default;

  // Asks the video source whether a camera is in use until one is; shows
  // the message while none is, hides it once one is. The frame is passed on.
  int OnReceive(VideoFrame* frame) override;

  void ShowMessage();
  void HideMessage();

  CVideoSource* videoSource;
  CFullscreen* display;
  int32_t videoReady = 0;
  std::unique_ptr<CStatusMessage> message;  // null until first shown
  int32_t shown = 0;
};
