// The full-screen display's set-up and tear-down, its element operations
// and its window procedure.
#include "display/fullscreen.h"

#include <new>

#include "diagnostics/pending_error.h"
#include "display/display_trace.h"
#include "display/surface_drawing.h"
#include "os/wake.h"
#include "os/window.h"
#include "run/time_to_exit.h"

namespace {

// PF_NONE stands for any format the drawing code has no type for, including one without the RGB
// flag; callers treat it as unknown.
PixelFormatType MapPixelFormat(const os::DisplayPixelFormat& f) {
  if ((f.flags & os::DisplayPixelFormat::kRGB) == 0) return PF_NONE;
  switch (f.bitCount) {
    case 8:
      return PF_RGB8;
    case 16:
      // Both 16-bit layouts report the same bit count, so the green mask decides: 0x3E0 is five
      // bits of green, and any other mask, such as 0x7E0 with six, is taken as 565.
      return f.greenMask == 0x3E0 ? PF_RGB555 : PF_RGB565;
    case 24:
      return PF_RGB24;
    case 32:
      return PF_RGB32;
    default:
      return PF_NONE;
  }
}

// A flip that is still being carried out has been accepted, so it counts as success; waiting for
// its end is a separate step.
bool FlipSucceeded(os::DisplayResult r) { return r == os::kDisplayOk || r == os::kDisplayWasStillDrawing; }

// Carries the request into the mode enumeration and the best mode so far out of it. The chosen
// size means nothing until chosen is set.
struct ModeChoice {
  uint32_t bits, width, height;
  bool chosen;
  uint32_t chosenWidth, chosenHeight;
  DisplayTrace* trace;
};

// Called once per reported mode, with the ModeChoice as context. Each mode is traced, even one
// that cannot be used, so the log shows what the choice was made from.
void ConsiderMode(const os::DisplayModeInfo& mode, void* context) {
  ModeChoice& c = *static_cast<ModeChoice*>(context);
  DisplayTrace& t = *c.trace;
  t.Text("   Display Mode Resolution = ");
  t.Number(mode.width);
  t.Text("x");
  t.Number(mode.height);
  t.Text("\r\n");
  // A mode reported without a pixel format is handled as PF_NONE rather than reading a format that
  // was not filled in.
  const PixelFormatType type = mode.hasPixelFormat ? MapPixelFormat(mode.format) : PF_NONE;
  t.Text("   Display Mode Pixel Format = ");
  t.Number(static_cast<uint32_t>(type));
  t.Text("\r\n");
  if (static_cast<uint32_t>(GetBitsPerPixel(type)) == c.bits) {
    const bool bigEnough = mode.width >= c.width && mode.height >= c.height;
    if (!c.chosen) {
      if (bigEnough) {
        c.chosen = true;
        c.chosenWidth = mode.width;
        c.chosenHeight = mode.height;
        t.Text("-->Using this Display Mode\r\n");
      }
    } else if (bigEnough && mode.width < c.chosenWidth && mode.height < c.chosenHeight) {
      // Both directions must shrink. For a request of 640x480, 1024x768 gives way to 800x600, but
      // 800x600 does not give way to 800x480, since the width is equal. The result therefore
      // depends on the order in which modes are reported.
      c.chosenWidth = mode.width;
      c.chosenHeight = mode.height;
      t.Text("-->Using this Display Mode instead\r\n");
    }
  }
  t.Text("   ----------------------------\r\n");
}

}  // namespace

gsl::owner<CFullscreen*> CFullscreen::Create(HINSTANCE instance, uint32_t requestedWidth, uint32_t requestedHeight,
                                             uint32_t videoWidth, uint32_t videoHeight, CBenchmark* benchmark,
                                             int32_t sleepEnabled, uint16_t sleepMinutes) {
  return new (std::nothrow) CFullscreen(instance, requestedWidth, requestedHeight, videoWidth, videoHeight, benchmark,
                                        sleepEnabled, sleepMinutes);
}

