// The display on SDL. The screen itself is never switched: exclusive mode
// puts the window full screen on the desktop's mode, and a "display mode" is
// the size and pixel form of our own flipping pair, two buffers in memory.
// A flip copies the back buffer into a streaming texture, which is drawn
// as large as the window takes it with its proportions kept (black around
// it) and presented with the screen's refresh; the buffers then trade
// places, as a flipping pair's do.
//
// The texture's renderer is SDL's accelerated one, unless that is only a
// software rasterizer (an X server without a graphics card, Xvfb): then SDL's
// software renderer draws on the window's surface, which goes to the X
// server as it is, and the flips keep to the screen's refresh by a wait of
// our own, as that renderer has no vertical sync (ChoosePresentPath).
//
// The mode list is SDL's list of the display's sizes, each in its own pixel
// form and in the forms our buffers come in: 16-bit 5-6-5 and 5-5-5, and
// 24-bit blue, green, red.
#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "os/environment.h"
#include "os/files.h"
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

// Whether `text` holds `word`, letters compared without their case.
bool Holds(const char* text, const char* word) {
  const std::size_t n = std::strlen(word);
  for (; *text != '\0'; ++text) {
    std::size_t i = 0;
    while (i < n && text[i] != '\0') {
      char x = text[i], y = word[i];
      if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
      if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
      if (x != y) break;
      ++i;
    }
    if (i == n) return true;
  }
  return false;
}

// A hint as the user set it (SDL reads the environment's too); null for
// none or an empty one, which SDL passes over.
const char* UserHint(const char* name) {
  const char* value = SDL_GetHint(name);
  return value != nullptr && value[0] != '\0' ? value : nullptr;
}

// What this process found out about SDL's accelerated renderer: asked once,
// as the answer stays for the process's life.
struct AcceleratedFacts {
  bool asked;
  bool software;         // AcceleratedIsSoftware
  char name[32];         // its SDL name; empty for none
  char glRenderer[128];  // its GL_RENDERER; empty without OpenGL
};
AcceleratedFacts gAccelerated{};

// The first renderer SDL makes on `window` other than its software one,
// in SDL's order and with the vertical sync asked for: the renderer SDL
// would make itself. Null for none.
SDL_Renderer* MakeAccelerated(SDL_Window* window) {
  const int count = SDL_GetNumRenderDrivers();
  for (int i = 0; i < count; ++i) {
    SDL_RendererInfo info;
    if (SDL_GetRenderDriverInfo(i, &info) != 0 || info.name == nullptr || std::strcmp(info.name, "software") == 0)
      continue;
    if (SDL_Renderer* renderer = SDL_CreateRenderer(window, i, SDL_RENDERER_PRESENTVSYNC)) return renderer;
  }
  return nullptr;
}

SDL_Renderer* MakeSoftware(SDL_Window* window) {
  const int count = SDL_GetNumRenderDrivers();
  for (int i = 0; i < count; ++i) {
    SDL_RendererInfo info;
    if (SDL_GetRenderDriverInfo(i, &info) == 0 && info.name != nullptr && std::strcmp(info.name, "software") == 0)
      return SDL_CreateRenderer(window, i, SDL_RENDERER_PRESENTVSYNC);
  }
  return nullptr;
}

// The GL_RENDERER of the OpenGL context current on `window`, into `out`
// (empty for none), read through SDL's loader.
void CurrentGlRenderer(SDL_Window* window, char* out, std::size_t size) {
  out[0] = '\0';
  if (SDL_GL_GetCurrentWindow() != window || SDL_GL_GetCurrentContext() == nullptr) return;
  using GetString = const unsigned char*(SDLCALL*)(unsigned int);
  constexpr unsigned int kGlRenderer = 0x1F01;  // GL_RENDERER
  const auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  const unsigned char* text = getString != nullptr ? getString(kGlRenderer) : nullptr;
  if (text != nullptr) std::snprintf(out, size, "%s", reinterpret_cast<const char*>(text));
}

