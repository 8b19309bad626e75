// Message boxes in the browser: the page shows the text in a dialog of its
// own (Module.hvMessageBox(text, caption), which must not block); without
// one (node) the text goes to standard error. Either way it is answered
// with OK at once: the page's thread cannot wait for the user.
#include <emscripten.h>
#include <stdio.h>
#include <string.h>

#include "os/dialogs.h"
#include "os/posix/dialogs_posix.h"

EM_JS(int, hv_web_message_box, (const char* text, const char* caption), {
  var show = Module['hvMessageBox'];
  if (typeof show !== 'function') return 0;
  show(UTF8ToString(text), UTF8ToString(caption));
  return 1;
});

namespace os {
namespace {

int WebMessageBox(HWND, const char* text, const char* caption, uint32_t) {
  const char* title = caption != nullptr ? caption : "Error";
  if (hv_web_message_box(text != nullptr ? text : "", title) == 0) {
    fprintf(stderr, "%s: %s\n", title, text != nullptr ? text : "");
    fflush(stderr);
  }
  return kMessageBoxAnswerOk;
}

// Message boxes only: the page has no modal dialogs (the rest stays null).
const DialogsBackend kWebDialogs = {.name = "web", .messageBox = WebMessageBox};

}  // namespace

const DialogsBackend& PlatformDialogs() { return kWebDialogs; }

// The choice by name, which a POSIX build makes among its own backends.
const DialogsBackend* FindPosixDialogs(const char* name) {
  return strcmp(name, kWebDialogs.name) == 0 ? &kWebDialogs : nullptr;
}

}  // namespace os
