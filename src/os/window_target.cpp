// Dispatch of the window placement to the screen backend in force.
#include "os/window_target.h"

#include <cstdio>

#include "os/display.h"
#if defined(HV_HAVE_SDL)
#include "os/sdl/sdl_screen.h"
#endif

namespace os {
namespace {

// Always returns false, so PlaceWindows can return its result directly. `why` may be null or have
// no room; a longer sentence is cut to `whySize` and still terminated.
bool Refuse(WindowPlace place, char* why, std::size_t whySize) {
  if (why != nullptr && whySize > 0) {
    std::snprintf(why, whySize, "the %s screen shows the saver full screen only%s", CurrentScreen().name,
                  place == WindowPlace::OtherWindow || place == WindowPlace::RootWindow
                      ? ", never in another program's window"
                      : "");
  }
  return false;
}

}  // namespace

bool PlaceWindows(WindowPlace place, uintptr_t id, char* why, std::size_t whySize) {
#if defined(HV_HAVE_SDL)
  // The backend is recognised by its record's address, not its name. For other screens `id` is
  // ignored and only FullScreen succeeds, leaving `why` unwritten.
  if (&CurrentScreen() == &sdl::kSdlScreen) return sdl::PlaceWindows(place, id, why, whySize);
#endif
  (void)id;
  if (place == WindowPlace::FullScreen) return true;
  return Refuse(place, why, whySize);
}

HWND AdoptWindow(uintptr_t id, char* why, std::size_t whySize) {
#if defined(HV_HAVE_SDL)
  if (&CurrentScreen() == &sdl::kSdlScreen) return sdl::AdoptWindow(id, why, whySize);
#endif
  (void)id;
  // OtherWindow selects the longer reason; the null below reports the refusal.
  Refuse(WindowPlace::OtherWindow, why, whySize);
  return nullptr;
}

}  // namespace os
