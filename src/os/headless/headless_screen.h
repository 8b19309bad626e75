// The headless screen backend: the display and the windows that live in
// memory only (headless_display.h, headless_windows.h), as one record.
#pragma once

#include "os/display.h"
#include "os/window.h"

namespace os::headless {

// Constant records, so that a choice made during static construction is safe.
extern const DisplayBackend kHeadlessDisplayBackend;
extern const WindowBackend kHeadlessWindowBackend;
extern const ScreenBackend kHeadlessScreen;

}  // namespace os::headless
