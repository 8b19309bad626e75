// The choice of the screen backend, made once per module.
#include "os/display.h"

#include <cstring>

#include "os/environment.h"
#include "os/headless/headless_screen.h"
#include "os/libraries.h"
#include "os/window.h"
#if defined(_WIN32)
#include "os/win32/win32_screen.h"
#endif
#if defined(HV_HAVE_SDL)
#include "os/sdl/sdl_screen.h"
#endif

namespace os {
namespace {

// Best first; the headless backend, which needs nothing, comes last.
// (The platform's own backends go in front of it: DirectDraw and user32 on
// Windows, SDL on Linux where the build found it. The browser's canvas is
// not in the list: the page's host lends it, web/page/page_host.cpp.)
const ScreenBackend* const kScreens[] = {
#if defined(_WIN32)
    &win32::kWin32Screen,
#endif
#if defined(HV_HAVE_SDL)
    &sdl::kSdlScreen,
#endif
    &headless::kHeadlessScreen,
};
constexpr std::size_t kScreenCount = sizeof kScreens / sizeof kScreens[0];

const ScreenBackend* gSelected = nullptr;  // SelectScreen in this module

bool SameName(const char* a, const char* b) {
  for (;; ++a, ++b) {
    char x = *a, y = *b;
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
    if (x == '\0') return true;
  }
}

const ScreenBackend* Named(const char* name) {
  for (const ScreenBackend* s : kScreens) {
    if (SameName(s->name, name)) return s;
  }
  return nullptr;
}

#if defined(HV_HAVE_SDL)
// A desktop to show SDL's windows on: an X display or a Wayland compositor.
bool DesktopPresent() {
  char name[256];
  return (GetEnvironment("DISPLAY", name, sizeof name) && name[0] != '\0') ||
         (GetEnvironment("WAYLAND_DISPLAY", name, sizeof name) && name[0] != '\0');
}
#endif

// Whether what the backend needs is there; only SDL needs a desktop.
bool Usable(const ScreenBackend* screen) {
#if defined(HV_HAVE_SDL)
  if (screen == &sdl::kSdlScreen) return DesktopPresent();
#endif
  (void)screen;
  return true;
}

using HostScreenFn = const ScreenBackend* (*)();

// The main program's HVHostScreen, looked up once; never our own.
HostScreenFn HostScreen() {
  static bool resolved = false;
  static HostScreenFn host = nullptr;
  if (!resolved) {
    resolved = true;
    void* symbol = FindMainProgramSymbol("HVHostScreen");
    if (symbol != nullptr && ModuleOf(symbol) != ThisModule()) host = reinterpret_cast<HostScreenFn>(symbol);
  }
  return host;
}

}  // namespace

const ScreenBackend& OwnScreen() {
  if (gSelected != nullptr) return *gSelected;
  static const ScreenBackend* fromEnvironment = [] {
    char name[64];
    const ScreenBackend* chosen = nullptr;
    if (GetEnvironment("HV_DISPLAY", name, sizeof name)) chosen = Named(name);
    for (std::size_t i = 0; chosen == nullptr; ++i) {
      if (Usable(kScreens[i])) chosen = kScreens[i];  // the headless one, last, always is
    }
    return chosen;
  }();
  return *fromEnvironment;
}

const ScreenBackend& CurrentScreen() {
  if (gSelected != nullptr) return *gSelected;
  if (HostScreenFn host = HostScreen()) {
    if (const ScreenBackend* lent = host()) return *lent;
  }
  return OwnScreen();
}

bool SelectScreen(const char* name) {
  const ScreenBackend* chosen = name != nullptr ? Named(name) : nullptr;
  if (chosen == nullptr) return false;
  gSelected = chosen;
  return true;
}

std::size_t ScreenBackendCount() { return kScreenCount; }
const ScreenBackend& ScreenBackendAt(std::size_t index) { return *kScreens[index < kScreenCount ? index : 0]; }

int DesktopColourCount() { return CurrentScreen().display->desktopColourCount(); }
DisplayDevice* CreateDisplayDevice() { return CurrentScreen().display->createDevice(); }
const WindowBackend& Windows() { return *CurrentScreen().window; }

}  // namespace os
