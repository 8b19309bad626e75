// The display on SDL. The screen itself is never switched: exclusive mode
// puts the window full screen on the desktop's mode, and a "display mode" is
// the size and pixel form of our own flipping pair, two buffers in memory.
// A flip copies the back buffer into a streaming texture, which is drawn
// as large as the window takes it with its proportions kept (black around
// it) and presented with the screen's refresh; the buffers then trade
// places, as a flipping pair's do.
//
// The mode list is SDL's list of the display's sizes, each in its own pixel
// form and in the forms our buffers come in: 16-bit 5-6-5 and 5-5-5, and
// 24-bit blue, green, red.
#include <SDL.h>

#include <new>
#include <vector>

#include "os/owner.h"
#include "os/sdl/sdl_screen.h"

namespace os::sdl {
namespace {

// The pixel form of an SDL format; bit count 0 for one the display cannot name.
DisplayPixelFormat FormatOf(uint32_t sdlFormat) {
  int bits = 0;
  Uint32 r = 0, g = 0, b = 0, a = 0;
  if (SDL_ISPIXELFORMAT_INDEXED(sdlFormat) || SDL_ISPIXELFORMAT_FOURCC(sdlFormat) ||
      !SDL_PixelFormatEnumToMasks(sdlFormat, &bits, &r, &g, &b, &a))
    return DisplayPixelFormat{0, SDL_BITSPERPIXEL(sdlFormat), 0, 0, 0};
  // A 24-bit colour in four bytes counts as 32 bits per pixel, as on Windows.
  return DisplayPixelFormat{DisplayPixelFormat::kRGB, SDL_BYTESPERPIXEL(sdlFormat) * 8u, r, g, b};
}

// The forms our buffers come in, with their SDL texture formats.
struct BufferForm {
  uint32_t sdlFormat;
  DisplayPixelFormat format;
};
const BufferForm kForms[] = {
    {SDL_PIXELFORMAT_RGB565, {DisplayPixelFormat::kRGB, 16, 0xF800, 0x7E0, 0x1F}},
    {SDL_PIXELFORMAT_RGB555, {DisplayPixelFormat::kRGB, 16, 0x7C00, 0x3E0, 0x1F}},
    {SDL_PIXELFORMAT_BGR24, {DisplayPixelFormat::kRGB, 24, 0xFF0000, 0xFF00, 0xFF}},
    {SDL_PIXELFORMAT_RGB888, {DisplayPixelFormat::kRGB, 32, 0xFF0000, 0xFF00, 0xFF}},
};

bool SameFormat(const DisplayPixelFormat& a, const DisplayPixelFormat& b) {
  return a.flags == b.flags && a.bitCount == b.bitCount && a.redMask == b.redMask && a.greenMask == b.greenMask &&
         a.blueMask == b.blueMask;
}

// The SDL texture format of a pixel form; 0 for one our buffers do not come in.
uint32_t TextureFormatOf(const DisplayPixelFormat& format) {
  for (const BufferForm& f : kForms) {
    if (SameFormat(f.format, format)) return f.sdlFormat;
  }
  return 0;
}

// Calls `each` for every size of the display in its own form, then in each
// of our forms that differs from it; a size SDL lists twice (two refresh
// rates) once.
void EachMode(void (*each)(const DisplayModeInfo&, void*), void* context) {
  const int count = SDL_GetNumDisplayModes(0);
  for (int i = 0; i < count; ++i) {
    SDL_DisplayMode mode;
    if (SDL_GetDisplayMode(0, i, &mode) != 0 || mode.w <= 0 || mode.h <= 0) continue;
    bool seen = false;
    for (int j = 0; j < i && !seen; ++j) {
      SDL_DisplayMode earlier;
      seen = SDL_GetDisplayMode(0, j, &earlier) == 0 && earlier.w == mode.w && earlier.h == mode.h;
    }
    if (seen) continue;
    const DisplayPixelFormat own = FormatOf(mode.format);
    const uint32_t w = static_cast<uint32_t>(mode.w), h = static_cast<uint32_t>(mode.h);
    each(DisplayModeInfo{w, h, own.bitCount != 0 ? 1u : 0u, own}, context);
    for (const BufferForm& f : kForms) {
      if (!SameFormat(f.format, own)) each(DisplayModeInfo{w, h, 1, f.format}, context);
    }
  }
}

class SdlDevice final : public DisplayDevice {
 public:
  bool Open() { return AcquireVideo(); }

  void Release() override {
    ReleaseFlippingPair();
    if (fullscreenWindow_ != nullptr) {
      if (SDL_Window* w = WindowOf(fullscreenWindow_)) SDL_SetWindowFullscreen(w, 0);
    }
    ReleaseVideo();
    delete this;
  }

