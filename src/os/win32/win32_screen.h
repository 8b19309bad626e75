// The Windows screen backend, "directdraw": the display on DirectDraw's
// first interface (display_win32.cpp) and the windows on user32 and GDI
// (window_win32.cpp), as one record.
#pragma once

#include "os/display.h"
#include "os/window.h"

namespace os::win32 {

// Constant records, so that a choice made during static construction is safe.
extern const DisplayBackend kWin32DisplayBackend;
extern const WindowBackend kWin32WindowBackend;
extern const ScreenBackend kWin32Screen;

}  // namespace os::win32
