// SDL's video subsystem, shared by the display and the windows of this copy
// of the layer: initialised at the first need, shut down after the last.
#include <SDL.h>

#include "os/environment.h"
#include "os/sdl/sdl_screen.h"
#include "os/sdl/x11_windows.h"

namespace os::sdl {
namespace {
int gUsers = 0;  // on the host's thread only, as everything of the screen
}  // namespace

bool AcquireVideo() {
  if (gUsers == 0) {
    // A screen saver must not keep the desktop's own saver from starting
    // (SDL turns it off by default); the host handles the signals itself;
    // a window that loses the focus is the saver's end, not to be minimised.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    // Without a session bus (a screen-saver daemon's hacks, a test's X
    // server) SDL's D-Bus client would start one of its own that outlives
    // the saver (D-Bus's autolaunch): there is then none to talk to.
    if (!HasEnvironment("DBUS_SESSION_BUS_ADDRESS")) PutEnvironment("DBUS_SESSION_BUS_ADDRESS=disabled:");
    // Xlib gives up at once when the X server's queue of new connections
    // is full, which a burst of short-lived clients fills: try again.
    x11::StandBelowSdl();
    int tries = 0;
    while (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      if (++tries == 20) return false;
      SDL_Delay(10);
    }
  }
  ++gUsers;
  return true;
}

void ReleaseVideo() {
  if (gUsers == 0) return;
  if (--gUsers == 0) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

}  // namespace os::sdl
