/*
 * Imitates a display in memory, so that drawing code can run and be checked without a screen. One
 * state, reached through S(), holds the desktop, the mode list, planned failures, counters and two
 * pixel buffers. A HeadlessDevice has no data of its own: the state remembers which device owns
 * exclusive mode, the mode switch and the flipping pair, and the methods compare that with this. A
 * device takes exclusive mode, sets a mode, creates the pair, then locks, unlocks and flips; the
 * pair is refused without exclusive mode. The static methods prepare the state and read it back.
 */
#include "os/headless/headless_display.h"

#include <cstring>
#include <new>

#include "os/headless/headless_screen.h"
#include "os/headless/headless_windows.h"
#include "os/headless/png_io.h"
#include "os/owner.h"

namespace os::headless {
namespace {

// Not zero, so that a stray write of zeros into a margin changes it too.
constexpr uint8_t kGuardByte = 0xA5;

// A planned failure of one operation, at rest while remaining is 0. The skip is used up first: {2,
// 1, r} lets two calls pass, fails the third with r and is then spent.
struct Failure {
  uint32_t skip;  // calls that succeed first
  uint32_t remaining;
  DisplayResult result;
};

struct Buffer {
  std::vector<uint8_t> storage;  // guard, pitch x height, guard
  // Valid until the storage is reassigned or freed. Apart from AllocateBuffer, callers check
  // pairExists first, since an empty storage has no margin to step over.
  uint8_t* Pixels() { return storage.data() + HeadlessDisplay::kGuardBytes; }
};

struct State {
  uint32_t desktopWidth, desktopHeight;
  DisplayPixelFormat desktopFormat;
  int colours;
  DisplayModeInfo modes[HeadlessDisplay::kMaxModes];
  std::size_t modeCount;
  uint32_t flipPolls;
  uint32_t padding;
  bool sendActivation;
  Failure failures[HeadlessDisplay::kOperationCount];
  void (*observer)(void*);
  void* observerContext;

  HeadlessDisplay::Status status;
  const void* exclusiveOwner;  // the display object in exclusive mode
  // Kept apart from exclusiveOwner because SetDisplayMode also accepts a device while nobody holds
  // exclusive mode. Null means that the desktop's own mode is current.
  const void* modeOwner;       // the display object that switched the mode
  const void* pairOwner;
  Buffer buffers[2];
  // Either 0 or 1, so that 1 - front is the back buffer.
  int front;  // index of the visible buffer
  int32_t pitch;
  uint32_t bytesPerPixel;
};

void SetDefaults(State& s);

// The first call builds the state and applies the defaults. SetDefaults gets the state as an
// argument and must not call S(), which would enter this initialiser again while it is still
// running. The parentheses in new State() matter as well: they zero the members, and SetDefaults
// reads devicesAlive before it writes it.
State& S() {
  static gsl::owner<State*> state = [] {
    gsl::owner<State*> s = new State();  // never destroyed: usable from static destructors
    SetDefaults(*s);
    return s;  // NOLINT(cppcoreguidelines-owning-memory): kept in the owner above
  }();
  return *state;
}

// True tells the caller to return *result at once; otherwise *result is left unset. A skipped call
// goes on to the operation's own checks and can still fail there.
bool Fails(HeadlessDisplay::Operation op, DisplayResult* result) {
  Failure& f = S().failures[op];
  if (f.remaining == 0) return false;
  if (f.skip > 0) {
    --f.skip;
    return false;
  }
  --f.remaining;
  *result = f.result;
  return true;
}

// Clearing modeOwner keeps a later Release of the same device from restoring a second time. The
// callers count modeRestores, because SetDesktop also comes through here without a switch to undo.
void RestoreDesktopMode() {
  State& s = S();
  s.status.width = s.desktopWidth;
  s.status.height = s.desktopHeight;
  s.status.format = s.desktopFormat;
  s.modeOwner = nullptr;
}

// Fills everything with the guard value, then zeroes the middle, which leaves the margins marked.
// For 1000 bytes the storage has 1128, with the pixels at 64 to 1063. After a false the caller
// frees what the other buffer may have got.
bool AllocateBuffer(Buffer& b, std::size_t bytes) {
  try {
    b.storage.assign(bytes + 2 * HeadlessDisplay::kGuardBytes, kGuardByte);
  } catch (const std::bad_alloc&) {
    return false;
  }
  std::memset(b.Pixels(), 0, bytes);
  return true;
}

// Pointers handed out by LockBackBuffer, VisibleBuffer or BackBuffer are invalid after this. A
// lock still held is dropped with the pair.
void FreeBuffers() {
  State& s = S();
  for (Buffer& b : s.buffers) {
    b.storage.clear();
    b.storage.shrink_to_fit();
  }
  s.status.pairExists = false;
  s.status.locked = false;
  s.status.pendingPolls = 0;
  s.pairOwner = nullptr;
}

class HeadlessDevice final : public DisplayDevice {
 public:
  // Undoes just what this device owns, so that another device's pair, mode or exclusive level
  // stays. Each owner pointer to this device is cleared before the delete, because the state
  // outlives the object and later calls compare against those pointers.
  void Release() override {
    State& s = S();
    if (s.pairOwner == this) FreeBuffers();
    // As a real display object does: giving up exclusive mode puts the
    // desktop's mode back.
    if (s.modeOwner == this) {
      RestoreDesktopMode();
      ++s.status.modeRestores;
    }
    if (s.exclusiveOwner == this) {
      s.exclusiveOwner = nullptr;
      s.status.exclusive = false;
      s.status.cooperativeWindow = nullptr;
    }
    --s.status.devicesAlive;
    delete this;
  }

