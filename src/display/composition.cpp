// Composing one picture: the frame-rate text, the erasure of sprites that
// moved, the camera picture, the sprites that changed, and the sleep mode.
// For each of the two buffers the drawn-state records say what was drawn
// there last, so that only what changed is drawn again.
#include <cstring>

#include "display/fullscreen.h"
#include "display/surface_drawing.h"
#include "os/clock.h"
#include "run/benchmark.h"

namespace {

struct Rect {
  uint32_t x, y, w, h;
};

// Compared as unsigned 32-bit values, as the records hold them.
bool Overlap(const Rect& a, const Rect& b) {
  return a.x < b.x + b.w && a.y < b.y + b.h && a.x + a.w > b.x && a.y + a.h > b.y;
}

bool WhollyInside(const Rect& a, const Rect& outer) {
  return !(a.x < outer.x || a.y < outer.y || a.x + a.w > outer.x + outer.w || a.y + a.h > outer.y + outer.h);
}

Rect Recorded(const CFullscreen::DrawnState& d) { return Rect{d.x, d.y, d.width, d.height}; }

}  // namespace

int CFullscreen::AddSprite(CSprite* sprite) {
  for (SpriteSlot& slot : spriteSlots) {
    if (slot.sprite == nullptr) {
      slot.sprite = sprite;
      return 1;
    }
  }
  return 0;
}

int CFullscreen::AddSpriteAtFront(CSprite* sprite) {
  int lowest = -1, highest = -1;
  for (int i = 0; i < kSpriteSlots; ++i) {
    if (spriteSlots[i].sprite != nullptr) {
      if (lowest < 0) lowest = i;
      highest = i;
    }
  }
  if (lowest < 0) {
    spriteSlots[0].sprite = sprite;
    return 1;
  }
  if (lowest > 0) {
    spriteSlots[lowest - 1].sprite = sprite;
    return 1;
  }
  if (highest >= kSpriteSlots - 1) return 0;
  // Only the references move up; the records stay with their slots, so the
  // moved sprites compare as changed and are drawn again.
  for (int i = highest; i >= 0; --i) spriteSlots[i + 1].sprite = spriteSlots[i].sprite;
  spriteSlots[0].sprite = sprite;
  return 1;
}

void CFullscreen::EraseRect(const os::SurfaceLock& lock, int32_t x, int32_t y, uint32_t width, uint32_t height) {
  EraseOnSurface(Surface(lock), x, y, width, height);
}

void CFullscreen::DrawSprite(const os::SurfaceLock& lock, CSprite* sprite) {
  if (sprite != nullptr) DrawSpriteOnSurface(Surface(lock), *sprite);
}

uint32_t CFullscreen::GlyphIndex(char c) {
  if (c >= 'a' && c <= 'z') return static_cast<uint32_t>(c - 'a' + 10);
  if (c >= 'A' && c <= 'Z') return static_cast<uint32_t>(c - 'A' + 10);
  if (c >= '0' && c <= '9') return static_cast<uint32_t>(c - '0');
  if (c == ' ') return 38;
  if (c == ',') return 37;
  if (c == ':') return 39;
  return 36;
}

void CFullscreen::DrawGlyphText(const os::SurfaceLock& lock, int32_t x, int32_t y, const char* text) {
  if (glyphSprite == nullptr || text == nullptr) return;
  const ScreenSurface surface = Surface(lock);
  const uint32_t glyphWidth = glyphSprite->GetFrameWidth();
  for (uint32_t i = 0; text[i] != '\0'; ++i) {
    const uint32_t gx = (static_cast<uint32_t>(x) + i * glyphWidth) & 0xFFFFu;
    const uint32_t gy = static_cast<uint32_t>(y) & 0xFFFFu;
    glyphSprite->SetPositionAndFrame(static_cast<int32_t>(gx), static_cast<int32_t>(gy), GlyphIndex(text[i]));
    DrawSpriteOnSurface(surface, *glyphSprite);
  }
}

int CFullscreen::Process(VideoFrame* frame) {
  if (frame == nullptr || directDraw == nullptr || !primary) return 0;
  os::SurfaceLock lock{};
  if (directDraw->LockBackBuffer(&lock) != os::kDisplayOk) return 0;
  const ScreenSurface surface = Surface(lock);
  SleepCheck(surface, *frame);
  if (sleepCount == 0) {
    if (benchmark != nullptr) benchmark->CountFrame();
    Compose(lock, surface, *frame);
  }
  if (lock.pixels != lastSurface) page = 1 - page;
  lastSurface = lock.pixels;
  directDraw->UnlockBackBuffer();
  const os::DisplayResult r = directDraw->Flip();
  return r == os::kDisplayOk || r == os::kDisplayWasStillDrawing ? 1 : 0;
}

