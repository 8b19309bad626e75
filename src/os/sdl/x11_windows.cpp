// Windows of other programs on an X display (x11_windows.h): Xlib through
// SDL's own connection, or one of our own for a question asked before SDL
// holds the window.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <cstdio>

#include "os/sdl/x11_windows.h"

namespace os::sdl::x11 {
namespace {

constexpr std::size_t kMaxWatched = 16;

struct Watched {
  bool used;
  unsigned long id;
  bool gone;
};
Watched gWatched[kMaxWatched];
std::size_t gWatching = 0;
XErrorHandler gPrevious = nullptr;  // while ours is installed
bool gTrapping = false;             // a question of ours is under way
bool gTrapped = false;              // and met an error
// Windows once watched, remembered after they are let go: SDL may still ask
// about them after their owner took them down (the wake-up it sends to its
// last window through a connection of its own, whose error comes back only
// when SDL closes that connection, after it has put back the handler it
// found at its start), and those errors must not end the process then
// either.
constexpr std::size_t kMaxRemembered = 16;
unsigned long gWentAway[kMaxRemembered];
std::size_t gWentAwayCount = 0;

Watched* Find(unsigned long id) {
  for (Watched& w : gWatched) {
    if (w.used && w.id == id) return &w;
  }
  return nullptr;
}

bool WentAway(unsigned long id) {
  for (std::size_t i = 0; i < gWentAwayCount && i < kMaxRemembered; ++i) {
    if (gWentAway[i] == id) return true;
  }
  return false;
}

bool AnyGone() {
  for (const Watched& w : gWatched) {
    if (w.used && w.gone) return true;
  }
  return false;
}

// An error about a watched window marks it gone; once one is gone, a bad
// window or drawable of any id is passed over too (SDL goes on from its
// failed questions about the window with what they left unset: the parent
// of a window that no longer is, say); one met by a question of ours
// answers it; any other goes where it went before (SDL's handler, and
// after it Xlib's, which ends the process). A bad graphics context is passed
// over too once a watched window is gone or went away: SDL's window surface
// (its software renderer's) makes its context for the window, which fails
// when the window is no longer there, and frees it later all the same.
int OnError(Display* display, XErrorEvent* error) {
  if (Watched* w = Find(error->resourceid)) {
    w->gone = true;
    return 0;
  }
  if ((error->error_code == BadWindow || error->error_code == BadDrawable) && WentAway(error->resourceid)) return 0;
  if ((error->error_code == BadWindow || error->error_code == BadDrawable) && AnyGone()) return 0;
  if (error->error_code == BadGC && (AnyGone() || gWentAwayCount > 0)) return 0;
  if (gTrapping) {
    gTrapped = true;
    return 0;
  }
  return gPrevious != nullptr ? gPrevious(display, error) : 0;
}

// Ours is in force while a window is watched or a question is under way;
// once it stands below SDL's (StandBelowSdl), for the rest of the process.
bool gBelowSdl = false;

void Install() {
  if (gWatching == 0 && !gTrapping && !gBelowSdl) gPrevious = XSetErrorHandler(OnError);
}

void Uninstall() {
  if (gWatching == 0 && !gTrapping && !gBelowSdl) XSetErrorHandler(gPrevious);
}

void Say(char* why, std::size_t whySize, const char* text, unsigned long id) {
  if (why != nullptr && whySize > 0) std::snprintf(why, whySize, text, id);
}

bool Connection(SDL_Window* window, Display** display, Window* xwindow) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (window == nullptr || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  *display = info.info.x11.display;
  *xwindow = info.info.x11.window;
  return true;
}

}  // namespace

bool Ask(uintptr_t id, WindowFacts* facts, char* why, std::size_t whySize) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    Say(why, whySize, "there is no X display to draw on (DISPLAY names none that answers)", 0);
    return false;
  }
  const Window window = id != 0 ? static_cast<Window>(id) : DefaultRootWindow(display);
  Install();
  gTrapping = true;
  gTrapped = false;
  XWindowAttributes attributes;
  const Status asked = XGetWindowAttributes(display, window, &attributes);
  XSync(display, False);
  gTrapping = false;
  Uninstall();
  const bool found = asked != 0 && !gTrapped;
  XCloseDisplay(display);
  if (!found) {
    Say(why, whySize, "there is no window 0x%lx on the X display", static_cast<unsigned long>(window));
    return false;
  }
  *facts = WindowFacts{static_cast<uintptr_t>(window), static_cast<uint32_t>(attributes.width),
                       static_cast<uint32_t>(attributes.height), attributes.map_state != IsUnmapped};
  return true;
}

bool Watch(uintptr_t id) {
  if (Find(static_cast<unsigned long>(id)) != nullptr) return false;  // one holder per window
  for (Watched& w : gWatched) {
    if (!w.used) {
      Install();
      w = Watched{true, static_cast<unsigned long>(id), false};
      ++gWatching;
      return true;
    }
  }
  return false;
}

void Forget(uintptr_t id) {
  Watched* w = Find(static_cast<unsigned long>(id));
  if (w == nullptr) return;
  if (!WentAway(w->id)) gWentAway[gWentAwayCount++ % kMaxRemembered] = w->id;
  w->used = false;
  --gWatching;
  Uninstall();
}

bool Gone(uintptr_t id) {
  const Watched* w = Find(static_cast<unsigned long>(id));
  return w != nullptr && w->gone;
}

bool FollowStructure(SDL_Window* window) {
  Display* display = nullptr;
  Window xwindow = 0;
  if (!Connection(window, &display, &xwindow)) return false;
  XWindowAttributes attributes;
  if (XGetWindowAttributes(display, xwindow, &attributes) == 0) return false;
  // What SDL's connection already takes from it stays (the root window's
  // property changes, say).
  XSelectInput(display, xwindow, attributes.your_event_mask | StructureNotifyMask);
  XFlush(display);
  return true;
}

void Clear(SDL_Window* window, uintptr_t id) {
  Display* display = nullptr;
  Window xwindow = 0;
  if (Gone(id) || !Connection(window, &display, &xwindow)) return;
  XClearWindow(display, xwindow);
  XSync(display, False);
}

bool CurrentSize(SDL_Window* window, uintptr_t id, uint32_t* width, uint32_t* height) {
  Display* display = nullptr;
  Window xwindow = 0;
  if (Gone(id) || !Connection(window, &display, &xwindow)) return false;
  XWindowAttributes attributes;
  // A round trip: an error about the window has come by the time it returns.
  const Status asked = XGetWindowAttributes(display, xwindow, &attributes);
  if (asked == 0 || Gone(id)) {
    if (Watched* w = Find(static_cast<unsigned long>(id))) w->gone = true;
    return false;
  }
  *width = static_cast<uint32_t>(attributes.width);
  *height = static_cast<uint32_t>(attributes.height);
  return true;
}

void StandBelowSdl() {
  if (gBelowSdl) return;
  if (gWatching == 0 && !gTrapping) gPrevious = XSetErrorHandler(OnError);
  gBelowSdl = true;
}

}  // namespace os::sdl::x11