// Finds out, into gAccelerated, whether SDL's accelerated renderer is only
// software. SDL's first renderers draw with OpenGL, so OpenGL's own name
// for its renderer answers: read from a context made on `window` for the
// question and deleted at once (far cheaper than an SDL renderer, whose
// shaders and threads a software rasterizer keeps). Without OpenGL there,
// the first accelerated renderer SDL makes answers, and is returned, to be
// used or destroyed; null otherwise.
SDL_Renderer* AskOnce(SDL_Window* window) {
  AcceleratedFacts& facts = gAccelerated;
  facts.asked = true;
  facts.name[0] = facts.glRenderer[0] = '\0';
  if ((SDL_GetWindowFlags(window) & SDL_WINDOW_OPENGL) != 0) {
    SDL_Window* const previousWindow = SDL_GL_GetCurrentWindow();
    const SDL_GLContext previous = SDL_GL_GetCurrentContext();
    if (SDL_GLContext context = SDL_GL_CreateContext(window)) {
      CurrentGlRenderer(window, facts.glRenderer, sizeof facts.glRenderer);
      SDL_GL_DeleteContext(context);
      if (previous != nullptr) SDL_GL_MakeCurrent(previousWindow, previous);
      std::snprintf(facts.name, sizeof facts.name, "OpenGL");
      facts.software = AcceleratedIsSoftware(true, SDL_RENDERER_ACCELERATED,
                                             facts.glRenderer[0] != '\0' ? facts.glRenderer : nullptr);
      return nullptr;
    }
  }
  SDL_Renderer* renderer = MakeAccelerated(window);
  SDL_RendererInfo info{};
  const bool made = renderer != nullptr && SDL_GetRendererInfo(renderer, &info) == 0;
  if (made && info.name != nullptr) std::snprintf(facts.name, sizeof facts.name, "%s", info.name);
  if (made && std::strncmp(facts.name, "opengl", 6) == 0) {
    CurrentGlRenderer(window, facts.glRenderer, sizeof facts.glRenderer);
  }
  facts.software = AcceleratedIsSoftware(made, info.flags, facts.glRenderer[0] != '\0' ? facts.glRenderer : nullptr);
  return renderer;
}

// One line of the display-mode trace (HV_DISPLAY_TRACE, HVDISPLAY.TXT
// beside the error log): which renderer shows the pictures, and why.
void TracePath(SDL_Renderer* renderer, const PresentPath& path) {
  if (!HasEnvironment("HV_DISPLAY_TRACE")) return;
  char file[300];
  std::size_t n = SystemDirectory(file, 260);
  if (n == 0) return;
  if (file[n - 1] != '\\' && file[n - 1] != '/') file[n++] = '/';
  std::memcpy(file + n, "HVDISPLAY.TXT", 14);
  SDL_RendererInfo info{};
  const bool named = renderer != nullptr && SDL_GetRendererInfo(renderer, &info) == 0 && info.name != nullptr;
  const char* name = named ? info.name : "none";
  char accelerated[200];
  if (!gAccelerated.asked) {
    std::snprintf(accelerated, sizeof accelerated, "not asked");
  } else {
    const bool gl = gAccelerated.glRenderer[0] != '\0';
    std::snprintf(accelerated, sizeof accelerated, "%s%s%s%s",
                  gAccelerated.name[0] != '\0' ? gAccelerated.name : "none", gl ? " (" : "", gAccelerated.glRenderer,
                  gl ? ")" : "");
  }
  char line[400];
  const int length = std::snprintf(line, sizeof line, "SDL screen: renderer %s%s%s; accelerated renderer %s\r\n", name,
                                   path.renderer == PresentRenderer::UsersChoice ? " (SDL_RENDER_DRIVER)" : "",
                                   path.framebufferAccelerationOff ? ", framebuffer acceleration off" : "",
                                   accelerated);
  const FileHandle out = OpenFile(file, OpenMode::ReadWriteAppend);
  if (out == kInvalidFile) return;
  if (length > 0) WriteFile(out, line, std::strlen(line));
  CloseFile(out);
}

// The renderer of a flipping pair on `window`, on the path the hints and
// SDL's accelerated renderer choose. `framebufferHint` tells whether
// SDL_FRAMEBUFFER_ACCELERATION was set here (and is to be reset once the
// pair is gone).
SDL_Renderer* MakeRenderer(SDL_Window* window, bool* framebufferHint) {
  const PresentHints hints{UserHint(SDL_HINT_RENDER_DRIVER), UserHint(SDL_HINT_FRAMEBUFFER_ACCELERATION)};
  SDL_Renderer* accelerated = nullptr;
  if (PathAsksTheRenderer(hints) && !gAccelerated.asked) accelerated = AskOnce(window);
  const PresentPath path = ChoosePresentPath(hints, gAccelerated.asked && gAccelerated.software);
  *framebufferHint = false;
  if (path.framebufferAccelerationOff) {
    // SDL reads it when the window's surface is first made.
    *framebufferHint = SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0") == SDL_TRUE;
  }
  SDL_Renderer* renderer = nullptr;
  if (path.renderer == PresentRenderer::Accelerated) {
    renderer = accelerated;
    accelerated = nullptr;
  }
  if (accelerated != nullptr) SDL_DestroyRenderer(accelerated);
  if (path.renderer == PresentRenderer::Software) renderer = MakeSoftware(window);
  // SDL's own choice (the accelerated renderer and the user's are SDL's to
  // make), and where ours cannot be made.
  if (renderer == nullptr) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_PRESENTVSYNC);
  TracePath(renderer, path);
  return renderer;
}

