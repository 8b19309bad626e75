// The start logo and the end message on the full screen.
#include "display/fullscreen.h"
#include "display/surface_drawing.h"
#include "os/environment.h"

namespace {

// The sprite's own last frame when t is beyond it.
uint32_t FrameOrLast(const CSprite& sprite, uint32_t t) {
  // A sprite without frames gives frame 0, since count - 1 would wrap to the largest unsigned
  // value. With 5 frames, t = 9 gives 4.
  const uint32_t count = sprite.GetFrameCount();
  const uint32_t last = count == 0 ? 0 : count - 1;
  return t > last ? last : t;
}

}  // namespace

int CFullscreen::DrawLogoSprite(CSprite* sprite) {
  // These checks come before the lock, so each successful lock is followed by exactly one unlock
  // below.
  if (directDraw == nullptr || !primary || sprite == nullptr) return 0;
  os::SurfaceLock lock{};
  if (directDraw->LockBackBuffer(&lock) != os::kDisplayOk) return 0;
  const ScreenSurface surface = Surface(lock);
  // The frame's rectangle is blacked first because colour-keyed cells leave the screen unchanged;
  // without this the previous frame would show through them.
  EraseOnSurface(surface, sprite->GetX(), sprite->GetY(), sprite->GetFrameWidth(), sprite->GetFrameHeight());
  DrawSpriteOnSurface(surface, *sprite);
  lastSurface = lock.pixels;
  directDraw->UnlockBackBuffer();
  return 1;
}

int CFullscreen::ShowStartLogo(CSprite* title, CSprite* animation, CSprite* footer) {
  // A suppressed logo counts as success, so the caller cannot tell it from one that was shown.
  if (os::HasEnvironment("HVDoNotShowInitLogo")) return 1;
  if (title == nullptr || animation == nullptr || footer == nullptr) return 0;
  const uint32_t w = screenWidth, h = screenHeight;
  // The animation is centred vertically, the title sits directly above it and the footer directly
  // below. With h = 480, an animation 200 high and a title 60 high, m is 140, titleY 80 and
  // footerY 340.
  const uint32_t m = (h - animation->GetFrameHeight()) / 2;
  const int32_t animationX = static_cast<int32_t>((w - animation->GetFrameWidth()) / 2 - 5);
  const int32_t titleX = static_cast<int32_t>((w - title->GetFrameWidth()) / 2);
  const int32_t titleY = static_cast<int32_t>(m - title->GetFrameHeight());
  const int32_t footerX = static_cast<int32_t>((w - footer->GetFrameWidth()) / 2);
  const int32_t footerY = static_cast<int32_t>(m + animation->GetFrameHeight());

  // Each animation frame stays for three screen refreshes.
  const uint32_t steps = 3 * animation->GetFrameCount();
  for (uint32_t i = 0; i < steps; ++i) {
    // Ten animation frames give 30 passes with t running from 0 to 9; a title of one frame stays
    // on frame 0 throughout.
    const uint32_t t = i / 3;
    title->SetPositionAndFrame(titleX, titleY, FrameOrLast(*title, t));
    animation->SetPositionAndFrame(animationX, static_cast<int32_t>(m), FrameOrLast(*animation, t));
    footer->SetPositionAndFrame(footerX, footerY, FrameOrLast(*footer, t));
    if (!DrawLogoSprite(title) || !DrawLogoSprite(animation) || !DrawLogoSprite(footer)) return 0;
    if (!FlipAndWait()) return 0;
  }
  return 1;
}

int CFullscreen::ShowEndLogo(CSprite* messages, int32_t index) {
  if (os::HasEnvironment("HVDoNotShowTermLogo")) return 1;
  if (messages == nullptr) return 0;
  const uint16_t n = static_cast<uint16_t>(messages->GetFrameCount());
  // The cast turns a negative index into a large number, so -1 becomes 65535 and the limit below
  // picks the last message.
  uint16_t frame = static_cast<uint16_t>(index);
  if (frame >= n) frame = static_cast<uint16_t>(n - 1);
  const int32_t x = static_cast<int32_t>((screenWidth - messages->GetFrameWidth()) / 2);
  const int32_t y = static_cast<int32_t>((screenHeight - messages->GetFrameHeight()) / 2);
  // A count of screen refreshes: an error stays longer than the plain message.
  const int repeats = frame > 0 ? 180 : 50;
  for (int i = 0; i < repeats; ++i) {
    messages->SetPositionAndFrame(x, y, frame);
    if (!DrawLogoSprite(messages)) return 0;
    if (!FlipAndWait()) return 0;
  }
  return 1;
}
