// Windows and messages on SDL: each window of ours is an SDL window, and
// SDL's events become the messages a window procedure takes (keys, a close
// request, the focus lost or gained, the mouse). The preview's bitmaps are
// SDL surfaces drawn into a window's own surface. Classes, windows, bitmaps
// and the queue live in fixed tables; a handle is looked up there, never
// followed.
//
// A window can also be one that another program made (os/window_target.h):
// SDL draws into it (SDL_CreateWindowFrom) but takes no input from it, and
// the window stays its owner's: it is never shown, hidden, resized or made
// full screen here, and destroying our handle lets it go. Its size is the X
// server's, asked for every picture; once it has gone away its handle gets
// a close request, the saver's end.
#include <SDL.h>

#include <cstdio>
#include <cstring>

#include "os/sdl/sdl_screen.h"
#include "os/sdl/x11_windows.h"
#include "os/window_target.h"

namespace os::sdl {
namespace {

constexpr std::size_t kMaxClasses = 8;
constexpr std::size_t kMaxWindows = 16;
constexpr std::size_t kMaxBitmaps = 8;
constexpr std::size_t kQueueCapacity = 256;
constexpr std::size_t kNameSize = 64;
constexpr uintptr_t kWindowTag = 0x53000000u;  // handle = tag | slot << 8 | generation
constexpr uintptr_t kBitmapTag = 0x62000000u;

struct ClassRecord {
  bool used;
  char name[kNameSize];
  HINSTANCE instance;
  WindowProcedure procedure;
};

struct WindowRecord {
  bool used;
  uint8_t generation;
  char className[kNameSize];
  HINSTANCE instance;
  WindowProcedure procedure;
  SDL_Window* window;
  WindowPlace place;    // FullScreen for SDL's own windows that go full screen
  uintptr_t other;      // another program's window behind `window`, or 0
  bool closeRequested;  // that window went away and its close request is queued
};

struct BitmapRecord {
  bool used;
  uint8_t generation;
  SDL_Surface* surface;
};

ClassRecord gClasses[kMaxClasses];
WindowRecord gWindows[kMaxWindows];
// Where the next top-level windows go (PlaceWindows): the place, and for
// another program's window its id.
WindowPlace gPlace = WindowPlace::FullScreen;
uintptr_t gPlaceId = 0;
BitmapRecord gBitmaps[kMaxBitmaps];
WindowMessage gQueue[kQueueCapacity];
std::size_t gHead = 0, gCount = 0;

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

bool SameName(const char* a, const char* b) {
  for (;; ++a, ++b) {
    char x = *a, y = *b;
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
    if (x == '\0') return true;
  }
}

HWND HandleOf(std::size_t slot) { return reinterpret_cast<HWND>(kWindowTag | slot << 8 | gWindows[slot].generation); }

WindowRecord* LookUpWindow(HWND handle) {
  const uintptr_t h = reinterpret_cast<uintptr_t>(handle);
  if ((h & 0xFF000000u) != kWindowTag) return nullptr;
  const std::size_t slot = (h >> 8) & 0xFFFFu;
  if (slot >= kMaxWindows) return nullptr;
  WindowRecord& w = gWindows[slot];
  if (!w.used || w.generation != (h & 0xFFu)) return nullptr;
  return &w;
}

// Our handle of the SDL window with that id; null for none of ours.
HWND HandleOfId(uint32_t id) {
  SDL_Window* window = id != 0 ? SDL_GetWindowFromID(id) : nullptr;
  for (std::size_t slot = 0; slot < kMaxWindows && window != nullptr; ++slot) {
    if (gWindows[slot].used && gWindows[slot].window == window) return HandleOf(slot);
  }
  return nullptr;
}

BitmapRecord* LookUpBitmap(BitmapHandle handle) {
  const uintptr_t h = reinterpret_cast<uintptr_t>(handle);
  if ((h & 0xFF000000u) != kBitmapTag) return nullptr;
  const std::size_t slot = (h >> 8) & 0xFFFFu;
  if (slot >= kMaxBitmaps) return nullptr;
  BitmapRecord& b = gBitmaps[slot];
  if (!b.used || b.generation != (h & 0xFFu)) return nullptr;
  return &b;
}

ClassRecord* FindClass(const char* name, HINSTANCE instance) {
  if (name == nullptr) return nullptr;
  for (ClassRecord& c : gClasses) {
    if (c.used && c.instance == instance && SameName(c.name, name)) return &c;
  }
  return nullptr;
}

bool Post(HWND window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (gCount == kQueueCapacity) return false;
  gQueue[(gHead + gCount) % kQueueCapacity] = WindowMessage{window, message, wParam, lParam};
  ++gCount;
  return true;
}

// The Windows virtual-key code of an SDL key.
uint32_t VirtualKey(SDL_Keycode key) {
  if (key >= SDLK_a && key <= SDLK_z) return static_cast<uint32_t>('A' + (key - SDLK_a));
  if (key >= SDLK_0 && key <= SDLK_9) return static_cast<uint32_t>('0' + (key - SDLK_0));
  if (key >= SDLK_F1 && key <= SDLK_F12) return static_cast<uint32_t>(0x70 + (key - SDLK_F1));
  switch (key) {
    case SDLK_SPACE:
      return 0x20;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return 0x0D;
    case SDLK_ESCAPE:
      return 0x1B;
    case SDLK_BACKSPACE:
      return 0x08;
    case SDLK_TAB:
      return 0x09;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
      return 0x10;
    case SDLK_LCTRL:
    case SDLK_RCTRL:
      return 0x11;
    case SDLK_LALT:
    case SDLK_RALT:
      return 0x12;
    case SDLK_LEFT:
      return 0x25;
    case SDLK_UP:
      return 0x26;
    case SDLK_RIGHT:
      return 0x27;
    case SDLK_DOWN:
      return 0x28;
    default:
      return 0xFF;  // a key without a code of its own
  }
}

// One SDL event as the messages Windows would send for it (none for most).
void Translate(const SDL_Event& e) {
  switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      HWND window = HandleOfId(e.key.windowID);
      const SDL_Keycode key = e.key.keysym.sym;
      // A key with Alt held, and Alt itself, are the system's keys.
      const bool alt = (e.key.keysym.mod & KMOD_ALT) != 0 || key == SDLK_LALT || key == SDLK_RALT;
      const bool down = e.type == SDL_KEYDOWN;
      intptr_t lParam = 1 | static_cast<intptr_t>(e.key.keysym.scancode & 0xFF) << 16;
      if (alt) lParam |= intptr_t{1} << 29;
      if (!down) lParam |= intptr_t{3} << 30;
      const uint32_t message = down ? (alt ? kWmSysKeyDown : kWmKeyDown) : (alt ? kWmSysKeyUp : kWmKeyUp);
      Post(window, message, VirtualKey(key), lParam);
      break;
    }
    case SDL_MOUSEMOTION: {
      HWND window = HandleOfId(e.motion.windowID);
      if (window == nullptr) break;
      constexpr intptr_t kClientArea = 1;  // HTCLIENT
      Post(window, kWmSetCursor, reinterpret_cast<uintptr_t>(window), kClientArea | intptr_t{kWmMouseMove} << 16);
      Post(window, kWmMouseMove, 0, static_cast<intptr_t>((e.motion.y & 0xFFFF) << 16 | (e.motion.x & 0xFFFF)));
      break;
    }
    case SDL_MOUSEBUTTONDOWN:
      if (e.button.button == SDL_BUTTON_LEFT) {
        if (HWND window = HandleOfId(e.button.windowID)) {
          Post(window, kWmLButtonDown, 1, static_cast<intptr_t>((e.button.y & 0xFFFF) << 16 | (e.button.x & 0xFFFF)));
        }
      }
      break;
    case SDL_WINDOWEVENT: {
      HWND window = HandleOfId(e.window.windowID);
      if (window == nullptr) break;
      switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          Post(window, kWmClose, 0, 0);
          break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          Post(window, kWmActivateApp, 0, 0);
          break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          Post(window, kWmActivateApp, 1, 0);
          break;
        case SDL_WINDOWEVENT_ENTER:
          Post(window, kWmSetCursor, reinterpret_cast<uintptr_t>(window), 1);
          break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          Post(window, kWmSize, 0, static_cast<intptr_t>((e.window.data2 & 0xFFFF) << 16 | (e.window.data1 & 0xFFFF)));
          break;
        default:
          break;
      }
      break;
    }
    default:
      break;  // SDL_QUIT follows the close of the last window, which is a message already
  }
}

