// The Windows screen backend, "directdraw": the display on DirectDraw's
// first interface (display_win32.cpp) and the windows on user32 and GDI
// (window_win32.cpp), as one record.
#pragma once

#include <cstddef>

#include "os/display.h"
#include "os/window.h"

namespace os::win32 {

// Constant records, so that a choice made during static construction is safe.
extern const DisplayBackend kWin32DisplayBackend;
extern const WindowBackend kWin32WindowBackend;
extern const ScreenBackend kWin32Screen;

// The value of Wine's variable WINE_D3D_CONFIG that asks its Direct3D to
// draw on the calling thread: `current` (the value now, null when unset)
// with the entry "csmt=0" added after a ','. False, and `out` left empty
// when there is room for that, when `current` already has a csmt entry (the
// user's choice stands) or the result does not fit in `size` bytes.
bool Direct3DConfigDrawingOnTheCallingThread(const char* current, char* out, std::size_t size);

}  // namespace os::win32
