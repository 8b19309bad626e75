// The full-screen display element, last in the scene's chain: it owns the
// saver's window and the display objects, switches the screen to an
// exclusive mode of at least the requested size, composes one picture per
// frame into the back buffer of a flipping pair (only what changed is
// redrawn) and flips, ends the run on a key press, a close request or
// deactivation, shows the start logo and the end message, and puts the
// desktop back at the end.
#pragma once

#include <cstdint>

#include "display/display_trace.h"
#include "os/display.h"
#include "os/owner.h"
#include "os/types.h"
#include "pipeline/element.h"
#include "pipeline/pixel_format.h"
#include "sprites/sprite.h"

class CBenchmark;
struct ScreenSurface;

class CFullscreen : public CElement {
 public:
  static constexpr uint16_t kSpriteSlots = 50;
  static constexpr const char* kWindowClass = "Halvard";
  // How soon a flip still on its way is asked about again.
  static constexpr uint32_t kFlipRetryMs = 1;

  // What one sprite looked like at the last composition of one buffer, and
  // two flags used during a composition.
  struct DrawnState {
    uint32_t x, y, width, height, frame, visible;
    uint32_t changed;  // redraw the sprite
    uint32_t erase;    // black out the recorded rectangle first
  };
  struct SpriteSlot {
    CSprite* sprite;      // not owned; null = empty
    DrawnState drawn[2];  // one record per buffer of the flipping pair
  };

  // Allocates and constructs a display; null when memory runs out.
  static gsl::owner<CFullscreen*> Create(HINSTANCE instance, uint32_t requestedWidth, uint32_t requestedHeight,
                                         uint32_t videoWidth, uint32_t videoHeight, CBenchmark* benchmark,
                                         int32_t sleepEnabled, uint16_t sleepMinutes);
  CFullscreen(HINSTANCE instance, uint32_t requestedWidth, uint32_t requestedHeight, uint32_t videoWidth,
              uint32_t videoHeight, CBenchmark* benchmark, int32_t sleepEnabled, uint16_t sleepMinutes);
  // Releases nothing of the display: that is Close.
  ~CFullscreen() override = default;

  // The element's operations.
  int Start() override;                 // OpenDisplay with no sprites (at once true when already open)
  void Stop() override;                 // clears both buffers, takes over the pending error, end message
  void Close() override;                // CloseDisplay when open
  int CanAccept() override;             // the last flip is done; if not, says to ask again in kFlipRetryMs (os/wake.h)
  int HasWork() override { return 0; }  // the display only works when fed
  int Receive(VideoFrame* frame) override;  // composes and flips; consumes the frame
  void Run() override {}

  // Set-up and tear-down.
  int OpenDisplay(CSprite* title, CSprite* animation, CSprite* footer, CSprite* end);
  void CloseDisplay();
  // The primary surface's form, or the desktop's before there is one; 0
  // when it cannot be told.
  PixelFormatType GetScreenPixelFormat();
  // The first reported mode of `bits` bits per pixel at least width x height,
  // replaced by any later one smaller in both directions. Writes a trace.
  int ChooseResolution(uint32_t bits, uint32_t width, uint32_t height, uint32_t* chosenWidth, uint32_t* chosenHeight);
  int CreateDisplay(uint32_t width, uint32_t height, uint32_t bits);
  int ClearBackBuffer();
  int ClearBothBuffers();
  int IsFlipDone();
  int WaitForFlip();

  void GetScreenSize(uint32_t* width, uint32_t* height) const {
    *width = screenWidth;
    *height = screenHeight;
  }
  PixelFormatType GetScreenFormat() const { return screenFormat; }
  void SetVideoPosition(int32_t x, int32_t y) {
    videoX = x;
    videoY = y;
  }
  void SetGlyphSprite(CSprite* sprite) { glyphSprite = sprite; }
  // Where the mode choice's trace goes (not owned; null, as at
  // construction: the default of DisplayTrace).
  void SetTraceTarget(const DisplayTrace::Target* target) { traceTarget_ = target; }
  int32_t GetVideoX() const { return videoX; }
  int32_t GetVideoY() const { return videoY; }
  uint32_t GetVideoWidth() const { return videoWidth; }
  uint32_t GetVideoHeight() const { return videoHeight; }

  // Composition.
  int AddSprite(CSprite* sprite);         // into the first empty slot: over all before it
  int AddSpriteAtFront(CSprite* sprite);  // under all present ones
  int Process(VideoFrame* frame);         // one picture and a flip; false when the lock or flip failed
  void DrawSprite(const os::SurfaceLock& surface, CSprite* sprite);
  void EraseRect(const os::SurfaceLock& surface, int32_t x, int32_t y, uint32_t width, uint32_t height);
  void DrawGlyphText(const os::SurfaceLock& surface, int32_t x, int32_t y, const char* text);
  // Glyph of a character in the glyph sheet: letters 10..35, digits 0..9,
  // space 38, comma 37, colon 39, anything else 36.
  static uint32_t GlyphIndex(char c);

  // Logos (the environment variables HVDoNotShowInitLogo and
  // HVDoNotShowTermLogo skip them).
  int ShowStartLogo(CSprite* title, CSprite* animation, CSprite* footer);
  int ShowEndLogo(CSprite* messages, int32_t index);
  int DrawLogoSprite(CSprite* sprite);

  // The window procedure of the "Halvard" class.
  static intptr_t WindowProcedure(HWND window, uint32_t message, uintptr_t wParam, intptr_t lParam);

  // State, for the scene and for tests.
  const SpriteSlot& GetSlot(uint16_t index) const { return spriteSlots[index < kSpriteSlots ? index : 0]; }
  int GetPage() const { return page; }
  uint32_t GetSleepCount() const { return sleepCount; }
  int IsInitialized() const { return initialized; }
  int IsLogoPending() const { return logoPending; }
  HWND GetWindow() const { return window; }
  CSprite* GetEndLogo() const { return endLogo; }

 private:
  ScreenSurface Surface(const os::SurfaceLock& lock) const;
  void SleepCheck(const ScreenSurface& surface, const VideoFrame& frame);
  void Compose(const os::SurfaceLock& lock, const ScreenSurface& surface, const VideoFrame& frame);
  int FlipAndWait();
  void ReleaseDisplayObjects();

  // Composition state.
  int32_t page = 0;
  const uint8_t* lastSurface = nullptr;
  SpriteSlot spriteSlots[kSpriteSlots] = {};

  HWND window = nullptr;
  HINSTANCE instance = nullptr;
  os::DisplayDevice* directDraw = nullptr;  // owned
  bool primary = false;                     // the flipping pair exists (the back buffer goes with it)
  int32_t videoX = -1, videoY = -1;         // -1: centre the camera window on the screen
  CSprite* glyphSprite = nullptr;
  int32_t sleepEnabled = 0;
  uint16_t sleepMinutes = 0;
  int64_t sleepStart = 0;  // calendar seconds when motion was last seen
  uint32_t sleepCount = 0;
  CBenchmark* benchmark = nullptr;
  int32_t logoPending = 0;
  int32_t initialized = 0;
  uint32_t requestedWidth = 0, requestedHeight = 0;
  uint32_t screenWidth = 0, screenHeight = 0;
  uint32_t videoWidth = 0, videoHeight = 0;
  PixelFormatType screenFormat = PF_NONE;
  CSprite* endLogo = nullptr;
  const DisplayTrace::Target* traceTarget_ = nullptr;  // not owned
};