CFullscreen::CFullscreen(HINSTANCE newInstance, uint32_t newRequestedWidth, uint32_t newRequestedHeight,
                         uint32_t newVideoWidth, uint32_t newVideoHeight, CBenchmark* newBenchmark,
                         int32_t newSleepEnabled, uint16_t newSleepMinutes)
    : instance(newInstance),
      sleepEnabled(newSleepEnabled),
      sleepMinutes(newSleepMinutes),
      benchmark(newBenchmark),
      requestedWidth(newRequestedWidth),
      requestedHeight(newRequestedHeight),
      videoWidth(newVideoWidth),
      videoHeight(newVideoHeight) {}

// ---- element operations ----

int CFullscreen::Start() {
  CElement::Start();
  return OpenDisplay(nullptr, nullptr, nullptr, nullptr);
}

// Works only while the display is open, so it has to come before Close. When the buffers cannot be
// cleared, the pending error stays pending.
void CFullscreen::Stop() {
  if (!initialized || !ClearBothBuffers()) return;
  CPendingError& error = CPendingError::Instance();
  // Read before Clear, because the detail selects which end message is shown.
  const int32_t detail = error.GetDetail();
  error.Clear();
  if (endLogo != nullptr) ShowEndLogo(endLogo, detail);
}

void CFullscreen::Close() {
  if (initialized) CloseDisplay();
}

// Also answers 0 when there is no flipping pair, since IsFlipDone then reports 0.
int CFullscreen::CanAccept() {
  if (IsFlipDone() != 0) return 1;
  // The last flip is still on its way to the screen (it is within one
  // refresh): the frame that waits for it is offered again a millisecond on.
  os::WorkDueIn(kFlipRetryMs);
  return 0;
}

int CFullscreen::Receive(VideoFrame* frame) {
  if (frame == nullptr) return 0;
  if (logoPending) {
    // Reset first, so the start logo is wiped just once. Both buffers need clearing, because
    // composition redraws only what changed and would leave the logo standing around the camera
    // picture.
    logoPending = 0;
    ClearBothBuffers();
  }
  // The result is ignored: a frame whose lock or flip failed is dropped and its reference given
  // back all the same. The return value is the number of references left.
  Process(frame);
  return --frame->refCount;
}

// ---- set-up ----

int CFullscreen::OpenDisplay(CSprite* title, CSprite* animation, CSprite* footer, CSprite* end) {
  // An open display is left untouched, end logo included. Start passes no sprites, so without this
  // a Start after an OpenDisplay with sprites would lose the end logo.
  if (initialized) return 1;
  CPendingError& error = CPendingError::Instance();
  if (os::DesktopColourCount() == 16) {
    error.Raise(CPendingError::kSixteenColours);
    return 0;
  }
  endLogo = end;
  const PixelFormatType desktop = GetScreenPixelFormat();
  if (desktop == PF_NONE) {
    error.Raise(CPendingError::kDisplaySetup);
    return 0;
  }
  // 16 bits per pixel unless the desktop runs in 24.
  uint32_t bits = static_cast<uint32_t>(GetBitsPerPixel(desktop));
  // 8 and 32 become 16, while 16 and 24 stay, so a 32-bit desktop still leads to a search for
  // 16-bit modes.
  if (bits == 8 || bits == 32) bits = 16;
  if (!ChooseResolution(bits, requestedWidth, requestedHeight, &screenWidth, &screenHeight)) {
    error.Raise(CPendingError::kDisplaySetup);
    return 0;
  }
  if (!CreateDisplay(screenWidth, screenHeight, bits)) {
    error.Raise(CPendingError::kDisplaySetup);
    return 0;
  }
  // The start logo is optional: if clearing fails or a sprite is missing, the display still opens,
  // and logoPending stays as it was.
  if (ClearBothBuffers() && title != nullptr && animation != nullptr && footer != nullptr) {
    ShowStartLogo(title, animation, footer);
    logoPending = 1;
  }
  initialized = 1;
  return 1;
}

