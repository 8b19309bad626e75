/*
 * Plays the window system in memory, so that a message loop can run without a screen. One state,
 * reached through S(), holds fixed tables of classes, windows and bitmaps and a message queue;
 * handles are numbers that the lookups check and turn into records. The entry functions make up
 * kHeadlessWindowBackend, while the HeadlessWindows methods work on the same state to post input
 * and inspect results. Posted messages wait until GetMessageEntry takes them and
 * DispatchMessageEntry hands them to the window's procedure; SendMessageEntry calls it at once.
 */
#include "os/headless/headless_windows.h"

#include <cstring>
#include <new>
#include <vector>

#include "os/clock.h"
#include "os/headless/headless_screen.h"
#include "os/owner.h"

namespace os::headless {
namespace {

constexpr std::size_t kNameSize = 64;
// Slot 3 in generation 2 gives 0x57000302. The different tags keep a bitmap handle from being
// taken for a window.
constexpr uintptr_t kWindowTag = 0x57000000u;  // handle = tag | slot << 8 | generation
constexpr uintptr_t kBitmapTag = 0x42000000u;

// Name and instance together identify a class, so two instances can register the same name.
struct ClassRecord {
  bool used;
  char name[kNameSize];
  HINSTANCE instance;
  WindowProcedure procedure;
};

// The picture holds width x height pixels, which Resize keeps true and the drawing and reading
// code relies on for its indices. The generation outlives the window, so that the next one in the
// slot gets a different handle.
struct WindowRecord {
  bool used;
  uint8_t generation;
  char className[kNameSize];
  char title[kNameSize];
  HINSTANCE instance;
  WindowProcedure procedure;
  uint32_t style;
  int32_t x, y;
  uint32_t width, height;  // no frame: the client area is the whole window
  bool shown;
  std::vector<uint32_t> picture;
};

struct BitmapRecord {
  bool used;
  uint8_t generation;
  uint32_t width, height;
  std::vector<uint32_t> pixels;  // 0x00RRGGBB, rows top to bottom
};

struct State {
  ClassRecord classes[HeadlessWindows::kMaxClasses];
  WindowRecord windows[HeadlessWindows::kMaxWindows];
  BitmapRecord bitmaps[HeadlessWindows::kMaxBitmaps];
  WindowMessage queue[HeadlessWindows::kQueueCapacity];
  // The oldest message is at head, and count messages follow from there, wrapping at the end of
  // the array.
  std::size_t head, count;
  bool cursorHidden;
  // While false, StretchBitmapEntry fails as if the window had no drawing context to give.
  bool contexts = true;
  uint32_t stretches;
};

// The parentheses zero the members without an initialiser, so the tables start unused and the
// queue empty.
State& S() {
  static gsl::owner<State*> state = new State();  // never destroyed: usable from static destructors
  return *state;
}

// Keeps at most 63 characters and ends them with a zero; null becomes the empty string.
void CopyName(char* out, const char* in) {
  std::size_t n = 0;
  if (in != nullptr) {
    while (n + 1 < kNameSize && in[n] != '\0') {
      out[n] = in[n];
      ++n;
    }
  }
  out[n] = '\0';
}

// Ignores the case of ASCII letters, as Windows does for class names. Neither name may be null.
bool SameName(const char* a, const char* b) {
  for (;; ++a, ++b) {
    char x = *a, y = *b;
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
    if (x == '\0') return true;
  }
}

HWND WindowHandle(std::size_t slot) {
  return reinterpret_cast<HWND>(kWindowTag | slot << 8 | S().windows[slot].generation);
}

// Null for a wrong tag, a slot out of range, a free slot or an older generation. A handle kept
// after its window was destroyed therefore does not reach the next window in that slot. The record
// is part of a fixed table and does not move.
WindowRecord* LookUpWindow(HWND handle) {
  const uintptr_t h = reinterpret_cast<uintptr_t>(handle);
  if ((h & 0xFF000000u) != kWindowTag) return nullptr;
  const std::size_t slot = (h >> 8) & 0xFFFFu;
  if (slot >= HeadlessWindows::kMaxWindows) return nullptr;
  WindowRecord& w = S().windows[slot];
  if (!w.used || w.generation != (h & 0xFFu)) return nullptr;
  return &w;
}

BitmapRecord* LookUpBitmap(BitmapHandle handle) {
  const uintptr_t h = reinterpret_cast<uintptr_t>(handle);
  if ((h & 0xFF000000u) != kBitmapTag) return nullptr;
  const std::size_t slot = (h >> 8) & 0xFFFFu;
  if (slot >= HeadlessWindows::kMaxBitmaps) return nullptr;
  BitmapRecord& b = S().bitmaps[slot];
  if (!b.used || b.generation != (h & 0xFFu)) return nullptr;
  return &b;
}

ClassRecord* FindClass(const char* name, HINSTANCE instance) {
  if (name == nullptr) return nullptr;
  for (ClassRecord& c : S().classes) {
    if (c.used && c.instance == instance && SameName(c.name, name)) return &c;
  }
  return nullptr;
}

// Blanks the picture, even when the size stays the same. Width and height change after the
// allocation succeeded, so a failure does not leave them larger than the picture.
bool Resize(WindowRecord& w, uint32_t width, uint32_t height) {
  // A picture of at most 16 million pixels.
  if (static_cast<uint64_t>(width) * height > (16u << 20)) return false;
  try {
    w.picture.assign(static_cast<std::size_t>(width) * height, 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  w.width = width;
  w.height = height;
  return true;
}

// Takes the first free slot, or returns null when none is left. The procedure gets no creation
// messages.
HWND NewWindow(const char* className, const char* title, HINSTANCE instance, WindowProcedure procedure, uint32_t style,
               uint32_t width, uint32_t height, int32_t x, int32_t y) {
  State& s = S();
  for (std::size_t slot = 0; slot < HeadlessWindows::kMaxWindows; ++slot) {
    WindowRecord& w = s.windows[slot];
    if (w.used) continue;
    // Done before the slot is marked used, so that a refused size leaves it free.
    if (!Resize(w, width, height)) return nullptr;
    w.used = true;
    w.generation = static_cast<uint8_t>(w.generation + 1);
    CopyName(w.className, className);
    CopyName(w.title, title);
    w.instance = instance;
    w.procedure = procedure;
    w.style = style;
    w.x = x;
    w.y = y;
    w.shown = false;
    return WindowHandle(slot);
  }
  return nullptr;
}

// ---- the backend's entries ----

intptr_t DefaultProcedure(HWND, uint32_t, uintptr_t, intptr_t) { return 0; }

// An empty name is refused, which leaves the empty class name to the windows of CreateHostWindow.
// False also when the table is full.
bool RegisterClassEntry(const WindowClassInfo& info) {
  if (info.name == nullptr || info.name[0] == '\0' || info.procedure == nullptr) return false;
  if (FindClass(info.name, info.instance) != nullptr) return false;  // already registered
  for (ClassRecord& c : S().classes) {
    if (!c.used) {
      c.used = true;
      CopyName(c.name, info.name);
      c.instance = info.instance;
      c.procedure = info.procedure;
      return true;
    }
  }
  return false;
}

// Refused while a window of the class exists, so windows must be destroyed first.
bool UnregisterClassEntry(const char* name, HINSTANCE instance) {
  ClassRecord* c = FindClass(name, instance);
  if (c == nullptr) return false;
  for (const WindowRecord& w : S().windows) {
    if (w.used && w.instance == instance && SameName(w.className, name)) return false;  // still in use
  }
  c->used = false;
  return true;
}

// The window keeps its own copy of the class's procedure and starts hidden at (0, 0).
HWND CreateWindowEntry(const WindowCreateInfo& info) {
  const ClassRecord* c = FindClass(info.className, info.instance);
  if (c == nullptr) return nullptr;
  return NewWindow(c->name, info.title, info.instance, c->procedure, info.style, info.width, info.height, 0, 0);
}

// The procedure is not told. Messages still queued for the window stay there, and dispatching them
// later returns 0 because the handle no longer matches.
bool DestroyWindowEntry(HWND window) {
  WindowRecord* w = LookUpWindow(window);
  if (w == nullptr) return false;
  w->used = false;
  w->picture.clear();
  w->picture.shrink_to_fit();
  return true;
}

bool SetClientSizeEntry(HWND window, uint32_t width, uint32_t height) {
  WindowRecord* w = LookUpWindow(window);
  return w != nullptr && Resize(*w, width, height);
}

bool ShowWindowEntry(HWND window, bool shown) {
  WindowRecord* w = LookUpWindow(window);
  if (w == nullptr) return false;
  const bool was = w->shown;
  w->shown = shown;
  return was;  // as ShowWindow: whether it was visible before
}

// Sends no paint message; it just answers whether the window exists.
bool UpdateWindowEntry(HWND window) { return LookUpWindow(window) != nullptr; }

// Right and bottom lie one past the last pixel: x = 10 with a width of 640 gives right = 650.
bool GetWindowRectEntry(HWND window, WindowRectangle* rect) {
  const WindowRecord* w = LookUpWindow(window);
  if (w == nullptr || rect == nullptr) return false;
  rect->left = w->x;
  rect->top = w->y;
  rect->right = w->x + static_cast<int32_t>(w->width);
  rect->bottom = w->y + static_cast<int32_t>(w->height);
  return true;
}

// Tells whether a message waits and leaves it in the queue.
bool PeekMessageEntry() { return S().count > 0; }

// Returns 1 for a message, 0 for a quit message, which is filled in and removed like the others,
// and -1 on failure. A loop that runs while the result is above 0 ends in both of the last cases.
int GetMessageEntry(WindowMessage* message) {
  State& s = S();
  // Nothing else can ever post here: waiting would never end, so an empty
  // queue is a failed retrieval.
  if (s.count == 0 || message == nullptr) return -1;
  *message = s.queue[s.head];
  s.head = (s.head + 1) % HeadlessWindows::kQueueCapacity;
  --s.count;
  return message->message == kWmQuit ? 0 : 1;
}

// Nothing else can post here either: a message waits already, or none comes
// before the time is up, which is then slept through.
bool WaitMessageEntry(uint32_t milliseconds) {
  if (S().count > 0) return true;
  SleepMilliseconds(milliseconds);
  return S().count > 0;
}

// Space, digits and letters yield a character; other keys, such as Escape or the arrows, do not.
// Letters come out in lower case, since Shift is not tracked: key 0x41 gives 0x61. The character
// goes to the end of the queue, behind messages that already wait.
void TranslateMessageEntry(const WindowMessage& message) {
  if (message.message != kWmKeyDown && message.message != kWmSysKeyDown) return;
  const uintptr_t key = message.wParam;
  const bool printable = key == 0x20 || (key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z');
  if (printable) {
    HeadlessWindows::Post(message.window, message.message == kWmKeyDown ? kWmChar : kWmSysChar,
                          (key >= 'A' && key <= 'Z') ? key - 'A' + 'a' : key, message.lParam);
  }
}

// Bypasses the queue and returns the procedure's answer, or 0 for a window that does not exist.
// The record is not used after the call, so the procedure may destroy its own window.
intptr_t SendMessageEntry(HWND window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  const WindowRecord* w = LookUpWindow(window);
  if (w == nullptr || w->procedure == nullptr) return 0;
  return w->procedure(window, message, wParam, lParam);
}

intptr_t DispatchMessageEntry(const WindowMessage& message) {
  return SendMessageEntry(message.window, message.message, message.wParam, message.lParam);
}

void HideCursorEntry() { S().cursorHidden = true; }

// No loader of its own: the preview makes its bitmaps from the pixels.
BitmapHandle LoadBitmapEntry(HINSTANCE, uint32_t) { return nullptr; }

// Turns palette indices into colours at once, so the caller's pixels and palette are not needed
// afterwards. The indices must cover height rows of stride bytes.
BitmapHandle CreateBitmapEntry(uint32_t width, uint32_t height, const uint8_t* indices, uint32_t stride,
                               const uint8_t palette[256][4]) {
  if (width == 0 || height == 0 || indices == nullptr || palette == nullptr || stride < width) return nullptr;
  if (static_cast<uint64_t>(width) * height > (16u << 20)) return nullptr;
  State& s = S();
  for (std::size_t slot = 0; slot < HeadlessWindows::kMaxBitmaps; ++slot) {
    BitmapRecord& b = s.bitmaps[slot];
    if (b.used) continue;
    try {
      b.pixels.assign(static_cast<std::size_t>(width) * height, 0);
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
    for (uint32_t y = 0; y < height; ++y) {
      // For a height of 3, row 0 of the picture comes from stored row 2.
      const uint8_t* row = indices + static_cast<std::size_t>(height - 1 - y) * stride;  // stored bottom-up
      for (uint32_t x = 0; x < width; ++x) {
        // A palette entry holds blue, green, red: 10 20 30 in hexadecimal becomes 0x00302010.
        const uint8_t* c = palette[row[x]];
        b.pixels[static_cast<std::size_t>(y) * width + x] = static_cast<uint32_t>(c[2]) << 16 |
                                                            static_cast<uint32_t>(c[1]) << 8 | c[0];
      }
    }
    b.used = true;
    b.generation = static_cast<uint8_t>(b.generation + 1);
    b.width = width;
    b.height = height;
    return reinterpret_cast<BitmapHandle>(kBitmapTag | slot << 8 | b.generation);
  }
  return nullptr;
}

void DeleteBitmapEntry(BitmapHandle bitmap) {
  if (BitmapRecord* b = LookUpBitmap(bitmap)) {
    b->used = false;
    b->pixels.clear();
    b->pixels.shrink_to_fit();
  }
}

// Draws into the window's picture, whether the window is shown or not. A missing window, context
// or bitmap is a failure; a drawing that is clipped away completely still succeeds and is counted.
bool StretchBitmapEntry(HWND window, BitmapHandle bitmap, int32_t srcX, int32_t srcY, int32_t srcWidth,
                        int32_t srcHeight, int32_t dstX, int32_t dstY, int32_t dstWidth, int32_t dstHeight) {
  State& s = S();
  WindowRecord* w = LookUpWindow(window);
  if (w == nullptr || !s.contexts) return false;
  const BitmapRecord* b = LookUpBitmap(bitmap);
  if (b == nullptr) return false;
  // Returns before the count, so StretchCount leaves such calls out. It also keeps the divisions
  // below from dividing by zero.
  if (srcWidth <= 0 || srcHeight <= 0 || dstWidth <= 0 || dstHeight <= 0) return true;  // nothing to draw
  // Nearest neighbour: each destination pixel takes the source pixel under
  // its centre. What falls outside the window is clipped, and destination
  // pixels whose source lies outside the bitmap are left as they were.
  for (int64_t dy = 0; dy < dstHeight; ++dy) {
    const int64_t ty = dstY + dy;
    if (ty < 0 || ty >= static_cast<int64_t>(w->height)) continue;
    // Doubling both terms expresses the half-pixel centre in whole numbers. Two source rows
    // stretched to four give 2/8, 6/8, 10/8 and 14/8, that is rows 0, 0, 1, 1; a hundred shrunk to
    // fifty start with rows 1 and 3.
    const int64_t sy = srcY + (2 * dy + 1) * srcHeight / (2 * static_cast<int64_t>(dstHeight));
    if (sy < 0 || sy >= static_cast<int64_t>(b->height)) continue;
    for (int64_t dx = 0; dx < dstWidth; ++dx) {
      const int64_t tx = dstX + dx;
      if (tx < 0 || tx >= static_cast<int64_t>(w->width)) continue;
      const int64_t sx = srcX + (2 * dx + 1) * srcWidth / (2 * static_cast<int64_t>(dstWidth));
      if (sx < 0 || sx >= static_cast<int64_t>(b->width)) continue;
      w->picture[static_cast<std::size_t>(ty * w->width + tx)] =
          b->pixels[static_cast<std::size_t>(sy * b->width + sx)];
    }
  }
  ++s.stretches;
  return true;
}

}  // namespace

// The entries are matched by position and must follow the order of WindowBackend's members. Some
// share a signature, such as DestroyWindowEntry and UpdateWindowEntry, so the compiler would
// accept them swapped.
const WindowBackend kHeadlessWindowBackend = {
    "headless",         RegisterClassEntry,    UnregisterClassEntry, CreateWindowEntry,  DestroyWindowEntry,
    SetClientSizeEntry, ShowWindowEntry,       UpdateWindowEntry,    GetWindowRectEntry, PeekMessageEntry,
    GetMessageEntry,    TranslateMessageEntry, DispatchMessageEntry, SendMessageEntry,   DefaultProcedure,
    HideCursorEntry,    LoadBitmapEntry,       CreateBitmapEntry,    DeleteBitmapEntry,  StretchBitmapEntry,
    WaitMessageEntry,
};

// Drops classes without asking whether windows use them. The generations are left alone, so that a
// handle from before the reset does not match the next window or bitmap in its slot.
void HeadlessWindows::Reset() {
  State& s = S();
  for (ClassRecord& c : s.classes) c.used = false;
  for (WindowRecord& w : s.windows) {
    w.used = false;
    w.picture.clear();
    w.picture.shrink_to_fit();
  }
  for (BitmapRecord& b : s.bitmaps) {
    b.used = false;
    b.pixels.clear();
    b.pixels.shrink_to_fit();
  }
  s.head = 0;
  s.count = 0;
  s.cursorHidden = false;
  s.contexts = true;
  s.stretches = 0;
}

// Needs no registered class, and its procedure answers 0 to every message.
HWND HeadlessWindows::CreateHostWindow(uint32_t width, uint32_t height, int32_t x, int32_t y) {
  return NewWindow("", "host", nullptr, DefaultProcedure, 0, width, height, x, y);
}

// The new message goes behind the last one: with head 2 and count 3 to index 5, taken modulo the
// capacity. False when the queue is full. The window is not checked here.
bool HeadlessWindows::Post(HWND window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  State& s = S();
  if (s.count == kQueueCapacity) return false;
  s.queue[(s.head + s.count) % kQueueCapacity] = WindowMessage{window, message, wParam, lParam};
  ++s.count;
  return true;
}

// The lParam of 1 is a repeat count of one.
bool HeadlessWindows::PostKeyDown(HWND window, uint32_t virtualKey) { return Post(window, kWmKeyDown, virtualKey, 1); }
bool HeadlessWindows::PostSysKeyDown(HWND window, uint32_t virtualKey) {
  return Post(window, kWmSysKeyDown, virtualKey, intptr_t{1} | intptr_t{1} << 29);  // bit 29: Alt held
}
bool HeadlessWindows::PostClose(HWND window) { return Post(window, kWmClose, 0, 0); }
bool HeadlessWindows::PostActivateApp(HWND window, bool active) {
  return Post(window, kWmActivateApp, active ? 1 : 0, 0);
}
// Takes its turn in the queue, so messages posted earlier are still delivered first.
bool HeadlessWindows::PostQuit() { return Post(nullptr, kWmQuit, 0, 0); }
std::size_t HeadlessWindows::QueuedCount() { return S().count; }

// Goes by slot, not by age, and ignores the instance: with several matches the lowest slot wins.
HWND HeadlessWindows::FindWindowOfClass(const char* className) {
  if (className == nullptr) return nullptr;
  for (std::size_t slot = 0; slot < kMaxWindows; ++slot) {
    const WindowRecord& w = S().windows[slot];
    if (w.used && SameName(w.className, className)) return WindowHandle(slot);
  }
  return nullptr;
}

// Host windows and hidden windows count too.
std::size_t HeadlessWindows::WindowCount() {
  std::size_t n = 0;
  for (const WindowRecord& w : S().windows) n += w.used ? 1 : 0;
  return n;
}
std::size_t HeadlessWindows::ClassCount() {
  std::size_t n = 0;
  for (const ClassRecord& c : S().classes) n += c.used ? 1 : 0;
  return n;
}
std::size_t HeadlessWindows::BitmapCount() {
  std::size_t n = 0;
  for (const BitmapRecord& b : S().bitmaps) n += b.used ? 1 : 0;
  return n;
}

bool HeadlessWindows::Exists(HWND window) { return LookUpWindow(window) != nullptr; }
bool HeadlessWindows::IsShown(HWND window) {
  const WindowRecord* w = LookUpWindow(window);
  return w != nullptr && w->shown;
}
// On false the two outputs are left as they were.
bool HeadlessWindows::GetClientSize(HWND window, uint32_t* width, uint32_t* height) {
  const WindowRecord* w = LookUpWindow(window);
  if (w == nullptr) return false;
  *width = w->width;
  *height = w->height;
  return true;
}
bool HeadlessWindows::CursorHidden() { return S().cursorHidden; }

// Gives 0 for a missing window or a point outside, which cannot be told from a black pixel.
uint32_t HeadlessWindows::Pixel(HWND window, uint32_t x, uint32_t y) {
  const WindowRecord* w = LookUpWindow(window);
  if (w == nullptr || x >= w->width || y >= w->height) return 0;
  return w->picture[static_cast<std::size_t>(y) * w->width + x];
}

// Gives a known background, so that a test can see which pixels a later stretch touched. The next
// size change blanks it again.
bool HeadlessWindows::Fill(HWND window, uint32_t rgb) {
  WindowRecord* w = LookUpWindow(window);
  if (w == nullptr) return false;
  for (uint32_t& p : w->picture) p = rgb;
  return true;
}

void HeadlessWindows::SetContextsAvailable(bool available) { S().contexts = available; }
uint32_t HeadlessWindows::StretchCount() { return S().stretches; }
const WindowBackend& HeadlessWindows::Backend() { return kHeadlessWindowBackend; }

}  // namespace os::headless
