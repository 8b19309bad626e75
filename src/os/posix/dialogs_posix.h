// The dialogs backends of a POSIX machine and the choice between them:
// "gtk" (os/gtk/dialogs_gtk.h) where the build has GTK 3 and it opens the
// display, else "console" (standard error, no modal dialogs).
#pragma once

#include "os/dialogs.h"

namespace os {

const DialogsBackend& ConsoleDialogs();
// "console" at once; "gtk" only where it was built in and GTK opens the
// display (which this starts); null for another name.
const DialogsBackend* FindPosixDialogs(const char* name);

}  // namespace os