bool VideoInUse() {
  for (const WindowRecord& w : gWindows) {
    if (w.used) return true;
  }
  return false;
}

// Every event SDL has now, into the queue.
void Drain() {
  SDL_PumpEvents();
  SDL_Event events[16];
  int n;
  while (gCount + size_t{2} * 16 <= kQueueCapacity &&
         (n = SDL_PeepEvents(events, 16, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT)) > 0) {
    for (int i = 0; i < n; ++i) Translate(events[i]);
  }
}

// ---- the backend's entries ----

intptr_t DefaultProcedure(HWND, uint32_t, uintptr_t, intptr_t) { return 0; }

bool RegisterClassEntry(const WindowClassInfo& info) {
  if (info.name == nullptr || info.name[0] == '\0' || info.procedure == nullptr) return false;
  if (FindClass(info.name, info.instance) != nullptr) return false;  // already registered
  for (ClassRecord& c : gClasses) {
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

bool UnregisterClassEntry(const char* name, HINSTANCE instance) {
  ClassRecord* c = FindClass(name, instance);
  if (c == nullptr) return false;
  for (const WindowRecord& w : gWindows) {
    if (w.used && w.instance == instance && SameName(w.className, name)) return false;  // still in use
  }
  c->used = false;
  return true;
}

// `format` takes the window's id and then `detail`.
void Say(char* why, std::size_t whySize, const char* format, unsigned long id, const char* detail = "") {
  if (why != nullptr && whySize > 0) std::snprintf(why, whySize, format, id, detail);
}

// SDL's window for the window `id` of another program (the root window's
// for 0), watched for its end and followed in its size; null, with the
// reason, when SDL cannot draw there. Video is acquired.
SDL_Window* TakeOtherWindow(uintptr_t id, uintptr_t* taken, char* why, std::size_t whySize) {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver == nullptr || std::strcmp(driver, "x11") != 0) {
    if (why != nullptr && whySize > 0) {
      std::snprintf(why, whySize,
                    "another program's window is drawn into on an X display only (SDL's video driver is %s)",
                    driver != nullptr ? driver : "none");
    }
    return nullptr;
  }
  x11::WindowFacts facts;
  if (!x11::Ask(id, &facts, why, whySize)) return nullptr;
  if (!x11::Watch(facts.id)) {
    Say(why, whySize, "the window 0x%lx is drawn into already", facts.id);
    return nullptr;
  }
  // Ready for OpenGL from the start, as for the windows made here; without
  // OpenGL SDL draws into it all the same.
  SDL_SetHint(SDL_HINT_VIDEO_FOREIGN_WINDOW_OPENGL, "1");
  SDL_Window* window = SDL_CreateWindowFrom(reinterpret_cast<const void*>(facts.id));
  SDL_SetHint(SDL_HINT_VIDEO_FOREIGN_WINDOW_OPENGL, "0");
  if (window == nullptr && !x11::Gone(facts.id)) window = SDL_CreateWindowFrom(reinterpret_cast<const void*>(facts.id));
  if (window != nullptr && (x11::Gone(facts.id) || !x11::FollowStructure(window))) {
    SDL_DestroyWindow(window);
    window = nullptr;
  }
  if (window == nullptr) {
    Say(why, whySize, "SDL cannot draw into the window 0x%lx: %s", facts.id,
        x11::Gone(facts.id) ? "it went away" : SDL_GetError());
    x11::Forget(facts.id);
    return nullptr;
  }
  *taken = facts.id;
  return window;
}

std::size_t FreeWindowSlot() {
  std::size_t slot = 0;
  while (slot < kMaxWindows && gWindows[slot].used) ++slot;
  return slot;
}

HWND Record(std::size_t slot, const ClassRecord* c, HINSTANCE instance, SDL_Window* window, WindowPlace place,
            uintptr_t other) {
  WindowRecord& w = gWindows[slot];
  w.used = true;
  w.generation = static_cast<uint8_t>(w.generation + 1);
  CopyName(w.className, c != nullptr ? c->name : "");
  w.instance = instance;
  w.procedure = c != nullptr ? c->procedure : nullptr;
  w.window = window;
  w.place = place;
  w.other = other;
  w.closeRequested = false;
  return HandleOf(slot);
}

HWND CreateWindowEntry(const WindowCreateInfo& info) {
  const ClassRecord* c = FindClass(info.className, info.instance);
  if (c == nullptr) return nullptr;
  const std::size_t slot = FreeWindowSlot();
  if (slot == kMaxWindows || info.width == 0 || info.height == 0 || info.width > 16384 || info.height > 16384)
    return nullptr;
  if (!AcquireVideo()) return nullptr;
  SDL_Window* window = nullptr;
  uintptr_t other = 0;
  if (gPlace == WindowPlace::OtherWindow || gPlace == WindowPlace::RootWindow) {
    char why[256];
    window = TakeOtherWindow(gPlace == WindowPlace::RootWindow ? 0 : gPlaceId, &other, why, sizeof why);
    if (window == nullptr) std::fprintf(stderr, "SDL screen: %s\n", why);
  } else {
    // Made for OpenGL where there is OpenGL: SDL's OpenGL renderer would
    // otherwise make the window anew when a display draws into it. A window
    // of its own can be resized, and the picture follows.
    const char* title = info.title != nullptr ? info.title : "";
    const int width = static_cast<int>(info.width), height = static_cast<int>(info.height);
    const uint32_t own = gPlace == WindowPlace::OwnWindow ? SDL_WINDOW_RESIZABLE : 0;
    window = SDL_CreateWindow(title, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height,
                              SDL_WINDOW_HIDDEN | SDL_WINDOW_OPENGL | own);
    if (window == nullptr) {
      window = SDL_CreateWindow(title, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height,
                                SDL_WINDOW_HIDDEN | own);
    }
  }
  if (window == nullptr) {
    ReleaseVideo();
    return nullptr;
  }
  return Record(slot, c, info.instance, window, gPlace, other);
}

bool DestroyWindowEntry(HWND handle) {
  WindowRecord* w = LookUpWindow(handle);
  if (w == nullptr) return false;
  // Another program's window stays; SDL only lets it go.
  if (w->other != 0) x11::Clear(w->window, w->other);
  SDL_DestroyWindow(w->window);
  if (w->other != 0) x11::Forget(w->other);
  w->used = false;
  w->window = nullptr;
  w->other = 0;
  // Messages still queued for it go nowhere.
  for (std::size_t i = 0; i < gCount; ++i) {
    WindowMessage& m = gQueue[(gHead + i) % kQueueCapacity];
    if (m.window == handle) m.window = nullptr;
  }
  if (!VideoInUse()) SDL_ShowCursor(SDL_ENABLE);  // the cursor comes back with the last window
  ReleaseVideo();
  return true;
}

bool SetClientSizeEntry(HWND handle, uint32_t width, uint32_t height) {
  WindowRecord* w = LookUpWindow(handle);
  if (w == nullptr || width == 0 || height == 0 || width > 16384 || height > 16384) return false;
  if (w->other == 0) SDL_SetWindowSize(w->window, static_cast<int>(width), static_cast<int>(height));
  return true;
}

bool ShowWindowEntry(HWND handle, bool shown) {
  WindowRecord* w = LookUpWindow(handle);
  if (w == nullptr) return false;
  const bool was = (SDL_GetWindowFlags(w->window) & SDL_WINDOW_SHOWN) != 0;
  if (w->other != 0) return was;  // its owner shows it or not
  if (shown) {
    SDL_ShowWindow(w->window);
    SDL_RaiseWindow(w->window);
  } else {
    SDL_HideWindow(w->window);
  }
  return was;  // as ShowWindow: whether it was visible before
}

bool UpdateWindowEntry(HWND handle) { return LookUpWindow(handle) != nullptr; }

bool GetWindowRectEntry(HWND handle, WindowRectangle* rect) {
  WindowRecord* w = LookUpWindow(handle);
  if (w == nullptr || rect == nullptr) return false;
  if (w->other != 0) {
    // Where its owner put it, as the X server has it now.
    uint32_t width = 0, height = 0;
    if (!x11::CurrentSize(w->window, w->other, &width, &height)) return false;
    int x = 0, y = 0;
    SDL_GetWindowPosition(w->window, &x, &y);
    *rect = WindowRectangle{x, y, x + static_cast<int32_t>(width), y + static_cast<int32_t>(height)};
    return true;
  }
  int x = 0, y = 0, width = 0, height = 0;
  SDL_GetWindowPosition(w->window, &x, &y);
  SDL_GetWindowSize(w->window, &width, &height);
  *rect = WindowRectangle{x, y, x + width, y + height};
  return true;
}

// A close request for each window of another program that has gone away,
// once: what a window closed under the saver gets.
void RequestCloseOfGoneWindows() {
  for (std::size_t slot = 0; slot < kMaxWindows; ++slot) {
    WindowRecord& w = gWindows[slot];
    if (w.used && w.other != 0 && !w.closeRequested && x11::Gone(w.other) && w.procedure != nullptr) {
      w.closeRequested = Post(HandleOf(slot), kWmClose, 0, 0);
    }
  }
}

bool PeekMessageEntry() {
  if (gCount == 0 && VideoInUse()) {
    RequestCloseOfGoneWindows();
    Drain();
  }
  return gCount > 0;
}

int GetMessageEntry(WindowMessage* message) {
  if (message == nullptr) return -1;
  while (gCount == 0) {
    if (!VideoInUse()) return -1;  // no window: nothing could ever come
    SDL_Event e;
    if (SDL_WaitEvent(&e) == 0) return -1;
    Translate(e);
  }
  *message = gQueue[gHead];
  gHead = (gHead + 1) % kQueueCapacity;
  --gCount;
  return message->message == kWmQuit ? 0 : 1;
}

// SDL's wait ends at an event of the X connection (or Wayland's); one that
// makes no message (the window exposed, moved, ...) is waited past. Without
// a window there is no video to wait on, and nothing could come.
bool WaitMessageEntry(uint32_t milliseconds) {
  if (PeekMessageEntry()) return true;
  if (!VideoInUse()) {
    SDL_Delay(milliseconds);
    return false;
  }
  const uint32_t start = SDL_GetTicks();
  for (;;) {
    const uint32_t waited = SDL_GetTicks() - start;
    if (waited >= milliseconds) return false;
    SDL_Event e;
    if (SDL_WaitEventTimeout(&e, static_cast<int>(milliseconds - waited)) == 0) return gCount > 0;
    Translate(e);
    if (gCount > 0) return true;
  }
}

// Keys that make characters, as TranslateMessage does for them.
void TranslateMessageEntry(const WindowMessage& message) {
  if (message.message != kWmKeyDown && message.message != kWmSysKeyDown) return;
  const uintptr_t key = message.wParam;
  const bool printable = key == 0x20 || (key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z');
  if (printable) {
    Post(message.window, message.message == kWmKeyDown ? kWmChar : kWmSysChar,
         (key >= 'A' && key <= 'Z') ? key - 'A' + 'a' : key, message.lParam);
  }
}

intptr_t SendMessageEntry(HWND handle, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  const WindowRecord* w = LookUpWindow(handle);
  if (w == nullptr || w->procedure == nullptr) return 0;
  return w->procedure(handle, message, wParam, lParam);
}

intptr_t DispatchMessageEntry(const WindowMessage& message) {
  return SendMessageEntry(message.window, message.message, message.wParam, message.lParam);
}

bool DrawsIntoOtherWindows() {
  for (const WindowRecord& w : gWindows) {
    if (w.used && w.other != 0) return true;
  }
  return false;
}

// (SDL hides it on every window it holds: never on another program's.)
void HideCursorEntry() {
  if (VideoInUse() && !DrawsIntoOtherWindows()) SDL_ShowCursor(SDL_DISABLE);
}

// No loader of its own: the preview makes its bitmaps from the pixels.
BitmapHandle LoadBitmapEntry(HINSTANCE, uint32_t) { return nullptr; }

BitmapHandle CreateBitmapEntry(uint32_t width, uint32_t height, const uint8_t* indices, uint32_t stride,
                               const uint8_t palette[256][4]) {
  if (width == 0 || height == 0 || width > 16384 || height > 16384 || indices == nullptr || palette == nullptr ||
      stride < width)
    return nullptr;
  std::size_t slot = 0;
  while (slot < kMaxBitmaps && gBitmaps[slot].used) ++slot;
  if (slot == kMaxBitmaps) return nullptr;
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, static_cast<int>(width), static_cast<int>(height), 32,
                                                        SDL_PIXELFORMAT_XRGB8888);
  if (surface == nullptr) return nullptr;
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* row = indices + static_cast<std::size_t>(height - 1 - y) * stride;  // stored bottom-up
    uint32_t* out = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(surface->pixels) +
                                                static_cast<std::size_t>(y) * static_cast<std::size_t>(surface->pitch));
    for (uint32_t x = 0; x < width; ++x) {
      const uint8_t* c = palette[row[x]];
      out[x] = static_cast<uint32_t>(c[2]) << 16 | static_cast<uint32_t>(c[1]) << 8 | c[0];
    }
  }
  BitmapRecord& b = gBitmaps[slot];
  b.used = true;
  b.generation = static_cast<uint8_t>(b.generation + 1);
  b.surface = surface;
  return reinterpret_cast<BitmapHandle>(kBitmapTag | slot << 8 | b.generation);
}

