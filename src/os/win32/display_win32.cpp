// The display on Windows: DirectDraw's first interface, one call per
// operation, its results handed back as they come. DirectDraw is loaded
// when the first display object is made, so that under Wine this process
// can first ask Wine's Direct3D, which DirectDraw draws through there, to
// draw on the calling thread.
#include <windows.h>
#include <ddraw.h>

#include <cstdio>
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
  IDirectDraw* directDraw_;                   // one reference, owned
  IDirectDrawSurface* primary_ = nullptr;     // owned; releases the back buffer with it
  IDirectDrawSurface* backBuffer_ = nullptr;  // attached to the primary surface
};

int DesktopColourCount() {
  HWND desktop = GetDesktopWindow();
  HDC context = GetDC(desktop);
  if (context == nullptr) return 0;
  const int colours = GetDeviceCaps(context, NUMCOLORS);
  ReleaseDC(desktop, context);
  return colours;
}

// Under Wine, Direct3D hands every drawing call to a thread of its own (its
// command stream) by default, and that thread keeps a processor busy for
// some tens of milliseconds after each call before it sleeps: with a flip
// every frame it never sleeps (about four fifths of a core for the still
// picture of the null device). Wine reads its Direct3D settings once, as its
// Direct3D library is loaded: first the variable WINE_D3D_CONFIG of the C
// runtime that library uses (ucrtbase; the process's own copy of the
// variable is made when that runtime starts, so only its _putenv reaches
// it), then HKCU\Software\Wine\AppDefaults\<program>\Direct3D and
// HKCU\Software\Wine\Direct3D. When none of them says how the thread is
// to be used, the variable asks for the drawing on the calling thread. Only
// under Wine (ntdll has wine_get_version) and only before DirectDraw is in
// the process; pictures are the same either way.
bool RegistrySaysHowDirect3DThreads(HKEY root, const char* path) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(root, path, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return false;
  const bool said = RegQueryValueExA(key, "csmt", nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
  RegCloseKey(key);
  return said;
}

void AskWineForDrawingOnTheCallingThread() {
  if (GetModuleHandleA("ddraw.dll") != nullptr) return;  // too late: its settings are read
  HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  if (ntdll == nullptr || GetProcAddress(ntdll, "wine_get_version") == nullptr) return;
  if (RegistrySaysHowDirect3DThreads(HKEY_CURRENT_USER, "Software\\Wine\\Direct3D")) return;
  char program[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, program, sizeof program);
  if (length > 0 && length < sizeof program) {
    const char* name = program;
    for (const char* p = program; *p != '\0'; ++p) {
      if (*p == '\\' || *p == '/') name = p + 1;
    }
    char path[MAX_PATH + 64];
    const int n = std::snprintf(path, sizeof path, "Software\\Wine\\AppDefaults\\%s\\Direct3D", name);
    if (n > 0 && static_cast<std::size_t>(n) < sizeof path && RegistrySaysHowDirect3DThreads(HKEY_CURRENT_USER, path))
      return;
  }
  HMODULE runtime = GetModuleHandleA("ucrtbase.dll");
  if (runtime == nullptr) return;
  using GetEnvFn = char*(__cdecl*)(const char*);
  using PutEnvFn = int(__cdecl*)(const char*);
  const auto getValue = reinterpret_cast<GetEnvFn>(reinterpret_cast<void*>(GetProcAddress(runtime, "getenv")));
  const auto putValue = reinterpret_cast<PutEnvFn>(reinterpret_cast<void*>(GetProcAddress(runtime, "_putenv")));
  if (getValue == nullptr || putValue == nullptr) return;
  char setting[1024] = "WINE_D3D_CONFIG=";
  const std::size_t at = std::strlen(setting);
  if (Direct3DConfigDrawingOnTheCallingThread(getValue("WINE_D3D_CONFIG"), setting + at, sizeof setting - at))
    putValue(setting);
}

using DirectDrawCreateFn = HRESULT(WINAPI*)(GUID*, IDirectDraw**, IUnknown*);

// DirectDrawCreate of ddraw.dll, loaded on first use and kept; by its full
// path in the system directory, never from the program's or the current
// directory.
DirectDrawCreateFn DirectDrawEntry() {
  static DirectDrawCreateFn entry = nullptr;
  if (entry == nullptr) {
    AskWineForDrawingOnTheCallingThread();
    char path[MAX_PATH + 16];
    const UINT length = GetSystemDirectoryA(path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return nullptr;
    std::snprintf(path + length, sizeof path - length, "\\ddraw.dll");
    HMODULE ddraw = LoadLibraryA(path);
    if (ddraw != nullptr)
      entry = reinterpret_cast<DirectDrawCreateFn>(reinterpret_cast<void*>(GetProcAddress(ddraw, "DirectDrawCreate")));
  }
  return entry;
}

// A DirectDraw object for the default display device; null when there is none.
IDirectDraw* NewDirectDraw() {
  const DirectDrawCreateFn create = DirectDrawEntry();
  IDirectDraw* object = nullptr;
  if (create == nullptr || create(nullptr, &object, nullptr) != DD_OK) return nullptr;
  return object;
}

DisplayDevice* CreateDevice() {
  IDirectDraw* object = NewDirectDraw();
  if (object == nullptr) return nullptr;
  DisplayDevice* device = new (std::nothrow) DirectDrawDevice(object);
  if (device == nullptr) object->Release();
  return device;
}

}  // namespace

bool Direct3DConfigDrawingOnTheCallingThread(const char* current, char* out, std::size_t size) {
  if (out == nullptr || size == 0) return false;
  out[0] = '\0';
  const char* value = current != nullptr ? current : "";
  // An entry "csmt=..." at the start or after a ',' or ';', as Wine looks for it.
  for (const char* p = std::strstr(value, "csmt"); p != nullptr; p = std::strstr(p + 1, "csmt")) {
    const bool atStart = p == value || p[-1] == ',' || p[-1] == ';';
    if (atStart && p[4] == '=') return false;
  }
  const int n = std::snprintf(out, size, "%s%scsmt=0", value, value[0] != '\0' ? "," : "");
  if (n >= 0 && static_cast<std::size_t>(n) < size) return true;
  out[0] = '\0';
  return false;
}

const DisplayBackend kWin32DisplayBackend = {"directdraw", DesktopColourCount, CreateDevice};
const ScreenBackend kWin32Screen = {"directdraw", &kWin32DisplayBackend, &kWin32WindowBackend};

bool ScreenProbe::ReadPrimary(std::vector<uint8_t>* bytes, int32_t* pitch, uint32_t* width, uint32_t* height,
                              DisplayPixelFormat* format) {
  return gPairHolder != nullptr && gPairHolder->ReadVisible(bytes, pitch, width, height, format);
}

bool ScreenProbe::DirectDrawMode(ScreenMode* mode, DisplayPixelFormat* format) {
  IDirectDraw* object = NewDirectDraw();
  if (object == nullptr) return false;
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
