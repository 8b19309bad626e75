// The browser's display (web_screen.h): a flipping pair in memory, and the
// pictures it flips on their way to the page's canvas.
#include <cstring>
#include <new>
#include <vector>

#include "os/clock.h"
#include "os/headless/headless_screen.h"
#include "os/web/web_screen.h"

namespace os::web {
namespace {

constexpr uint32_t kBitsPerPixel = 16;
// How long GetFlipStatus goes on reporting a picture that waits unfetched. After that the flip
// counts as done, so a page that has stopped calling PresentNext cannot hold up the drawing for
// good.
constexpr uint32_t kShownAfterMs = 100;
// Pictures the queue holds at most (the logos' distinct pictures); more
// replace the last one.
constexpr std::size_t kMaxQueuedBytes = 96u << 20;

DisplayPixelFormat Format565() { return {DisplayPixelFormat::kRGB, 16, 0xF800, 0x07E0, 0x001F}; }
// The desktop the page runs on: true colour.
DisplayPixelFormat FormatDesktop() { return {DisplayPixelFormat::kRGB, 32, 0xFF0000, 0x00FF00, 0x0000FF}; }

// A flipped picture on its way to the canvas. PresentNext empties `pixels` when it takes them but
// leaves the record at the front until `refreshes` has run out, so an empty vector means the
// picture was already taken.
struct Picture {
  std::vector<uint16_t> pixels;
  uint32_t width = 0, height = 0;
  uint32_t refreshes = 0;  // how many refreshes it stays
};

struct Screen {
  uint32_t canvasWidth = 640, canvasHeight = 480;
  bool queued = false;
  std::vector<Picture> waiting;  // oldest first
  // The bytes of all pixels still held in `waiting`; a picture whose pixels were taken counts as
  // 0.
  std::size_t waitingBytes = 0;
  uint32_t lastFlipMs = 0;
  uint32_t presented = 0;
};

Screen& TheScreen() {
  static Screen screen;
  return screen;
}

bool SamePicture(const Picture& p, const uint16_t* pixels, uint32_t width, uint32_t height) {
  // The size test also rejects a picture whose pixels PresentNext has emptied, which keeps memcmp
  // from reading an empty vector. The same image flipped again after that is queued anew.
  return p.width == width && p.height == height && p.pixels.size() == static_cast<std::size_t>(width) * height &&
         std::memcmp(p.pixels.data(), pixels, static_cast<std::size_t>(width) * height * 2) == 0;
}

void Hand(const uint16_t* pixels, uint32_t width, uint32_t height) {
  Screen& s = TheScreen();
  s.lastFlipMs = Milliseconds();
  const std::size_t count = static_cast<std::size_t>(width) * height;
  // A repeat only lengthens the stay: three equal flips before the first fetch make one record
  // with 3 refreshes, for which PresentNext returns true once and then false twice.
  if (s.queued && !s.waiting.empty() && SamePicture(s.waiting.back(), pixels, width, height)) {
    ++s.waiting.back().refreshes;
    return;
  }
  // One picture at a time unless queued; a full queue takes the newest in place of its last.
  if (!s.waiting.empty() && (!s.queued || s.waitingBytes + count * 2 > kMaxQueuedBytes)) {
    // The replaced picture's refreshes go with it. At 640x480 a picture takes 614,400 bytes, so
    // 163 fit under the limit and the next one takes the place of the last.
    s.waitingBytes -= s.waiting.back().pixels.size() * 2;
    s.waiting.pop_back();
  }
  Picture picture;
  picture.pixels.assign(pixels, pixels + count);
  picture.width = width;
  picture.height = height;
  picture.refreshes = 1;
  s.waitingBytes += count * 2;
  s.waiting.push_back(std::move(picture));
}

class WebDisplayDevice final : public DisplayDevice {
 public:
  void Release() override {
    ReleaseFlippingPair();
    delete this;
  }
  DisplayResult GetDisplayMode(DisplayPixelFormat* format) override {
    if (format == nullptr) return kDisplayGenericError;
    *format = switched_ ? Format565() : FormatDesktop();
    return kDisplayOk;
  }
  DisplayResult EnumDisplayModes(void (*each)(const DisplayModeInfo& mode, void* context), void* context) override {
    const Screen& s = TheScreen();
    const DisplayModeInfo mode{s.canvasWidth, s.canvasHeight, 1, Format565()};
    if (each != nullptr) each(mode, context);
    return kDisplayOk;
  }
  DisplayResult SetCooperativeLevel(HWND, CooperativeLevel level) override {
    exclusive_ = level == CooperativeLevel::ExclusiveFullscreen;
    return kDisplayOk;
  }
  DisplayResult SetDisplayMode(uint32_t width, uint32_t height, uint32_t bits) override {
    const Screen& s = TheScreen();
    // The calls build on each other: exclusive level first, then the mode, then
    // CreateFlippingPair, which takes its size from the mode set here. The one mode accepted is
    // the one EnumDisplayModes reports.
    if (!exclusive_) return kDisplayNoExclusiveMode;
    if (width != s.canvasWidth || height != s.canvasHeight || bits != kBitsPerPixel) return kDisplayGenericError;
    width_ = width;
    height_ = height;
    switched_ = true;
    return kDisplayOk;
  }
  DisplayResult RestoreDisplayMode() override {
    switched_ = false;
    return kDisplayOk;
  }
  DisplayResult CreateFlippingPair() override {
    if (!switched_ || pair_) return kDisplayGenericError;
    const std::size_t count = static_cast<std::size_t>(width_) * height_;
    for (std::vector<uint16_t>& buffer : buffers_) {
      buffer.assign(count, 0);
    }
    visible_ = 0;
    pair_ = true;
    return kDisplayOk;
  }
  void ReleaseFlippingPair() override {
    // Swapping with an empty vector gives the memory back, which clear() would not do. A pointer
    // from LockBackBuffer is invalid from here on, so the lock is dropped too.
    for (std::vector<uint16_t>& buffer : buffers_) std::vector<uint16_t>().swap(buffer);
    pair_ = false;
    locked_ = false;
  }
  DisplayResult GetPrimaryPixelFormat(DisplayPixelFormat* format) override {
    if (!pair_ || format == nullptr) return kDisplayGenericError;
    *format = Format565();
    return kDisplayOk;
  }
  DisplayResult LockBackBuffer(SurfaceLock* lock) override {
    if (!pair_ || lock == nullptr) return kDisplayGenericError;
    if (locked_) return kDisplaySurfaceBusy;
    locked_ = true;
    // The back buffer is the one `visible_` does not name. The pitch is in bytes, 1280 for a width
    // of 640.
    lock->pixels = reinterpret_cast<uint8_t*>(buffers_[1 - visible_].data());
    lock->pitch = static_cast<int32_t>(width_ * 2);
    return kDisplayOk;
  }
  DisplayResult UnlockBackBuffer() override {
    if (!locked_) return kDisplayGenericError;
    locked_ = false;
    return kDisplayOk;
  }
  DisplayResult Flip() override {
    // A locked back buffer cannot be flipped, so a half-drawn picture is not handed on. Hand
    // copies the pixels, so later drawing cannot change a waiting picture; the new back buffer
    // still holds the picture shown before.
    if (!pair_ || locked_) return kDisplayGenericError;
    visible_ = 1 - visible_;
    Hand(buffers_[visible_].data(), width_, height_);
    return kDisplayOk;
  }
  DisplayResult GetFlipStatus() override {
    if (!pair_) return kDisplayGenericError;
    const Screen& s = TheScreen();
    // With the queue on, a flip is done at once, since later pictures line up behind it. Otherwise
    // it is done when PresentNext has emptied the list or the time is up; the unsigned difference
    // stays right when the clock wraps.
    if (s.queued || s.waiting.empty() || Milliseconds() - s.lastFlipMs >= kShownAfterMs) return kDisplayOk;
    return kDisplayWasStillDrawing;
  }
  DisplayResult RestoreSurfaces() override { return pair_ ? kDisplayOk : kDisplayGenericError; }