void DeleteBitmapEntry(BitmapHandle bitmap) {
  if (BitmapRecord* b = LookUpBitmap(bitmap)) {
    SDL_FreeSurface(b->surface);
    b->surface = nullptr;
    b->used = false;
  }
}

// Nearest neighbour into the window's own surface, which then goes to the
// screen. False when the window has none (it shows a display's renderer).
bool StretchBitmapEntry(HWND handle, BitmapHandle bitmap, int32_t srcX, int32_t srcY, int32_t srcWidth,
                        int32_t srcHeight, int32_t dstX, int32_t dstY, int32_t dstWidth, int32_t dstHeight) {
  WindowRecord* w = LookUpWindow(handle);
  if (w == nullptr) return false;
  BitmapRecord* b = LookUpBitmap(bitmap);
  if (b == nullptr) return false;
  SDL_Surface* target = SDL_GetWindowSurface(w->window);
  if (target == nullptr) return false;
  if (srcWidth <= 0 || srcHeight <= 0 || dstWidth <= 0 || dstHeight <= 0) return true;  // nothing to draw
  SDL_Rect from{srcX, srcY, srcWidth, srcHeight};
  SDL_Rect to{dstX, dstY, dstWidth, dstHeight};
  SDL_BlitScaled(b->surface, &from, target, &to);
  SDL_UpdateWindowSurface(w->window);
  return true;
}

}  // namespace