// Asks the primary surface once the flipping pair exists. Before that a temporary device is
// created just to read the desktop's mode, and released again on success and failure alike.
PixelFormatType CFullscreen::GetScreenPixelFormat() {
  os::DisplayPixelFormat format{};
  if (directDraw != nullptr && primary) {
    if (directDraw->GetPrimaryPixelFormat(&format) != os::kDisplayOk) return PF_NONE;
    return MapPixelFormat(format);
  }
  os::DisplayDevice* temporary = os::CreateDisplayDevice();
  if (temporary == nullptr) return PF_NONE;
  const os::DisplayResult r = temporary->GetDisplayMode(&format);
  temporary->Release();
  return r == os::kDisplayOk ? MapPixelFormat(format) : PF_NONE;
}

int CFullscreen::ChooseResolution(uint32_t bits, uint32_t width, uint32_t height, uint32_t* chosenWidth,
                                  uint32_t* chosenHeight) {
  // Declared before the enumeration, whose callback writes through a pointer to it; its destructor
  // closes the log on every return path.
  DisplayTrace trace(traceTarget_);
  trace.Text("Begining CFullscreen ChooseResolution:\r\n");
  trace.Text("   Requested Bits Per Pixel = ");
  trace.Number(bits);
  trace.Text("\r\n   Requested Resolution = ");
  trace.Number(width);
  trace.Text("x");
  trace.Number(height);
  trace.Text("\r\n   ---------------------\r\n");

  os::DisplayDevice* temporary = os::CreateDisplayDevice();
  if (temporary == nullptr) return 0;
  ModeChoice choice{bits, width, height, false, 0, 0, &trace};
  temporary->EnumDisplayModes(ConsiderMode, &choice);
  temporary->Release();
  // On failure the caller's width and height are left as they were.
  if (!choice.chosen) return 0;
  *chosenWidth = choice.chosenWidth;
  *chosenHeight = choice.chosenHeight;
  return 1;
}

int CFullscreen::CreateDisplay(uint32_t width, uint32_t height, uint32_t bits) {
  const os::WindowBackend& windows = os::Windows();
  // Centres only a coordinate still at -1, so a position set beforehand is kept: a 320 wide
  // picture on an 800 wide screen gets x = 240. The result is stored, so a later opening does not
  // centre again.
  if (videoX == -1) videoX = static_cast<int32_t>((width - videoWidth) >> 1);
  if (videoY == -1) videoY = static_cast<int32_t>((height - videoHeight) >> 1);

  const os::WindowClassInfo windowClass{
      kWindowClass, kWindowClass, instance, WindowProcedure, os::WindowClassInfo::kRedrawOnResize, true, true, true};
  // Returns directly, as nothing has been created yet; every later failure goes through the
  // clean-up below.
  if (!windows.registerClass(windowClass)) return 0;

  bool ok = false;
  const os::WindowCreateInfo create{kWindowClass, kWindowClass, os::WindowCreateInfo::kOverlapped,
                                    width,        height,       instance};
  window = windows.createWindow(create);
  if (window != nullptr) {
    windows.setClientSize(window, width, height);
    // Kept hidden until the mode switch has succeeded, when it is shown at the new resolution.
    windows.showWindow(window, false);
    windows.updateWindow(window);
    directDraw = os::CreateDisplayDevice();
    if (directDraw != nullptr &&
        directDraw->SetCooperativeLevel(window, os::CooperativeLevel::ExclusiveFullscreen) == os::kDisplayOk) {
      // Switching the mode sends the window the messages that would
      // otherwise end the saver at once.
      const int remembered = GetTimeToExit();
      if (directDraw->SetDisplayMode(width, height, bits) == os::kDisplayOk) {
        SetTimeToExit(remembered);
        windows.showWindow(window, true);
        ok = directDraw->CreateFlippingPair() == os::kDisplayOk;
        // Set only when the pair exists, because ReleaseDisplayObjects uses it to decide whether
        // there is a pair to release.
        primary = ok;
      }
    }
  }
  // Undoes the steps in reverse: display objects, window, then window class. With everything null
  // again, a further attempt can start from the beginning.
  if (!ok) {
    ReleaseDisplayObjects();
    if (window != nullptr) windows.destroyWindow(window);
    window = nullptr;
    windows.unregisterClass(kWindowClass, instance);
    return 0;
  }

  // Every message that is waiting, as the host's pump handles it (the quit
  // message is taken but not dispatched).
  os::WindowMessage message;
  while (windows.peekMessage()) {
    const int got = windows.getMessage(&message);
    if (got < 0) break;
    if (got == 0) continue;
    windows.translateMessage(message);
    windows.dispatchMessage(message);
  }
  // Must follow the creation of the pair: primary is now set, so this reads the format of the real
  // surface, which all later drawing relies on.
  screenFormat = GetScreenPixelFormat();
  return 1;
}

