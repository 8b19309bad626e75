/*
 * Shows and hides the no-camera message as frames pass: OnReceive asks the video source on each
 * frame until it reports a camera, and `shown` keeps the message from being built again every
 * time.
 */
#include "saver/status_overlay.h"

#include <new>

#include "display/fullscreen.h"
#include "localization/localization.h"
#include "video/video_source.h"

CStatusMessage::CStatusMessage(CFullscreen* display, uint32_t bitmapId) : display(display) {
  sprite.Load(GetLocaleDLLInstance(), bitmapId, 1, 1);
  // Half of the spare width goes to the left: a window of 320 and a bitmap of 200 give 60. The
  // sprite must be loaded before this, as its frame size is used.
  const uint32_t x = static_cast<uint32_t>(display->GetVideoX()) +
                     ((display->GetVideoWidth() - sprite.GetFrameWidth()) >> 1);
  const uint32_t y = static_cast<uint32_t>(display->GetVideoY()) +
                     ((display->GetVideoHeight() - sprite.GetFrameHeight()) >> 1);
  sprite.SetPositionAndFrame(static_cast<int32_t>(x), static_cast<int32_t>(y), 0);
  sprite.visible = 1;
  display->AddSpriteAtFront(&sprite);
}

int CStatusOverlay::OnReceive(VideoFrame*) {
  if (videoReady != 0) return 0;
  videoReady = videoSource->HasCamera();
  if (videoReady != 0 && shown != 0) {
    shown = 0;
    HideMessage();
  } else if (videoReady == 0 && shown == 0) {
    shown = 1;
    ShowMessage();
  }
  return 0;
}

void CStatusOverlay::ShowMessage() {
  // The old message is destroyed before its successor is built. A failed allocation leaves null,
  // which HideMessage allows for.
  message.reset();
  message = std::unique_ptr<CStatusMessage>(new (std::nothrow)
                                                CStatusMessage(display, CStatusMessage::kNoCameraBitmap));
}

void CStatusOverlay::HideMessage() {
  if (message != nullptr) message->sprite.visible = 0;
}