SDL_Window* WindowOf(HWND handle) {
  const WindowRecord* w = LookUpWindow(handle);
  return w != nullptr ? w->window : nullptr;
}

// What SDL draws into: a window SDL made follows its own size. Another
// program's window is asked for its size on SDL's connection; when SDL has
// not seen the change yet, the structure event that told it is already in
// its queue (it came before the answer) and is taken now, so that SDL's
// drawing agrees.
bool WindowPixelSize(HWND handle, uint32_t* width, uint32_t* height) {
  const WindowRecord* w = LookUpWindow(handle);
  if (w == nullptr) return false;
  if (w->other != 0) {
    if (!x11::CurrentSize(w->window, w->other, width, height)) return false;
    int known = 0, knownHeight = 0;
    SDL_GetWindowSize(w->window, &known, &knownHeight);
    if (static_cast<uint32_t>(known) != *width || static_cast<uint32_t>(knownHeight) != *height) SDL_PumpEvents();
    return true;
  }
  int pixelWidth = 0, pixelHeight = 0;
  SDL_GetWindowSizeInPixels(w->window, &pixelWidth, &pixelHeight);
  *width = pixelWidth > 0 ? static_cast<uint32_t>(pixelWidth) : 0;
  *height = pixelHeight > 0 ? static_cast<uint32_t>(pixelHeight) : 0;
  return true;
}

