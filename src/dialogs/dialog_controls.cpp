/*
 * Wraps the messages for check boxes, up-downs, combo boxes and trackbars in typed functions, and
 * places a dialog over the active window. The control helpers go through Send and keep no state,
 * so the control itself holds every value. Numbers marked 16-bit pass through Low16 first, which
 * packs or trims them for the message parameters.
 */
#include "dialogs/dialog_controls.h"

#include "os/dialogs.h"

namespace {

// Going through uint16_t first stops sign extension: -1 becomes 65535, not a value with all high
// bits set.
uintptr_t Low16(int value) { return static_cast<uintptr_t>(static_cast<uint16_t>(value)); }

intptr_t Send(HWND window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  return os::SendDialogMessage(window, message, wParam, lParam);
}

}  // namespace

void SetCheck(HWND button, int flag) { Send(button, os::kBmSetCheck, flag != 0 ? 1 : 0, 0); }

// Compares with the checked state alone, so a three-state box in its indeterminate state reads as
// 0.
int IsChecked(HWND button) { return Send(button, os::kBmGetCheck, 0, 0) == os::kChecked ? 1 : 0; }

void SpinSetRange(HWND updown, int upper, int lower) {
  // The shift binds tighter than the |, so upper 100 and lower 1 give 0x00010064.
  Send(updown, os::kUdmSetRange, 0, static_cast<intptr_t>(Low16(upper) | Low16(lower) << 16));
}

void SpinSetPos(HWND updown, int pos) { Send(updown, os::kUdmSetPos, 0, static_cast<intptr_t>(Low16(pos))); }

intptr_t SpinGetPos(HWND updown) { return Send(updown, os::kUdmGetPos, 0, 0); }

int ComboAddString(HWND combo, const char* text) {
  return static_cast<int>(Send(combo, os::kCbAddString, 0, reinterpret_cast<intptr_t>(text)));
}

void ComboSetItemData(HWND combo, int index, intptr_t data) { Send(combo, os::kCbSetItemData, Low16(index), data); }

// An index of -1, ComboGetCurSel's answer without a selection, would reach the control as 65535.
intptr_t ComboGetItemData(HWND combo, int index) { return Send(combo, os::kCbGetItemData, Low16(index), 0); }

int ComboGetCurSel(HWND combo) { return static_cast<int>(Send(combo, os::kCbGetCurSel, 0, 0)); }

void ComboSetCurSel(HWND combo, int index) { Send(combo, os::kCbSetCurSel, Low16(index), 0); }

int ComboGetCount(HWND combo) {
  const intptr_t count = Send(combo, os::kCbGetCount, 0, 0);
  return count == os::kComboError ? 0 : static_cast<int>(count);
}

void ComboSelectString(HWND combo, const char* text) {
  // The wParam of -1 starts the search at the first item. It is not passed through Low16, which
  // would turn it into 65535.
  if (Send(combo, os::kCbSelectString, static_cast<uintptr_t>(-1), reinterpret_cast<intptr_t>(text)) == os::kComboError)
    Send(combo, os::kCbSetCurSel, 0, 0);
}

void ComboGetSelectedText(HWND combo, char* buffer, uint16_t size) {
  // Emptied first, so that every early return below leaves a valid empty string.
  if (size != 0) buffer[0] = '\0';
  const intptr_t selected = Send(combo, os::kCbGetCurSel, 0, 0);
  if (selected == os::kComboError) return;
  const intptr_t length = Send(combo, os::kCbGetLbTextLen, static_cast<uintptr_t>(selected), 0);
  // The length excludes the terminator, so a text as long as size is refused: a buffer of 8 takes
  // at most 7 characters.
  if (length == os::kComboError || length < 0 || length >= static_cast<intptr_t>(size)) return;
  Send(combo, os::kCbGetLbText, static_cast<uintptr_t>(selected), reinterpret_cast<intptr_t>(buffer));
}

void TrackbarSetRangeMin(HWND bar, int min, int redraw) {
  // Trackbar range and position messages carry the redraw flag in wParam and the value in lParam.
  Send(bar, os::kTbmSetRangeMin, static_cast<uintptr_t>(redraw), static_cast<intptr_t>(Low16(min)));
}

void TrackbarSetRangeMax(HWND bar, int max, int redraw) {
  Send(bar, os::kTbmSetRangeMax, static_cast<uintptr_t>(redraw), static_cast<intptr_t>(Low16(max)));
}

void TrackbarSetTicFreq(HWND bar, int freq) { Send(bar, os::kTbmSetTicFreq, Low16(freq), 0); }

void TrackbarSetLineSize(HWND bar, int size) { Send(bar, os::kTbmSetLineSize, 0, static_cast<intptr_t>(Low16(size))); }

void TrackbarSetPos(HWND bar, int pos, int redraw) {
  Send(bar, os::kTbmSetPos, static_cast<uintptr_t>(redraw), static_cast<intptr_t>(Low16(pos)));
}

int TrackbarGetPos(HWND bar) { return static_cast<int>(Send(bar, os::kTbmGetPos, 0, 0)); }

int PlaceAtActiveWindow(HWND window) {
  const HWND active = os::ActiveWindow();
  if (active == nullptr) return 0;
  os::WindowRectangle client{}, outer{};
  os::DialogClientRect(active, &client);
  // The client rectangle is in the active window's own coordinates, so its corner must be
  // converted before it can serve as a screen position.
  os::DialogPoint corner{client.left, client.top};
  os::DialogClientToScreen(active, &corner);
  os::DialogWindowRect(window, &outer);
  // Width and height come from the dialog's outer rectangle, frame included, so the move keeps its
  // size: edges at 100 and 420 give a width of 320.
  return os::MoveDialogWindow(window, corner.x, corner.y, outer.right - outer.left, outer.bottom - outer.top, true) ? 1
                                                                                                                    : 0;
}
