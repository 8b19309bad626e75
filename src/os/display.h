// The screen: the desktop's pixel format and colour count, the list of
// display modes, exclusive full-screen mode with a mode switch, and a
// flipping pair of surfaces (a primary with one back buffer) that the
// composition locks, draws into, unlocks and flips. Used by the full-screen
// display element only.
//
// Shaped after the first DirectDraw interface, which the Windows backend
// translates one to one; results keep its meanings (kDisplayOk = DD_OK,
// kDisplayWasStillDrawing = DDERR_WASSTILLDRAWING, anything else an error).
// Backends decide nothing: every rule about modes, formats and flips is the
// caller's.
#pragma once

#include <cstddef>
#include <cstdint>

#include "os/types.h"

namespace os {

using DisplayResult = int32_t;
constexpr DisplayResult kDisplayOk = 0;
constexpr DisplayResult kDisplayWasStillDrawing = static_cast<int32_t>(0x8876021Cu);
constexpr DisplayResult kDisplayGenericError = static_cast<int32_t>(0x80004005u);
constexpr DisplayResult kDisplaySurfaceBusy = static_cast<int32_t>(0x887601CEu);
constexpr DisplayResult kDisplayNoExclusiveMode = static_cast<int32_t>(0x887600E1u);

// A pixel format as the display reports it (DDPIXELFORMAT's fields).
struct DisplayPixelFormat {
  static constexpr uint32_t kRGB = 0x40;  // DDPF_RGB: the masks below are meaningful
  uint32_t flags;
  uint32_t bitCount;
  uint32_t redMask, greenMask, blueMask;
};

// One display mode of the list.
struct DisplayModeInfo {
  uint32_t width, height;
  uint32_t hasPixelFormat;  // DDSD_PIXELFORMAT: `format` was filled in
  DisplayPixelFormat format;
};

// The locked back buffer: pixel (x, y) starts at pixels + y * pitch + x * bytes per pixel.
struct SurfaceLock {
  uint8_t* pixels;
  int32_t pitch;
};

enum class CooperativeLevel : uint32_t {
  Normal,               // DDSCL_NORMAL: shares the desktop
  ExclusiveFullscreen,  // DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN
};

// One display object (a DirectDraw object) with the flipping pair it made.
// Every operation must be replaced by a backend; there are no defaults.
class DisplayDevice {
 public:
  virtual ~DisplayDevice() = default;
  // Releases the object and what it made (the flipping pair; the display
  // mode when this object switched it). The object is gone afterwards.
  virtual void Release() = 0;

  // The pixel format of the current display mode (GetDisplayMode).
  virtual DisplayResult GetDisplayMode(DisplayPixelFormat* format) = 0;
  // Calls `each` for every display mode, in the driver's order (EnumDisplayModes).
  virtual DisplayResult EnumDisplayModes(void (*each)(const DisplayModeInfo& mode, void* context), void* context) = 0;
  virtual DisplayResult SetCooperativeLevel(HWND window, CooperativeLevel level) = 0;
  // Switches the screen (SetDisplayMode). The platform may send the
  // cooperative window messages meanwhile.
  virtual DisplayResult SetDisplayMode(uint32_t width, uint32_t height, uint32_t bitsPerPixel) = 0;
  virtual DisplayResult RestoreDisplayMode() = 0;

  // The primary surface with one attached back buffer (CreateSurface with
  // DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX and one back
  // buffer, then GetAttachedSurface(DDSCAPS_BACKBUFFER)).
  virtual DisplayResult CreateFlippingPair() = 0;
  // Releases the primary surface, and with it the back buffer.
  virtual void ReleaseFlippingPair() = 0;
  // The primary surface's pixel format (GetPixelFormat).
  virtual DisplayResult GetPrimaryPixelFormat(DisplayPixelFormat* format) = 0;
  // Locks the whole back buffer, waiting while it is busy (DDLOCK_WAIT).
  virtual DisplayResult LockBackBuffer(SurfaceLock* lock) = 0;
  virtual DisplayResult UnlockBackBuffer() = 0;
  // Flips the primary surface to its back buffer, waiting until the flip
  // can be queued (DDFLIP_WAIT).
  virtual DisplayResult Flip() = 0;
  // GetFlipStatus(DDGFS_ISFLIPDONE): kDisplayOk once the last flip is on
  // the screen, kDisplayWasStillDrawing before.
  virtual DisplayResult GetFlipStatus() = 0;
  // Restores the surfaces' memory after it was lost (Restore).
  virtual DisplayResult RestoreSurfaces() = 0;
};

// One record per display backend.
struct DisplayBackend {
  const char* name;
  // Colours of the desktop (GetDeviceCaps NUMCOLORS of the desktop's device
  // context); -1 for more than 256.
  int (*desktopColourCount)();
  // A new display object for the default display device (DirectDrawCreate);
  // null when there is none.
  DisplayDevice* (*createDevice)();
};

struct WindowBackend;

// A screen backend: the display and the windows that go with it.
struct ScreenBackend {
  const char* name;
  const DisplayBackend* display;
  const WindowBackend* window;
};

// The screen backend in force. The first use chooses: a backend that the
// main program lends (HVHostScreen, see HV_DEFINE_HOST_SCREEN), else the one
// named by the environment variable HV_DISPLAY, else the first of this
// platform's list whose needs are met (the headless one, which needs
// nothing, comes last; SDL's needs a desktop: DISPLAY or WAYLAND_DISPLAY).
const ScreenBackend& CurrentScreen();
// Chooses a backend of this module's list by name; false when there is none
// of that name. Called by tests and simulated runs before anything is open.
bool SelectScreen(const char* name);
// The backend this module would choose for itself, never looking at the
// main program: what a host lends.
const ScreenBackend& OwnScreen();
// This platform's backends, best first.
std::size_t ScreenBackendCount();
const ScreenBackend& ScreenBackendAt(std::size_t index);

// Shortcuts to the current backend's display.
int DesktopColourCount();
DisplayDevice* CreateDisplayDevice();

}  // namespace os

// Put once into a host program (or test program) to lend its screen to
// every module it loads, so that their windows and displays are the host's.
// The program must export its symbols (CMake: ENABLE_EXPORTS).
#define HV_DEFINE_HOST_SCREEN() \
  extern "C" HV_EXPORT const ::os::ScreenBackend* HVHostScreen() { return &::os::OwnScreen(); }