// The wait between flips on a renderer without a vertical sync of its own
// (SDL's software one): each present at least one refresh of the screen
// after the one before, as the vertical sync keeps them; a flip that comes
// later than that is presented at once. The host waits in our sleep.
class RefreshPacing {
 public:
  void Start(SDL_Window* window, bool on) {
    interval = 0;
    next = 0;
    if (!on) return;
    SDL_DisplayMode mode{};
    int rate = SDL_GetWindowDisplayMode(window, &mode) == 0 ? mode.refresh_rate : 0;
    if (rate <= 0 || rate > 1000) rate = 60;  // (Xvfb says 0)
    interval = SDL_GetPerformanceFrequency() / static_cast<uint64_t>(rate);
  }
  // Before a present.
  void Wait() {
    if (interval == 0) return;
    uint64_t now = SDL_GetPerformanceCounter();
    if (next != 0 && now < next) {
      const uint64_t milliseconds = (next - now) * 1000 / SDL_GetPerformanceFrequency();
      if (milliseconds > 0) SDL_Delay(static_cast<uint32_t>(milliseconds));
      now = next;
    }
    next = now + interval;
  }

 private:
  uint64_t interval = 0;  // performance counter ticks; 0: no wait of ours
  uint64_t next = 0;      // the earliest time of the next present
};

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
    renderer_ = MakeRenderer(window, &framebufferHint_);
    if (renderer_ == nullptr) {
      std::fprintf(stderr, "SDL screen: no renderer_ for the pictures: %s\n", SDL_GetError());
      ResetFramebufferHint();
      FreeBuffers();
      return kDisplayGenericError;
    }
    SDL_RendererInfo info{};
    pacing_.Start(window, SDL_GetRendererInfo(renderer_, &info) == 0 && info.name != nullptr &&
                              std::strcmp(info.name, "software") == 0);
    texture_ = SDL_CreateTexture(renderer_, textureFormat, SDL_TEXTUREACCESS_STREAMING, static_cast<int>(shown.width),
                                 static_cast<int>(shown.height));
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
    ResetFramebufferHint();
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

  // Waits for the screen's refresh (the renderer's vertical sync, or ours).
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
    pacing_.Wait();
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
  void ResetFramebufferHint() {
    if (framebufferHint_) SDL_ResetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION);
    framebufferHint_ = false;
  }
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
  SDL_Texture* texture_ = nullptr;  // owned by the renderer_
  bool framebufferHint_ = false;    // SDL_FRAMEBUFFER_ACCELERATION set for the pair_
  RefreshPacing pacing_;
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

bool IsSoftwareRasterizer(const char* glRenderer) {
  if (glRenderer == nullptr) return false;
  for (const char* name : {"llvmpipe", "softpipe", "Software Rasterizer"}) {
    if (Holds(glRenderer, name)) return true;
  }
  return false;
}

bool AcceleratedIsSoftware(bool made, uint32_t flags, const char* glRenderer) {
  return !made || (flags & SDL_RENDERER_ACCELERATED) == 0 || IsSoftwareRasterizer(glRenderer);
}

bool PathAsksTheRenderer(const PresentHints& hints) {
  if (hints.renderDriver == nullptr) return true;
  // The user's software renderer: whether its window surface goes through
  // the accelerated renderer is ours to say where the user did not.
  return SDL_strcasecmp(hints.renderDriver, "software") == 0 && hints.framebufferAcceleration == nullptr;
}

PresentPath ChoosePresentPath(const PresentHints& hints, bool acceleratedIsSoftware) {
  PresentPath path{PresentRenderer::UsersChoice, false};
  bool software = false;
  if (hints.renderDriver != nullptr) {
    software = SDL_strcasecmp(hints.renderDriver, "software") == 0;
  } else {
    software = acceleratedIsSoftware;
    path.renderer = software ? PresentRenderer::Software : PresentRenderer::Accelerated;
  }
  path.framebufferAccelerationOff = software && acceleratedIsSoftware && hints.framebufferAcceleration == nullptr;
  return path;
}

const DisplayBackend kSdlDisplayBackend = {"sdl", DesktopColourCount, CreateDevice};
const ScreenBackend kSdlScreen = {"sdl", &kSdlDisplayBackend, &kSdlWindowBackend};

}  // namespace os::sdl
