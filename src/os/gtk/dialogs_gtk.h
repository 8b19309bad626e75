// The dialogs backend on a Linux desktop: GTK 3 (os/gtk/dialogs_gtk.cpp),
// built as a library of its own (libhv_dialogs_gtk.so) beside the module,
// so that only a process that shows dialogs on a display loads GTK: the
// POSIX dialogs (os/posix/dialogs_posix.cpp) load it by full path when a
// display is named and keep it for the process's life.
#pragma once

#include "os/dialogs.h"
#include "os/types.h"

// The backend's record when GTK opens the display that $DISPLAY or
// $WAYLAND_DISPLAY names (decided once per process; the host's locale is
// left as it is), else null.
extern "C" HV_EXPORT const os::DialogsBackend* HvGtkDialogs();
#define HV_GTK_DIALOGS_SYMBOL "HvGtkDialogs"
#define HV_GTK_DIALOGS_LIBRARY "libhv_dialogs_gtk.so"

namespace os::gtk {

// For tests: the dialogs open now, and the GtkWindow of a dialog or the
// GtkWidget of a control (null for a handle that is not one).
HV_EXPORT int OpenDialogs();
HV_EXPORT void* DialogWindow(HWND dialog);
HV_EXPORT void* ControlWidget(HWND control);

}  // namespace os::gtk
