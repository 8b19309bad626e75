// Where a desktop shows the saver: full screen (the default), in a window of
// its own, or in a window that another program made and names by its id
// (the X screen savers' convention: the daemon's window, a settings
// program's preview pane, the root window). The host program chooses before
// the module opens its display; the screen backend in force then makes its
// top-level windows that way. Only SDL's screen on an X display draws into
// other programs' windows; every screen shows full screen.
#pragma once

#include <cstddef>
#include <cstdint>

#include "os/types.h"

namespace os {

enum class WindowPlace {
  FullScreen,   // the saver's window full screen on the desktop's mode
  OwnWindow,    // a window of its own that the user can move and resize
  OtherWindow,  // the window `id` of another program, followed in its size
  RootWindow,   // the desktop's root window
};

// Called by a host before the module opens its display. The window of
// another program must exist now. False, with the reason in `why` (a
// sentence without a final full stop), when the screen in force cannot
// place its windows so: no such window, no X display, a screen without
// windows (headless) or one that only shows full screen.
bool PlaceWindows(WindowPlace place, uintptr_t id, char* why, std::size_t whySize);

// A handle of the screen's windows for the window `id` of another program,
// for what a host draws there itself (the preview: os/window.h's
// getWindowRect and stretchBitmap); destroyWindow lets it go and leaves the
// window to its owner. getWindowRect fails once the window has gone away.
// Null, with the reason in `why`, as PlaceWindows.
HWND AdoptWindow(uintptr_t id, char* why, std::size_t whySize);

}  // namespace os