 private:
  bool exclusive_ = false;
  bool switched_ = false;
  bool pair_ = false;
  bool locked_ = false;
  uint32_t width_ = 0, height_ = 0;
  std::vector<uint16_t> buffers_[2];
  int visible_ = 0;
};

int DesktopColours() { return -1; }
DisplayDevice* CreateDevice() { return new (std::nothrow) WebDisplayDevice; }

// 5-6-5 to 8-bit channels, widening by repeating the top bits.
inline void Widen(uint16_t p, uint8_t* out) {
  const uint32_t r = p >> 11, g = (p >> 5) & 0x3F, b = p & 0x1F;
  // The top bits fill the gap so that full intensity stays full: 31 gives 248 | 7 = 255, and 16
  // gives 128 | 4 = 132. Green has six bits and so repeats only two.
  out[0] = static_cast<uint8_t>((r << 3) | (r >> 2));
  out[1] = static_cast<uint8_t>((g << 2) | (g >> 4));
  out[2] = static_cast<uint8_t>((b << 3) | (b >> 2));
  out[3] = 0xFF;
}

}  // namespace

const DisplayBackend kWebDisplayBackend = {"web", DesktopColours, CreateDevice};
const ScreenBackend kWebScreen = {"web", &kWebDisplayBackend, &headless::kHeadlessWindowBackend};

void SetCanvasSize(uint32_t width, uint32_t height) {
  Screen& s = TheScreen();
  s.canvasWidth = width;
  s.canvasHeight = height;
}

void SetPicturesQueued(bool queued) { TheScreen().queued = queued; }

// Each call stands for one refresh of the canvas. True means new pixels were written to `rgba`; on
// false the width and height are left untouched.
bool PresentNext(uint8_t* rgba, std::size_t capacity, uint32_t* width, uint32_t* height) {
  Screen& s = TheScreen();
  if (s.waiting.empty()) return false;
  Picture& p = s.waiting.front();
  bool drawn = false;
  if (!p.pixels.empty()) {
    const std::size_t count = p.pixels.size();
    // The capacity is in bytes, four to a pixel: a 640x480 picture needs 1,228,800.
    if (rgba != nullptr && capacity >= count * 4) {
      for (std::size_t i = 0; i < count; ++i) Widen(p.pixels[i], rgba + i * 4);
      *width = p.width;
      *height = p.height;
      drawn = true;
    }
    // Written once; the canvas keeps it for the refreshes it stays.
    s.waitingBytes -= count * 2;
    std::vector<uint16_t>().swap(p.pixels);
  }
  // Hand starts the count at 1, so it cannot pass below zero here. Erasing ends the life of `p`,
  // which is why `drawn` is kept apart.
  if (--p.refreshes == 0) s.waiting.erase(s.waiting.begin());
  if (drawn) ++s.presented;
  return drawn;
}

// The number of PresentNext calls that would empty the list, counting those that draw nothing.
uint32_t WaitingRefreshes() {
  uint32_t n = 0;
  for (const Picture& p : TheScreen().waiting) n += p.refreshes;
  return n;
}

uint32_t PresentedCount() { return TheScreen().presented; }

}  // namespace os::web
