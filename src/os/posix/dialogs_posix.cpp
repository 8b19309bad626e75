// The platform's dialogs on POSIX: the desktop's (GTK) when there is a
// display GTK can open, else the console's.
#include "os/posix/dialogs_posix.h"

#include <cstring>

#if defined(HV_HAVE_GTK)
#include "os/gtk/dialogs_gtk.h"
#endif

namespace os {

const DialogsBackend* FindPosixDialogs(const char* name) {
  if (name == nullptr) return nullptr;
  if (std::strcmp(name, "console") == 0) return &ConsoleDialogs();
#if defined(HV_HAVE_GTK)
  if (std::strcmp(name, "gtk") == 0 && gtk::Usable()) return &gtk::Backend();
#endif
  return nullptr;
}

const DialogsBackend& PlatformDialogs() {
#if defined(HV_HAVE_GTK)
  if (gtk::Usable()) return gtk::Backend();
#endif
  return ConsoleDialogs();
}

}  // namespace os
