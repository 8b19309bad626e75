// Dialogs on Windows: user32's message boxes.
#include <windows.h>

#include "os/dialogs.h"

namespace os {
namespace {

int Win32MessageBox(HWND owner, const char* text, const char* caption, uint32_t style) {
  return MessageBoxA(owner, text, caption, style);
}

const DialogsBackend kWin32Dialogs = {"win32", Win32MessageBox};

}  // namespace

const DialogsBackend& PlatformDialogs() { return kWin32Dialogs; }

}  // namespace os
