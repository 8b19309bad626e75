// The display on Windows: DirectDraw's first interface, one call per
// operation, its results handed back as they come.
#include <windows.h>
#include <ddraw.h>

#include <cstring>
#include <new>

#include "os/win32/screen_probe_win32.h"
#include "os/win32/win32_screen.h"

namespace os::win32 {
namespace {

DisplayPixelFormat FromDirectDraw(const DDPIXELFORMAT& f) {
  return DisplayPixelFormat{f.dwFlags, f.dwRGBBitCount, f.dwRBitMask, f.dwGBitMask, f.dwBBitMask};
}

struct ModeWalk {
  void (*each)(const DisplayModeInfo& mode, void* context);
  void* context;
};

HRESULT WINAPI EachMode(LPDDSURFACEDESC description, LPVOID context) {
  const ModeWalk& walk = *static_cast<const ModeWalk*>(context);
  if (description != nullptr) {
    DisplayModeInfo mode{};
    mode.width = description->dwWidth;
    mode.height = description->dwHeight;
    mode.hasPixelFormat = (description->dwFlags & DDSD_PIXELFORMAT) != 0 ? 1 : 0;
    if (mode.hasPixelFormat) mode.format = FromDirectDraw(description->ddpfPixelFormat);
    walk.each(mode, walk.context);
  }
  return DDENUMRET_OK;
}

class DirectDrawDevice;
// The display object of this module that holds a flipping pair, for the
// tests' read-back (ScreenProbe::ReadPrimary).
DirectDrawDevice* gPairHolder = nullptr;

class DirectDrawDevice final : public DisplayDevice {
 public:
  explicit DirectDrawDevice(IDirectDraw* object) : directDraw_(object) {}

  // Releasing the object gives up exclusive mode and puts the desktop's
  // mode back, as DirectDraw does.
  void Release() override {
    ReleaseFlippingPair();
    directDraw_->Release();
    delete this;
  }

  DisplayResult GetDisplayMode(DisplayPixelFormat* format) override {
    DDSURFACEDESC description;
    std::memset(&description, 0, sizeof description);
    description.dwSize = sizeof description;
    description.dwFlags = DDSD_PIXELFORMAT;
    const HRESULT r = directDraw_->GetDisplayMode(&description);
    if (r == DD_OK) *format = FromDirectDraw(description.ddpfPixelFormat);
    return r;
  }

  DisplayResult EnumDisplayModes(void (*each)(const DisplayModeInfo&, void*), void* context) override {
    ModeWalk walk{each, context};
    return directDraw_->EnumDisplayModes(0, nullptr, &walk, EachMode);
  }

  DisplayResult SetCooperativeLevel(HWND window, CooperativeLevel level) override {
    const DWORD flags = level == CooperativeLevel::ExclusiveFullscreen ? DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN
                                                                        : DDSCL_NORMAL;
    return directDraw_->SetCooperativeLevel(window, flags);
  }

  DisplayResult SetDisplayMode(uint32_t width, uint32_t height, uint32_t bitsPerPixel) override {
    return directDraw_->SetDisplayMode(width, height, bitsPerPixel);
  }

  DisplayResult RestoreDisplayMode() override { return directDraw_->RestoreDisplayMode(); }

  DisplayResult CreateFlippingPair() override {
    if (primary_ != nullptr) return DDERR_PRIMARYSURFACEALREADYEXISTS;
    DDSURFACEDESC description;
    std::memset(&description, 0, sizeof description);
    description.dwSize = sizeof description;
    description.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
    description.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX;
    description.dwBackBufferCount = 1;
    HRESULT r = directDraw_->CreateSurface(&description, &primary_, nullptr);
    if (r != DD_OK) {
      primary_ = nullptr;
      return r;
    }
    DDSCAPS caps;
    caps.dwCaps = DDSCAPS_BACKBUFFER;
    r = primary_->GetAttachedSurface(&caps, &backBuffer_);
    if (r != DD_OK) {
      ReleaseFlippingPair();
      return r;
    }
    gPairHolder = this;
    return DD_OK;
  }

  // Releasing the primary surface of the complex pair releases its back
  // buffer with it.
  void ReleaseFlippingPair() override {
    if (primary_ != nullptr) primary_->Release();
    primary_ = nullptr;
    backBuffer_ = nullptr;
    if (gPairHolder == this) gPairHolder = nullptr;
  }

  DisplayResult GetPrimaryPixelFormat(DisplayPixelFormat* format) override {
    if (primary_ == nullptr) return DDERR_NOTINITIALIZED;
    DDPIXELFORMAT f;
    std::memset(&f, 0, sizeof f);
    f.dwSize = sizeof f;
    const HRESULT r = primary_->GetPixelFormat(&f);
    if (r == DD_OK) *format = FromDirectDraw(f);
    return r;
  }