bool StaysInItsWindow(HWND handle) {
  const WindowRecord* w = LookUpWindow(handle);
  return w != nullptr && w->place != WindowPlace::FullScreen;
}

bool PlaceWindows(WindowPlace place, uintptr_t id, char* why, std::size_t whySize) {
  if (place == WindowPlace::OtherWindow || place == WindowPlace::RootWindow) {
    // The window must be there now, on the display SDL draws on.
    if (!AcquireVideo()) {
      if (why != nullptr && whySize > 0) std::snprintf(why, whySize, "SDL's video cannot start: %s", SDL_GetError());
      return false;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    x11::WindowFacts facts;
    bool found = false;
    if (driver == nullptr || std::strcmp(driver, "x11") != 0) {
      std::snprintf(why, whySize,
                    "another program's window is drawn into on an X display only (SDL's video driver is %s)",
                    driver != nullptr ? driver : "none");
    } else {
      found = x11::Ask(place == WindowPlace::RootWindow ? 0 : id, &facts, why, whySize);
    }
    ReleaseVideo();
    if (!found) return false;
  }
  gPlace = place;
  gPlaceId = place == WindowPlace::OtherWindow ? id : 0;
  return true;
}

HWND AdoptWindow(uintptr_t id, char* why, std::size_t whySize) {
  const std::size_t slot = FreeWindowSlot();
  if (slot == kMaxWindows) {
    Say(why, whySize, "no room for another window (0x%lx)", id);
    return nullptr;
  }
  if (!AcquireVideo()) {
    if (why != nullptr && whySize > 0) std::snprintf(why, whySize, "SDL's video cannot start: %s", SDL_GetError());
    return nullptr;
  }
  uintptr_t other = 0;
  SDL_Window* window = id != 0 ? TakeOtherWindow(id, &other, why, whySize) : nullptr;
  if (id == 0) Say(why, whySize, "0 names no window", 0);
  if (window == nullptr) {
    ReleaseVideo();
    return nullptr;
  }
  return Record(slot, nullptr, nullptr, window, WindowPlace::OtherWindow, other);
}

const WindowBackend kSdlWindowBackend = {
    "sdl",
    RegisterClassEntry,
    UnregisterClassEntry,
    CreateWindowEntry,
    DestroyWindowEntry,
    SetClientSizeEntry,
    ShowWindowEntry,
    UpdateWindowEntry,
    GetWindowRectEntry,
    PeekMessageEntry,
    GetMessageEntry,
    TranslateMessageEntry,
    DispatchMessageEntry,
    SendMessageEntry,
    DefaultProcedure,
    HideCursorEntry,
    LoadBitmapEntry,
    CreateBitmapEntry,
    DeleteBitmapEntry,
    StretchBitmapEntry,
    WaitMessageEntry,
};

}  // namespace os::sdl