  DisplayResult GetDisplayMode(DisplayPixelFormat* format) override {
    if (modeSet_) {
      *format = mode_.format;
      return kDisplayOk;
    }
    SDL_DisplayMode desktop;
    if (SDL_GetDesktopDisplayMode(0, &desktop) != 0) return kDisplayGenericError;
    *format = FormatOf(desktop.format);
    return kDisplayOk;
  }

  DisplayResult EnumDisplayModes(void (*each)(const DisplayModeInfo&, void*), void* context) override {
    EachMode(each, context);
    return kDisplayOk;
  }

  DisplayResult SetCooperativeLevel(HWND window, CooperativeLevel level) override {
    if (level == CooperativeLevel::ExclusiveFullscreen) {
      // A window that shows the saver in itself keeps its size and place.
      SDL_Window* w = WindowOf(window);
      if (w == nullptr) return kDisplayGenericError;
      if (!StaysInItsWindow(window) && SDL_SetWindowFullscreen(w, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0)
        return kDisplayGenericError;
      fullscreenWindow_ = window;
    } else if (fullscreenWindow_ != nullptr) {
      if (SDL_Window* w = WindowOf(fullscreenWindow_)) SDL_SetWindowFullscreen(w, 0);
      fullscreenWindow_ = nullptr;
    }
    return kDisplayOk;
  }

  // The first mode of the list with that size and depth.
  DisplayResult SetDisplayMode(uint32_t width, uint32_t height, uint32_t bits) override {
    struct Search {
      uint32_t width, height, bits;
      bool found;
      DisplayModeInfo mode;
    } search{width, height, bits, false, {}};
    EachMode(
        [](const DisplayModeInfo& m, void* context) {
          Search& s = *static_cast<Search*>(context);
          if (!s.found && m.width == s.width && m.height == s.height && m.hasPixelFormat &&
              m.format.bitCount == s.bits) {
            s.found = true;
            s.mode = m;
          }
        },
        &search);
    if (!search.found) return kDisplayGenericError;  // DDERR_INVALIDMODE
    mode_ = search.mode;
    modeSet_ = true;
    return kDisplayOk;
  }

  DisplayResult RestoreDisplayMode() override {
    modeSet_ = false;
    return kDisplayOk;
  }

  DisplayResult CreateFlippingPair() override {
    if (renderer_ != nullptr) return kDisplayGenericError;  // DDERR_PRIMARYSURFACEALREADYEXISTS
    SDL_Window* window = WindowOf(fullscreenWindow_);
    if (window == nullptr) return kDisplayNoExclusiveMode;
    DisplayModeInfo shown = mode_;
    if (!modeSet_) {
      SDL_DisplayMode desktop;
      if (SDL_GetDesktopDisplayMode(0, &desktop) != 0) return kDisplayGenericError;
      shown = DisplayModeInfo{static_cast<uint32_t>(desktop.w), static_cast<uint32_t>(desktop.h), 1,
                              FormatOf(desktop.format)};
    }
    const uint32_t textureFormat = TextureFormatOf(shown.format);
    if (textureFormat == 0 || shown.width == 0 || shown.height == 0 || shown.width > 16384 || shown.height > 16384)
      return kDisplayGenericError;
    const uint32_t bytesPerPixel = shown.format.bitCount / 8;
    const std::size_t row = (static_cast<std::size_t>(shown.width) * bytesPerPixel + 3) & ~std::size_t{3};
    try {
      for (std::vector<uint8_t>& b : buffers_) b.assign(row * shown.height, 0);
    } catch (const std::bad_alloc&) {
      FreeBuffers();
      return kDisplayGenericError;  // DDERR_OUTOFMEMORY
    }
    renderer_ = SDL_CreateRenderer(window, -1, SDL_RENDERER_PRESENTVSYNC);
    if (renderer_ == nullptr) {
      FreeBuffers();
      return kDisplayGenericError;
    }
    texture_ = SDL_CreateTexture(renderer_, textureFormat, SDL_TEXTUREACCESS_STREAMING,
                                static_cast<int>(shown.width), static_cast<int>(shown.height));
    if (texture_ == nullptr) {
      ReleaseFlippingPair();
      return kDisplayGenericError;
    }
    pairWindow_ = fullscreenWindow_;
    pair_ = shown;
    pitch_ = static_cast<int32_t>(row);
    back_ = 1;
    locked_ = false;
    return kDisplayOk;
  }

  void ReleaseFlippingPair() override {
    // Destroying a window takes its renderer and textures with it.
    if (renderer_ != nullptr && WindowOf(pairWindow_) != nullptr) SDL_DestroyRenderer(renderer_);
    renderer_ = nullptr;
    texture_ = nullptr;
    pairWindow_ = nullptr;
    locked_ = false;
    FreeBuffers();
  }

  DisplayResult GetPrimaryPixelFormat(DisplayPixelFormat* format) override {
    if (!Alive()) return kDisplayGenericError;
    *format = pair_.format;
    return kDisplayOk;
  }

  DisplayResult LockBackBuffer(SurfaceLock* lock) override {
    if (!Alive()) return kDisplayGenericError;
    if (locked_) return kDisplaySurfaceBusy;
    locked_ = true;
    lock->pixels = buffers_[back_].data();
    lock->pitch = pitch_;
    return kDisplayOk;
  }

  DisplayResult UnlockBackBuffer() override {
    if (!Alive() || !locked_) return kDisplayGenericError;  // DDERR_NOTLOCKED
    locked_ = false;
    return kDisplayOk;
  }

  // Waits for the screen's refresh (the renderer's vertical sync).
  DisplayResult Flip() override {
    if (!Alive()) return kDisplayGenericError;
    if (locked_) return kDisplaySurfaceBusy;
    if (SDL_UpdateTexture(texture_, nullptr, buffers_[back_].data(), pitch_) != 0) return kDisplayGenericError;
    uint32_t outputWidth = 0, outputHeight = 0;
    if (!WindowPixelSize(pairWindow_, &outputWidth, &outputHeight)) return kDisplayGenericError;
    const PictureArea area = Letterbox(outputWidth, outputHeight, pair_.width, pair_.height);
    const SDL_Rect to{area.x, area.y, area.width, area.height};
    const SDL_Rect whole{0, 0, static_cast<int>(outputWidth), static_cast<int>(outputHeight)};
    SDL_RenderSetViewport(renderer_, &whole);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, &to);
    SDL_RenderPresent(renderer_);
    back_ = 1 - back_;
    return kDisplayOk;
  }