// Can be called at any stage of set-up, and twice: it skips what does not exist and resets both
// members. The pair goes first, since it is released through the device.
void CFullscreen::ReleaseDisplayObjects() {
  if (directDraw == nullptr) return;
  if (primary) directDraw->ReleaseFlippingPair();
  primary = false;
  directDraw->Release();
  directDraw = nullptr;
}

void CFullscreen::CloseDisplay() {
  const os::WindowBackend& windows = os::Windows();
  if (directDraw != nullptr) {
    // The normal level and the desktop's mode are restored while the device and the window still
    // exist, since both calls go through the device and the first needs the window.
    directDraw->SetCooperativeLevel(window, os::CooperativeLevel::Normal);
    directDraw->RestoreDisplayMode();
  }
  ReleaseDisplayObjects();
  if (window != nullptr) windows.destroyWindow(window);
  window = nullptr;
  windows.unregisterClass(kWindowClass, instance);
  initialized = 0;
}

// ---- buffers and flips ----

int CFullscreen::ClearBackBuffer() {
  if (directDraw == nullptr || !primary) return 0;
  os::SurfaceLock lock{};
  if (directDraw->LockBackBuffer(&lock) != os::kDisplayOk) return 0;
  const ScreenSurface surface = Surface(lock);
  EraseOnSurface(surface, 0, 0, screenWidth, screenHeight);
  directDraw->UnlockBackBuffer();
  return 1;
}

// The wait matters to callers that draw next: when it returns 1 the flip is complete, and the back
// buffer is no longer the one just shown.
int CFullscreen::FlipAndWait() {
  if (directDraw == nullptr || !primary) return 0;
  if (!FlipSucceeded(directDraw->Flip())) return 0;
  return WaitForFlip();
}

// Each pass clears the back buffer and flips, which brings the other buffer to the back for the
// second pass. Stops at the first failure, possibly with one buffer cleared.
int CFullscreen::ClearBothBuffers() {
  for (int i = 0; i < 2; ++i) {
    if (!ClearBackBuffer() || !FlipAndWait()) return 0;
  }
  return 1;
}

// Asks once without waiting, unlike WaitForFlip, so the pipeline is not held up. An error status
// also reads as not done.
int CFullscreen::IsFlipDone() {
  return directDraw != nullptr && primary && directDraw->GetFlipStatus() == os::kDisplayOk ? 1 : 0;
}

// Polls without sleeping until the status is something other than still drawing; an error ends the
// loop too and gives 0.
int CFullscreen::WaitForFlip() {
  if (directDraw == nullptr || !primary) return 0;
  os::DisplayResult r;
  do {
    r = directDraw->GetFlipStatus();
  } while (r == os::kDisplayWasStillDrawing);
  return r == os::kDisplayOk ? 1 : 0;
}

// Combines the lock with the size and format stored during set-up, so the result is good only
// while that lock is held.
ScreenSurface CFullscreen::Surface(const os::SurfaceLock& lock) const {
  return MakeScreenSurface(lock, screenWidth, screenHeight, screenFormat);
}

// ---- window procedure ----

intptr_t CFullscreen::WindowProcedure(HWND hwnd, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  const os::WindowBackend& windows = os::Windows();
  switch (message) {
    case os::kWmClose:
      SetTimeToExit(1);
      return 0;
    case os::kWmActivateApp:
      if (wParam == 0) {
        SetTimeToExit(1);
        return 0;
      }
      break;
    case os::kWmSetCursor:
      windows.hideCursor();
      return 1;
    case os::kWmNcPaint:
      return 0;
    case os::kWmKeyDown:
    case os::kWmSysKeyDown:
      SetTimeToExit(1);
      break;
    default:
      break;
  }
  return windows.defaultProcedure(hwnd, message, wParam, lParam);
}
