// The dialogs backend on a Linux desktop: GTK 3 (os/gtk/dialogs_gtk.cpp).
// Chosen as "gtk" by os/dialogs.cpp where it was built and a display opens.
#pragma once

#include "os/dialogs.h"

namespace os::gtk {

// True when GTK could be started on the display that $DISPLAY or
// $WAYLAND_DISPLAY names (decided once per process; without either, GTK is
// never started). The host's locale is left as it is.
bool Usable();
// The backend's record; only to be used once Usable() said yes.
const DialogsBackend& Backend();

// For tests: the dialogs open now, and the GtkWindow of a dialog or the
// GtkWidget of a control (null for a handle that is not one).
int OpenDialogs();
void* DialogWindow(HWND dialog);
void* ControlWidget(HWND control);

}  // namespace os::gtk
