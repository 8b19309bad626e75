// Dispatch to the dialogs backend in force: one set by the program, else
// the one $HV_DIALOGS names, else the platform's default.
#include "os/dialogs.h"

#include <cstring>

#include "os/environment.h"
#include "os/headless/headless_dialogs.h"

namespace os {
namespace {

const DialogsBackend* gDialogs = nullptr;

const DialogsBackend& Current() {
  if (gDialogs != nullptr) return *gDialogs;
  char name[32];
  if (GetEnvironment("HV_DIALOGS", name, sizeof name)) {
    if (const DialogsBackend* chosen = FindDialogsBackend(name)) return *chosen;
  }
  return PlatformDialogs();
}

}  // namespace

int ShowMessageBox(HWND owner, const char* text, const char* caption, uint32_t style) {
  return Current().messageBox(owner, text != nullptr ? text : "", caption, style);
}

const DialogsBackend* FindDialogsBackend(const char* name) {
  if (name == nullptr) return nullptr;
  if (std::strcmp(name, PlatformDialogs().name) == 0) return &PlatformDialogs();
  if (std::strcmp(name, "headless") == 0) return &headless::HeadlessDialogs::Backend();
  return nullptr;
}

const DialogsBackend* SetDialogsBackend(const DialogsBackend* backend) {
  const DialogsBackend* previous = gDialogs;
  gDialogs = backend;
  return previous;
}

}  // namespace os