  DisplayResult GetDisplayMode(DisplayPixelFormat* format) override {
    DisplayResult r;
    if (Fails(HeadlessDisplay::kGetDisplayMode, &r)) return r;
    *format = S().status.format;
    return kDisplayOk;
  }

  // Calls back in list order before returning, also for modes without a pixel format, which
  // SetDisplayMode would pass over.
  DisplayResult EnumDisplayModes(void (*each)(const DisplayModeInfo&, void*), void* context) override {
    DisplayResult r;
    if (Fails(HeadlessDisplay::kEnumModes, &r)) return r;
    State& s = S();
    for (std::size_t i = 0; i < s.modeCount; ++i) each(s.modes[i], context);
    return kDisplayOk;
  }

  // Exclusive mode has one owner at a time: a second device is refused until the first takes
  // another level or is released. The owner may ask again with a different window. Another level
  // from a device that is not the owner succeeds and changes nothing.
  DisplayResult SetCooperativeLevel(HWND window, CooperativeLevel level) override {
    DisplayResult r;
    if (Fails(HeadlessDisplay::kSetCooperativeLevel, &r)) return r;
    State& s = S();
    if (level == CooperativeLevel::ExclusiveFullscreen) {
      if (s.exclusiveOwner != nullptr && s.exclusiveOwner != this) return kDisplayGenericError;
      if (!HeadlessWindows::Exists(window)) return kDisplayGenericError;
      s.exclusiveOwner = this;
      s.status.exclusive = true;
      s.status.cooperativeWindow = window;
    } else if (s.exclusiveOwner == this) {
      s.exclusiveOwner = nullptr;
      s.status.exclusive = false;
      s.status.cooperativeWindow = nullptr;
    }
    return kDisplayOk;
  }

