// The platform's dialogs on POSIX: the desktop's (GTK, from its library
// beside this module) when there is a display GTK can open, else the
// console's.
#include "os/posix/dialogs_posix.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "os/libraries.h"

#if defined(HV_HAVE_GTK)
#include "os/gtk/dialogs_gtk.h"
#endif

namespace os {
namespace {

#if defined(HV_HAVE_GTK)
bool Named(const char* variable) {
  const char* value = std::getenv(variable);
  return value != nullptr && *value != '\0';
}

// The GTK backend, or null. Without a display its library is never loaded;
// once loaded it stays (GTK cannot be unloaded from a process).
const DialogsBackend* Desktop() {
  static const DialogsBackend* const backend = []() -> const DialogsBackend* {
    if (!Named("DISPLAY") && !Named("WAYLAND_DISPLAY")) return nullptr;
    char self[1024];
    if (ModuleFilePath(ThisModule(), self, sizeof self) == 0) return nullptr;
    std::string path = self;
    path = path.substr(0, path.find_last_of('/') + 1) + HV_GTK_DIALOGS_LIBRARY;
    const LibraryHandle library = LoadLibraryByPath(path.c_str());
    if (library == nullptr) return nullptr;
    using Entry = const DialogsBackend* (*)();
    const auto entry = reinterpret_cast<Entry>(FindSymbol(library, HV_GTK_DIALOGS_SYMBOL));
    return entry != nullptr ? entry() : nullptr;
  }();
  return backend;
}
#else
const DialogsBackend* Desktop() { return nullptr; }
#endif

}  // namespace

const DialogsBackend* FindPosixDialogs(const char* name) {
  if (name == nullptr) return nullptr;
  if (std::strcmp(name, "console") == 0) return &ConsoleDialogs();
  if (std::strcmp(name, "gtk") == 0) return Desktop();
  return nullptr;
}

const DialogsBackend& PlatformDialogs() {
  const DialogsBackend* desktop = Desktop();
  return desktop != nullptr ? *desktop : ConsoleDialogs();
}

}  // namespace os
