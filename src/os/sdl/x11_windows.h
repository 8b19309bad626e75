// Windows of other programs on an X display, for SDL's window backend: what
// the X server says of them, asked so that a window that has gone away is an
// answer and not the end of the process (Xlib's default answer to an error
// is to exit), and the structure events that make SDL follow their size.
// On the host's thread only, as everything of the screen.
#pragma once

#include <cstddef>
#include <cstdint>

struct SDL_Window;

namespace os::sdl::x11 {

struct WindowFacts {
  uintptr_t id;  // the window asked for; the root window's when 0 was asked for
  uint32_t width, height;
  bool mapped;
};

// Puts our handler of X errors in place for the rest of the process, before
// SDL's video starts: SDL keeps the handler it finds and puts it back when
// its video ends, just before it closes its connections, whose last errors
// (about a window that went away meanwhile) then reach ours and not
// Xlib's, which would end the process.
void StandBelowSdl();

// Asks the X server named by DISPLAY, on a connection of its own, about the
// window `id` (0: the root window of the default screen). False, with the
// reason in `why`, when there is no X server or no such window.
bool Ask(uintptr_t id, WindowFacts* facts, char* why, std::size_t whySize);

// From now until Forget, an X error about the window `id` marks it gone
// instead of ending the process (SDL's drawing into a window its owner has
// destroyed meets such errors). False when every place is taken.
bool Watch(uintptr_t id);
void Forget(uintptr_t id);
// True once an X error or a question found the watched window gone.
bool Gone(uintptr_t id);

// Makes SDL's own connection receive the structure events of the window
// behind `window` (its size, its mapping), which SDL selects on the windows
// it makes but not on the ones it was handed: SDL then follows their size
// as it follows its own windows'. False when `window` is not on X.
bool FollowStructure(SDL_Window* window);

// Gives the window behind `window` back to its owner as its own background
// shows it, when it is still there: what SDL drew stays there otherwise
// (on the root window, say), for no one to draw over.
void Clear(SDL_Window* window, uintptr_t id);

// The present size of the window behind `window`, asked on SDL's
// connection; false (and the window marked gone) when it has gone away.
bool CurrentSize(SDL_Window* window, uintptr_t id, uint32_t* width, uint32_t* height);

}  // namespace os::sdl::x11