  // Works without exclusive mode as long as no other device holds it. Size and bit depth must both
  // match, and the first match wins: with 5-5-5 and 5-6-5 both listed at 640 x 480, a request for
  // 16 bits gets the one listed first.
  DisplayResult SetDisplayMode(uint32_t width, uint32_t height, uint32_t bits) override {
    DisplayResult r;
    if (Fails(HeadlessDisplay::kSetDisplayMode, &r)) return r;
    State& s = S();
    if (s.exclusiveOwner != nullptr && s.exclusiveOwner != this) return kDisplayNoExclusiveMode;
    const DisplayModeInfo* mode = nullptr;
    for (std::size_t i = 0; i < s.modeCount && mode == nullptr; ++i) {
      const DisplayModeInfo& m = s.modes[i];
      if (m.width == width && m.height == height && m.hasPixelFormat && m.format.bitCount == bits) mode = &m;
    }
    if (mode == nullptr) return kDisplayGenericError;  // DDERR_INVALIDMODE
    // These go straight to the window procedure before the status changes, so a procedure that
    // asks for the mode meanwhile still sees the old one. The size is packed with the height in
    // the upper half: 640 x 480 gives 0x01E00280.
    if (s.sendActivation && s.status.cooperativeWindow != nullptr) {
      const WindowBackend& w = HeadlessWindows::Backend();
      w.sendMessage(s.status.cooperativeWindow, kWmActivateApp, 0, 0);
      w.sendMessage(s.status.cooperativeWindow, kWmDisplayChange, bits, static_cast<intptr_t>(height << 16 | width));
      w.sendMessage(s.status.cooperativeWindow, kWmActivateApp, 1, 0);
    }
    s.status.width = width;
    s.status.height = height;
    s.status.format = mode->format;
    s.modeOwner = this;
    ++s.status.modeSwitches;
    return kDisplayOk;
  }

  // Succeeds without doing anything for a device that did not make the current mode switch.
  DisplayResult RestoreDisplayMode() override {
    State& s = S();
    if (s.modeOwner == this) {
      RestoreDesktopMode();
      ++s.status.modeRestores;
    }
    return kDisplayOk;
  }

  DisplayResult CreateFlippingPair() override {
    DisplayResult r;
    if (Fails(HeadlessDisplay::kCreateFlippingPair, &r)) return r;
    State& s = S();
    // A flipping primary surface needs exclusive full-screen mode.
    if (s.exclusiveOwner != this) return kDisplayNoExclusiveMode;
    if (s.status.pairExists) return kDisplayGenericError;
    const uint32_t bytesPerPixel = (s.status.format.bitCount + 7) / 8;
    if (bytesPerPixel == 0) return kDisplayGenericError;
    // Rows are rounded up to four bytes before the padding is added: 641 pixels of 2 bytes take
    // 1282, rounded to 1284, and 1316 with the default padding of 32. The sum is done in 64 bits
    // so that a huge mode does not wrap before the limit is checked.
    const uint64_t row = ((static_cast<uint64_t>(s.status.width) * bytesPerPixel + 3) & ~uint64_t{3}) + s.padding;
    const uint64_t bytes = row * s.status.height;
    // At most 256 MiB per buffer, which also keeps the row within the int32_t pitch. The default
    // desktop needs 1312 x 480 = 629760 bytes.
    if (bytes == 0 || bytes > (256u << 20)) return kDisplayGenericError;
    if (!AllocateBuffer(s.buffers[0], bytes) || !AllocateBuffer(s.buffers[1], bytes)) {
      FreeBuffers();
      return kDisplayGenericError;  // DDERR_OUTOFMEMORY
    }
    s.pitch = static_cast<int32_t>(row);
    s.bytesPerPixel = bytesPerPixel;
    s.front = 0;
    s.status.pairExists = true;
    s.status.locked = false;
    s.status.pendingPolls = 0;
    s.pairOwner = this;
    return kDisplayOk;
  }

  void ReleaseFlippingPair() override {
    if (S().pairOwner == this) FreeBuffers();
  }

  DisplayResult GetPrimaryPixelFormat(DisplayPixelFormat* format) override {
    DisplayResult r;
    if (Fails(HeadlessDisplay::kGetPrimaryFormat, &r)) return r;
    if (!Mine()) return kDisplayGenericError;
    *format = S().status.format;
    return kDisplayOk;
  }

  // The pointer handed out leads to the buffer that is not visible. Since Flip is refused while
  // the lock is held, that buffer cannot come on screen half drawn.
  DisplayResult LockBackBuffer(SurfaceLock* lock) override {
    DisplayResult r;
    if (Fails(HeadlessDisplay::kLock, &r)) return r;
    State& s = S();
    if (!Mine()) return kDisplayGenericError;
    if (s.status.locked) return kDisplaySurfaceBusy;
    s.status.pendingPolls = 0;  // DDLOCK_WAIT: the back buffer is free once the flip is done
    s.status.locked = true;
    ++s.status.locks;
    lock->pixels = s.buffers[1 - s.front].Pixels();
    lock->pitch = s.pitch;
    return kDisplayOk;
  }