  DisplayResult LockBackBuffer(SurfaceLock* lock) override {
    if (backBuffer_ == nullptr) return DDERR_NOTINITIALIZED;
    DDSURFACEDESC description;
    std::memset(&description, 0, sizeof description);
    description.dwSize = sizeof description;
    const HRESULT r = backBuffer_->Lock(nullptr, &description, DDLOCK_WAIT, nullptr);
    if (r == DD_OK) {
      lock->pixels = static_cast<uint8_t*>(description.lpSurface);
      lock->pitch = static_cast<int32_t>(description.lPitch);
    }
    return r;
  }

  DisplayResult UnlockBackBuffer() override {
    if (backBuffer_ == nullptr) return DDERR_NOTINITIALIZED;
    return backBuffer_->Unlock(nullptr);
  }

  DisplayResult Flip() override {
    if (primary_ == nullptr) return DDERR_NOTINITIALIZED;
    return primary_->Flip(nullptr, DDFLIP_WAIT);
  }

  DisplayResult GetFlipStatus() override {
    if (primary_ == nullptr) return DDERR_NOTINITIALIZED;
    return primary_->GetFlipStatus(DDGFS_ISFLIPDONE);
  }

  DisplayResult RestoreSurfaces() override {
    if (primary_ == nullptr) return DDERR_NOTINITIALIZED;
    return primary_->Restore();
  }

  // The visible surface, locked for reading (ScreenProbe::ReadPrimary).
  bool ReadVisible(std::vector<uint8_t>* bytes, int32_t* pitch, uint32_t* width, uint32_t* height,
                   DisplayPixelFormat* format) {
    DDSURFACEDESC description;
    std::memset(&description, 0, sizeof description);
    description.dwSize = sizeof description;
    if (primary_->Lock(nullptr, &description, DDLOCK_WAIT | DDLOCK_READONLY, nullptr) != DD_OK) return false;
    const uint8_t* pixels = static_cast<const uint8_t*>(description.lpSurface);
    const std::size_t size = static_cast<std::size_t>(description.lPitch) * description.dwHeight;
    bool ok = pixels != nullptr && description.lPitch > 0;
    if (ok) {
      try {
        bytes->assign(pixels, pixels + size);
      } catch (const std::bad_alloc&) {
        ok = false;
      }
    }
    primary_->Unlock(nullptr);
    if (!ok) return false;
    *pitch = static_cast<int32_t>(description.lPitch);
    *width = description.dwWidth;
    *height = description.dwHeight;
    *format = FromDirectDraw(description.ddpfPixelFormat);
    return true;
  }

 private:
  IDirectDraw* directDraw_;                    // one reference, owned
  IDirectDrawSurface* primary_ = nullptr;      // owned; releases the back buffer with it
  IDirectDrawSurface* backBuffer_ = nullptr;   // attached to the primary surface
};

int DesktopColourCount() {
  HWND desktop = GetDesktopWindow();
  HDC context = GetDC(desktop);
  if (context == nullptr) return 0;
  const int colours = GetDeviceCaps(context, NUMCOLORS);
  ReleaseDC(desktop, context);
  return colours;
}

DisplayDevice* CreateDevice() {
  IDirectDraw* object = nullptr;
  if (DirectDrawCreate(nullptr, &object, nullptr) != DD_OK || object == nullptr) return nullptr;
  DisplayDevice* device = new (std::nothrow) DirectDrawDevice(object);
  if (device == nullptr) object->Release();
  return device;
}

}  // namespace

const DisplayBackend kWin32DisplayBackend = {"directdraw", DesktopColourCount, CreateDevice};
const ScreenBackend kWin32Screen = {"directdraw", &kWin32DisplayBackend, &kWin32WindowBackend};

bool ScreenProbe::ReadPrimary(std::vector<uint8_t>* bytes, int32_t* pitch, uint32_t* width, uint32_t* height,
                              DisplayPixelFormat* format) {
  return gPairHolder != nullptr && gPairHolder->ReadVisible(bytes, pitch, width, height, format);
}

bool ScreenProbe::DirectDrawMode(ScreenMode* mode, DisplayPixelFormat* format) {
  IDirectDraw* object = nullptr;
  if (DirectDrawCreate(nullptr, &object, nullptr) != DD_OK || object == nullptr) return false;
  DDSURFACEDESC description;
  std::memset(&description, 0, sizeof description);
  description.dwSize = sizeof description;
  const bool ok = object->GetDisplayMode(&description) == DD_OK;
  object->Release();
  if (!ok) return false;
  *mode = ScreenMode{description.dwWidth, description.dwHeight, description.ddpfPixelFormat.dwRGBBitCount};
  if (format != nullptr) *format = FromDirectDraw(description.ddpfPixelFormat);
  return true;
}

}  // namespace os::win32