void CFullscreen::SleepCheck(const ScreenSurface& surface, const VideoFrame& frame) {
  if (!sleepEnabled) {
    sleepCount = 0;
    return;
  }
  const int64_t now = os::CalendarSeconds();
  if (sleepStart == 0 || FrameShowsMotion(frame)) {
    sleepStart = now;
    sleepCount = 0;
    return;
  }
  if (now - sleepStart <= static_cast<int64_t>(sleepMinutes) * 60) {
    sleepCount = 0;
    return;
  }
  if (sleepCount >= 2) return;  // both buffers are black; they keep flipping
  EraseOnSurface(surface, 0, 0, screenWidth, screenHeight);
  // Every sprite then counts as changed, and nothing is erased where it was.
  for (SpriteSlot& slot : spriteSlots) {
    slot.drawn[0].visible = 0;
    slot.drawn[1].visible = 0;
  }
  ++sleepCount;
}

void CFullscreen::Compose(const os::SurfaceLock& lock, const ScreenSurface& surface, const VideoFrame& frame) {
  // 1. The frame rate, never erased.
  unsigned short fps = 0;
  if (benchmark != nullptr && benchmark->GetFPS(&fps)) {
    const char text[7] = {'F', 'P', 'S', ' ', static_cast<char>(48 + fps / 10), static_cast<char>(48 + fps % 10), '\0'};
    DrawGlyphText(lock, 10, 10, text);
  }

  const Rect camera{static_cast<uint32_t>(videoX), static_cast<uint32_t>(videoY), static_cast<uint32_t>(frame.width),
                    static_cast<uint32_t>(frame.height)};

  // 2, 3. What changed since this buffer's last picture.
  for (SpriteSlot& slot : spriteSlots) {
    if (slot.sprite == nullptr) continue;
    slot.drawn[page].changed = 0;
    slot.drawn[page].erase = 0;
  }
  for (SpriteSlot& slot : spriteSlots) {
    if (slot.sprite == nullptr) continue;
    CSprite& s = *slot.sprite;
    DrawnState& d = slot.drawn[page];
    s.Animate();
    const bool same = static_cast<uint32_t>(s.GetX()) == d.x && static_cast<uint32_t>(s.GetY()) == d.y &&
                      s.GetFrameWidth() == d.width && s.GetFrameHeight() == d.height && s.frame == d.frame &&
                      static_cast<uint32_t>(s.IsVisible()) == d.visible;
    d.changed = same ? 0 : 1;
    d.erase = same ? 0 : 1;
  }

  // 4. What the camera picture or a changed sprite would damage, to a fixed point.
  for (int q = 0; q < kSpriteSlots;) {
    DrawnState& d = spriteSlots[q].drawn[page];
    if (spriteSlots[q].sprite == nullptr || d.changed) {
      ++q;
      continue;
    }
    const Rect mine = Recorded(d);
    bool damaged = Overlap(mine, camera);
    for (int r = 0; r < kSpriteSlots && !damaged; ++r) {
      const DrawnState& other = spriteSlots[r].drawn[page];
      damaged = other.changed && Overlap(mine, Recorded(other));
    }
    if (damaged) {
      d.changed = 1;
      q = 0;
    } else {
      ++q;
    }
  }

  // 5. Black out where changed sprites were, unless the camera covers it.
  for (SpriteSlot& slot : spriteSlots) {
    const DrawnState& d = slot.drawn[page];
    if (slot.sprite == nullptr || !d.visible || !d.erase) continue;
    const Rect old = Recorded(d);
    if (!WhollyInside(old, camera)) {
      EraseOnSurface(surface, static_cast<int32_t>(d.x), static_cast<int32_t>(d.y), d.width, d.height);
    }
  }

  // 6. The camera picture.
  CopyCameraToSurface(surface, frame, videoX, videoY);

  // 7. The sprites, bottom to top; every record learns what its buffer now shows.
  for (SpriteSlot& slot : spriteSlots) {
    if (slot.sprite == nullptr) continue;
    CSprite& s = *slot.sprite;
    DrawnState& d = slot.drawn[page];
    const int visible = s.IsVisible();
    if (d.changed && visible) DrawSpriteOnSurface(surface, s);
    d.x = static_cast<uint32_t>(s.GetX());
    d.y = static_cast<uint32_t>(s.GetY());
    d.width = s.GetFrameWidth();
    d.height = s.GetFrameHeight();
    d.frame = s.frame;
    d.visible = static_cast<uint32_t>(visible);
  }
}