  DisplayResult UnlockBackBuffer() override {
    DisplayResult r;
    if (Fails(HeadlessDisplay::kUnlock, &r)) return r;
    State& s = S();
    if (!Mine() || !s.status.locked) return kDisplayGenericError;  // DDERR_NOTLOCKED
    s.status.locked = false;
    ++s.status.unlocks;
    return kDisplayOk;
  }

  // Swaps the index and copies no pixels. If A was visible and B was drawn, B is now visible and
  // the next lock hands out A with its old picture.
  DisplayResult Flip() override {
    DisplayResult r;
    if (Fails(HeadlessDisplay::kFlip, &r)) return r;
    State& s = S();
    if (!Mine()) return kDisplayGenericError;
    if (s.status.locked) return kDisplaySurfaceBusy;
    s.front = 1 - s.front;  // DDFLIP_WAIT: a pending flip is waited for first
    s.status.pendingPolls = s.flipPolls;
    ++s.status.flips;
    // Comes last, so that the observer finds the new picture in VisibleBuffer and itself counted
    // in flips.
    if (s.observer != nullptr) s.observer(s.observerContext);
    return kDisplayOk;
  }

  // The poll is counted before a planned failure is looked up, so failed polls appear in
  // statusPolls too. After SetFlipPolls(2) and a flip, two polls answer still drawing and the
  // third answers done.
  DisplayResult GetFlipStatus() override {
    DisplayResult r;
    State& s = S();
    ++s.status.statusPolls;
    if (Fails(HeadlessDisplay::kFlipStatus, &r)) return r;
    if (!Mine()) return kDisplayGenericError;
    if (s.status.pendingPolls > 0) {
      --s.status.pendingPolls;
      return kDisplayWasStillDrawing;
    }
    return kDisplayOk;
  }

  // Buffers in ordinary memory are not lost as video memory can be, so there is nothing to bring
  // back.
  DisplayResult RestoreSurfaces() override { return Mine() ? kDisplayOk : kDisplayGenericError; }

