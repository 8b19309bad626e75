// Dispatch to the dialogs backend in force: one set by the program, else
// the one $HV_DIALOGS names, else the platform's default. A null window is
// refused here, so that no backend sees one.
#include "os/dialogs.h"

#include <cstring>

#include "os/environment.h"
#include "os/headless/headless_dialogs.h"
#if !defined(_WIN32)
#include "os/posix/dialogs_posix.h"
#endif

namespace os {
namespace {

// Null leaves the choice to Current(). The record is borrowed and must stay alive while it is set.
const DialogsBackend* gDialogs = nullptr;

// Nothing is cached: until a backend is set, each operation reads the environment again. A name
// that FindDialogsBackend() does not know is passed over in silence and the platform's default is
// used.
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
  // Only the text is replaced when null; a null caption reaches the backend as it is, so each
  // backend has to deal with one.
  return Current().messageBox(owner, text != nullptr ? text : "", caption, style);
}

// Tells a caller beforehand whether RunDialogBox() can succeed at all, since that refuses every
// dialog when this is false.
bool ModalDialogsAvailable() { return Current().modalDialogs; }

intptr_t RunDialogBox(HINSTANCE module, uint16_t templateId, HWND owner, DialogProcedure procedure, intptr_t param) {
  // Kept in one reference, so that the backend whose modalDialogs was tested is the one that runs
  // the dialog.
  const DialogsBackend& backend = Current();
  // -1 reports a dialog that was never run. A procedure that ends its dialog with -1 would look
  // the same to the caller, so choose other results.
  if (!backend.modalDialogs || module == nullptr || procedure == nullptr || templateId == 0) return -1;
  return backend.dialogBox(module, templateId, owner, procedure, param);
}

bool EndDialogBox(HWND dialog, intptr_t result) { return dialog != nullptr && Current().endDialog(dialog, result); }

HWND DialogItem(HWND dialog, int id) { return dialog != nullptr ? Current().dialogItem(dialog, id) : nullptr; }

// 0 for a null control, so 0 is a poor choice for a real control's id.
int ControlId(HWND control) { return control != nullptr ? Current().controlId(control) : 0; }

uint32_t ContextHelpId(HWND window) { return window != nullptr ? Current().contextHelpId(window) : 0; }

bool IsLiveWindow(HWND window) { return window != nullptr && Current().isWindow(window); }

// A null window answers 0, which many messages also return as a proper result. Use IsLiveWindow()
// where the difference matters.
intptr_t SendDialogMessage(HWND window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  return window != nullptr ? Current().sendMessage(window, message, wParam, lParam) : 0;
}

bool EnableDialogWindow(HWND window, bool enabled) {
  return window != nullptr && Current().enableWindow(window, enabled);
}

bool ShowDialogWindow(HWND window, bool shown) { return window != nullptr && Current().showWindow(window, shown); }

// Null text clears the window's text instead of failing.
bool SetDialogWindowText(HWND window, const char* text) {
  return window != nullptr && Current().setWindowText(window, text != nullptr ? text : "");
}

bool DialogWindowRect(HWND window, WindowRectangle* rect) {
  return window != nullptr && rect != nullptr && Current().windowRect(window, rect);
}

// Like the other geometry calls here, this needs somewhere to write its answer: a null rect gives
// false before the backend is asked.
bool DialogClientRect(HWND window, WindowRectangle* rect) {
  return window != nullptr && rect != nullptr && Current().clientRect(window, rect);
}

bool DialogClientToScreen(HWND window, DialogPoint* point) {
  return window != nullptr && point != nullptr && Current().clientToScreen(window, point);
}

bool DialogScreenToClient(HWND window, DialogPoint* point) {
  return window != nullptr && point != nullptr && Current().screenToClient(window, point);
}

bool MoveDialogWindow(HWND window, int32_t x, int32_t y, int32_t width, int32_t height, bool repaint) {
  return window != nullptr && Current().moveWindow(window, x, y, width, height, repaint);
}

// Works on a rectangle and a style alone, so there is no window to test; the rectangle is both
// input and output.
bool AdjustDialogWindowRect(WindowRectangle* rect, uint32_t style, bool menu) {
  return rect != nullptr && Current().adjustWindowRect(rect, style, menu);
}

HWND ActiveWindow() { return Current().activeWindow(); }

// 0 means that no timer was started. Otherwise keep the returned id for StopDialogTimer().
uintptr_t StartDialogTimer(HWND window, uintptr_t id, uint32_t milliseconds) {
  return window != nullptr ? Current().setTimer(window, id, milliseconds) : 0;
}

bool StopDialogTimer(HWND window, uintptr_t id) { return window != nullptr && Current().killTimer(window, id); }

int ShowPopupMenu(HWND owner, const PopupMenuItem* items, int count, int32_t x, int32_t y) {
  // An empty menu is not shown and gives 0.
  if (items == nullptr || count <= 0) return 0;
  return Current().trackPopupMenu(owner, items, count, x, y);
}

bool AskHelpViewer(HWND window, const char* helpFile, uint32_t command, uintptr_t data) {
  return helpFile != nullptr && Current().winHelp(window, helpFile, command, data);
}

bool OpenDocument(const char* target) {
  // An empty target is refused as well as a null one, so a backend always gets at least one
  // character to open.
  return target != nullptr && target[0] != '\0' && Current().openDocument(target);
}

HWND CreatePreviewArea(HWND dialog, int32_t x, int32_t y, int32_t width, int32_t height) {
  // An area without any surface is refused, so callers must be ready for null when a layout leaves
  // no room.
  if (dialog == nullptr || width <= 0 || height <= 0) return nullptr;
  return Current().createPreviewArea(dialog, x, y, width, height);
}

bool DrawPreviewArea(HWND area, const uint8_t* pixels, int32_t width, int32_t height, int32_t stride) {
  // A row needs three bytes for each pixel: a width of 100 asks for a stride of at least 300. A
  // larger stride allows padding between rows; a negative one, for rows stored bottom up, is
  // refused.
  if (area == nullptr || pixels == nullptr || width <= 0 || height <= 0 || stride < width * 3) return false;
  return Current().drawPreviewArea(area, pixels, width, height, stride);
}

const DialogsBackend* FindDialogsBackend(const char* name) {
  if (name == nullptr) return nullptr;
  // Tested before the platform's own names, so "headless" is available in every build.
  if (std::strcmp(name, "headless") == 0) return &headless::HeadlessDialogs::Backend();
#if defined(_WIN32)
  // Compares with the record's own name, so the platform's backend can be renamed in one place.
  if (std::strcmp(name, PlatformDialogs().name) == 0) return &PlatformDialogs();
  return nullptr;
#else
  // By name only: asking for "console" never starts the desktop's toolkit.
  return FindPosixDialogs(name);
#endif
}

// Setting null hands the choice back to $HV_DIALOGS and the platform. The previous pointer is
// returned even when null, so it can be passed back unchanged to undo the call.
const DialogsBackend* SetDialogsBackend(const DialogsBackend* backend) {
  const DialogsBackend* previous = gDialogs;
  gDialogs = backend;
  return previous;
}

}  // namespace os