  // The present has returned by the time Flip does.
  DisplayResult GetFlipStatus() override { return Alive() ? kDisplayOk : kDisplayGenericError; }

  // Our buffers are never lost.
  DisplayResult RestoreSurfaces() override { return Alive() ? kDisplayOk : kDisplayGenericError; }

 private:
  bool Alive() const { return renderer_ != nullptr && WindowOf(pairWindow_) != nullptr; }
  void FreeBuffers() {
    for (std::vector<uint8_t>& b : buffers_) {
      b.clear();
      b.shrink_to_fit();
    }
  }

  HWND fullscreenWindow_ = nullptr;  // exclusive mode: the window full screen
  bool modeSet_ = false;
  DisplayModeInfo mode_{};  // the mode set, when modeSet_
  // The flipping pair.
  HWND pairWindow_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;  // owned by the renderer
  DisplayModeInfo pair_{};
  std::vector<uint8_t> buffers_[2];
  int32_t pitch_ = 0;
  int back_ = 1;  // the buffer the next lock hands out
  bool locked_ = false;
};

int DesktopColourCount() {
  if (!AcquireVideo()) return 0;
  SDL_DisplayMode desktop;
  int colours = 0;
  if (SDL_GetDesktopDisplayMode(0, &desktop) == 0) {
    const uint32_t bits = SDL_BITSPERPIXEL(desktop.format);
    colours = bits <= 8 ? 1 << bits : -1;
  }
  ReleaseVideo();
  return colours;
}

gsl::owner<DisplayDevice*> CreateDevice() {
  gsl::owner<SdlDevice*> device = new (std::nothrow) SdlDevice();
  if (device == nullptr) return nullptr;
  if (!device->Open()) {
    delete device;
    return nullptr;
  }
  return device;
}

}  // namespace

PictureArea Letterbox(uint32_t outputWidth, uint32_t outputHeight, uint32_t width, uint32_t height) {
  if (outputWidth == 0 || outputHeight == 0 || width == 0 || height == 0) return PictureArea{0, 0, 0, 0};
  uint64_t w = outputWidth, h = outputHeight;
  // The side that fits first decides the scale.
  if (static_cast<uint64_t>(outputWidth) * height <= static_cast<uint64_t>(outputHeight) * width) {
    h = static_cast<uint64_t>(height) * outputWidth / width;
  } else {
    w = static_cast<uint64_t>(width) * outputHeight / height;
  }
  return PictureArea{static_cast<int32_t>((outputWidth - w) / 2), static_cast<int32_t>((outputHeight - h) / 2),
                     static_cast<int32_t>(w), static_cast<int32_t>(h)};
}

const DisplayBackend kSdlDisplayBackend = {"sdl", DesktopColourCount, CreateDevice};
const ScreenBackend kSdlScreen = {"sdl", &kSdlDisplayBackend, &kSdlWindowBackend};

}  // namespace os::sdl