 private:
  bool Mine() const { return S().status.pairExists && S().pairOwner == this; }
};

int DesktopColoursEntry() { return S().colours; }

// A null result, planned or from lack of memory, counts nothing. Otherwise the caller owns the
// device and ends it with Release, which lowers devicesAlive again.
DisplayDevice* CreateDeviceEntry() {
  DisplayResult r;
  if (Fails(HeadlessDisplay::kCreateDevice, &r)) return nullptr;
  DisplayDevice* device = new (std::nothrow) HeadlessDevice();
  if (device != nullptr) {
    ++S().status.devicesCreated;
    ++S().status.devicesAlive;
  }
  return device;
}

// The value must fit in the given bits, 5 or 6. The ends stay exact: 31 gives 248 | 7 = 255 and 63
// gives 252 | 3 = 255, while the 5-bit 16 gives 128 | 4 = 132.
uint32_t Widen(uint32_t value, int bits) {
  // 5 or 6 bits to 8 by repeating the top bits, so that every value maps
  // to a distinct byte and back.
  return bits == 5 ? (value << 3 | value >> 2) : (value << 2 | value >> 4);
}

}  // namespace

const DisplayBackend kHeadlessDisplayBackend = {"headless", DesktopColoursEntry, CreateDeviceEntry};
const ScreenBackend kHeadlessScreen = {"headless", &kHeadlessDisplayBackend, &kHeadlessWindowBackend};

// Devices that exist are not deleted, but they lose what they owned and must start again from
// exclusive mode.
void HeadlessDisplay::Reset() {
  FreeBuffers();
  SetDefaults(S());
}

namespace {
// Frees the buffers by itself instead of calling FreeBuffers, which goes through S(); on the first
// call the state behind S() is not ready yet.
void SetDefaults(State& s) {
  for (Buffer& b : s.buffers) {
    b.storage.clear();
    b.storage.shrink_to_fit();
  }
  s.pairOwner = nullptr;
  s.desktopWidth = 640;
  s.desktopHeight = 480;
  s.desktopFormat = HeadlessDisplay::Format565();
  s.colours = -1;
  const std::vector<DisplayModeInfo> modes = HeadlessDisplay::DefaultModes();
  s.modeCount = modes.size();
  for (std::size_t i = 0; i < s.modeCount; ++i) s.modes[i] = modes[i];
  s.flipPolls = 0;
  s.padding = 32;
  s.sendActivation = true;
  for (Failure& f : s.failures) f = Failure{0, 0, kDisplayOk};
  s.observer = nullptr;
  s.observerContext = nullptr;
  // Release takes one off this unsigned count, which would wrap below zero had it been cleared
  // with the rest.
  const uint32_t alive = s.status.devicesAlive;  // objects still held keep counting
  s.status = HeadlessDisplay::Status{};
  s.status.devicesAlive = alive;
  s.exclusiveOwner = nullptr;
  s.modeOwner = nullptr;
  s.status.width = s.desktopWidth;
  s.status.height = s.desktopHeight;
  s.status.format = s.desktopFormat;
}
}  // namespace

// While a device holds a switched mode, the new desktop is just noted and becomes current when
// that mode is restored.
void HeadlessDisplay::SetDesktop(uint32_t width, uint32_t height, const DisplayPixelFormat& format) {
  State& s = S();
  s.desktopWidth = width;
  s.desktopHeight = height;
  s.desktopFormat = format;
  if (s.modeOwner == nullptr) RestoreDesktopMode();
}

void HeadlessDisplay::SetDesktopColours(int colours) { S().colours = colours; }

// Copies the entries, so the caller's array may go afterwards; those beyond kMaxModes are dropped.
// The current mode stays, even if the new list lacks it.
void HeadlessDisplay::SetModes(const DisplayModeInfo* modes, std::size_t count) {
  State& s = S();
  s.modeCount = count < kMaxModes ? count : kMaxModes;
  for (std::size_t i = 0; i < s.modeCount; ++i) s.modes[i] = modes[i];
}

std::vector<DisplayModeInfo> HeadlessDisplay::DefaultModes() {
  return {Mode(640, 480, Format565()),   Mode(800, 600, Format565()),   Mode(1024, 768, Format565()),
          Mode(640, 480, FormatRGB32()), Mode(800, 600, FormatRGB32()), Mode(640, 480, FormatRGB24())};
}

void HeadlessDisplay::SetFlipPolls(uint32_t polls) { S().flipPolls = polls; }
void HeadlessDisplay::FailNext(Operation operation, uint32_t times, DisplayResult result) {
  FailAfter(operation, 0, times, result);
}
// Replaces an earlier plan for the operation instead of adding to it, so times = 0 cancels one.
// The range check keeps the index inside the failures array.
void HeadlessDisplay::FailAfter(Operation operation, uint32_t skip, uint32_t times, DisplayResult result) {
  if (operation >= 0 && operation < kOperationCount) S().failures[operation] = Failure{skip, times, result};
}
// Used when the next pair is created; an existing pair keeps its pitch.
void HeadlessDisplay::SetPitchPadding(uint32_t bytes) { S().padding = bytes; }
void HeadlessDisplay::SetModeSwitchSendsActivation(bool send) { S().sendActivation = send; }
void HeadlessDisplay::SetFlipObserver(void (*observer)(void*), void* context) {
  S().observer = observer;
  S().observerContext = context;
}

const HeadlessDisplay::Status& HeadlessDisplay::GetStatus() { return S().status; }

const uint8_t* HeadlessDisplay::VisibleBuffer() {
  State& s = S();
  return s.status.pairExists ? s.buffers[s.front].Pixels() : nullptr;
}
uint8_t* HeadlessDisplay::BackBuffer() {
  State& s = S();
  return s.status.pairExists ? s.buffers[1 - s.front].Pixels() : nullptr;
}
int32_t HeadlessDisplay::Pitch() { return S().status.pairExists ? S().pitch : 0; }
uint32_t HeadlessDisplay::BytesPerPixel() { return S().status.pairExists ? S().bytesPerPixel : 0; }

// Compares the first and last kGuardBytes of each storage. The padding at the end of a row belongs
// to the pixels, so writes there are not noticed.
bool HeadlessDisplay::GuardsIntact() {
  State& s = S();
  if (!s.status.pairExists) return true;
  for (Buffer& b : s.buffers) {
    const std::size_t n = b.storage.size();
    for (std::size_t i = 0; i < kGuardBytes; ++i) {
      if (b.storage[i] != kGuardByte || b.storage[n - 1 - i] != kGuardByte) return false;
    }
  }
  return true;
}

bool HeadlessDisplay::VisibleRgb(std::vector<uint8_t>* rgb, uint32_t* width, uint32_t* height) {
  State& s = S();
  const uint8_t* pixels = VisibleBuffer();
  if (pixels == nullptr) return false;
  const uint32_t w = s.status.width, h = s.status.height;
  const DisplayPixelFormat& f = s.status.format;
  rgb->assign(static_cast<std::size_t>(w) * h * 3, 0);
  for (uint32_t y = 0; y < h; ++y) {
    const uint8_t* row = pixels + static_cast<std::size_t>(y) * s.pitch;
    uint8_t* out = rgb->data() + static_cast<std::size_t>(y) * w * 3;
    for (uint32_t x = 0; x < w; ++x, out += 3) {
      // Stays black for a bit depth that no branch below handles.
      uint32_t r = 0, g = 0, b = 0;
      if (f.bitCount == 16) {
        const uint32_t v = row[static_cast<size_t>(x) * 2] | row[x * 2 + 1] << 8;
        // The green mask alone tells the two 16-bit layouts apart: 0x3E0 is five bits of green
        // with red from bit 10, and otherwise green has six bits and red starts at bit 11.
        if (f.greenMask == 0x3E0) {
          r = Widen(v >> 10 & 31, 5), g = Widen(v >> 5 & 31, 5), b = Widen(v & 31, 5);
        } else {
          r = Widen(v >> 11 & 31, 5), g = Widen(v >> 5 & 63, 6), b = Widen(v & 31, 5);
        }
      } else if (f.bitCount == 24 || f.bitCount == 32) {
        // The masks put blue in the lowest byte, which comes first in memory. The fourth byte of a
        // 32-bit pixel is ignored.
        const uint8_t* p = row + static_cast<size_t>(x) * (f.bitCount / 8);
        b = p[0], g = p[1], r = p[2];
      } else if (f.bitCount == 8) {
        r = g = b = row[x];  // palette indices as grey
      }
      out[0] = static_cast<uint8_t>(r);
      out[1] = static_cast<uint8_t>(g);
      out[2] = static_cast<uint8_t>(b);
    }
  }
  *width = w;
  *height = h;
  return true;
}

bool HeadlessDisplay::SaveVisiblePng(const char* path) {
  std::vector<uint8_t> rgb;
  uint32_t w = 0, h = 0;
  if (!VisibleRgb(&rgb, &w, &h)) return false;
  return WritePngRgb(path, w, h, rgb.data());
}

DisplayPixelFormat HeadlessDisplay::Format555() { return {DisplayPixelFormat::kRGB, 16, 0x7C00, 0x3E0, 0x1F}; }
DisplayPixelFormat HeadlessDisplay::Format565() { return {DisplayPixelFormat::kRGB, 16, 0xF800, 0x7E0, 0x1F}; }
DisplayPixelFormat HeadlessDisplay::FormatRGB24() { return {DisplayPixelFormat::kRGB, 24, 0xFF0000, 0xFF00, 0xFF}; }
DisplayPixelFormat HeadlessDisplay::FormatRGB32() { return {DisplayPixelFormat::kRGB, 32, 0xFF0000, 0xFF00, 0xFF}; }
DisplayPixelFormat HeadlessDisplay::FormatPalette8() { return {DisplayPixelFormat::kRGB, 8, 0, 0, 0}; }
DisplayModeInfo HeadlessDisplay::Mode(uint32_t width, uint32_t height, const DisplayPixelFormat& format) {
  return {width, height, 1, format};
}

}  // namespace os::headless
