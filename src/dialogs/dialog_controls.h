// The control helpers of the two dialogs: each sends one message to a check
// box, up-down control, combo box or trackbar through the dialogs service
// (os/dialogs.h); an argument marked 16-bit goes with its low 16 bits only.
// And PlaceAtActiveWindow, which puts a dialog on the active window.
#pragma once

#include <cstdint>

#include "os/types.h"

// BM_SETCHECK with 1 when flag is non-zero, else 0.
void SetCheck(HWND button, int flag);
// 1 when BM_GETCHECK answers checked (1), else 0.
int IsChecked(HWND button);

// UDM_SETRANGE: upper in the low word, lower in the high word (16-bit each).
void SpinSetRange(HWND updown, int upper, int lower);
// UDM_SETPOS: pos (16-bit) in the low word.
void SpinSetPos(HWND updown, int pos);
// UDM_GETPOS's answer as it comes: the position in the low word.
intptr_t SpinGetPos(HWND updown);

// CB_ADDSTRING: the item's index.
int ComboAddString(HWND combo, const char* text);
// CB_SETITEMDATA / CB_GETITEMDATA with a 16-bit index.
void ComboSetItemData(HWND combo, int index, intptr_t data);
intptr_t ComboGetItemData(HWND combo, int index);
// CB_GETCURSEL: the index, or -1 without a selection.
int ComboGetCurSel(HWND combo);
// CB_SETCURSEL with a 16-bit index.
void ComboSetCurSel(HWND combo, int index);
// CB_GETCOUNT; 0 when the answer is -1.
int ComboGetCount(HWND combo);
// CB_SELECTSTRING from the top (the first item that begins with the text,
// ignoring case); when none does, item 0 is selected.
void ComboSelectString(HWND combo, const char* text);
// The selected item's text into buffer, when there is a selection and the
// text is shorter than size; otherwise the buffer is left empty (when size
// is not 0).
void ComboGetSelectedText(HWND combo, char* buffer, uint16_t size);

// TBM_SETRANGEMIN / TBM_SETRANGEMAX / TBM_SETPOS (redraw, 16-bit value),
// TBM_SETTICFREQ (16-bit), TBM_SETLINESIZE (16-bit), TBM_GETPOS.
void TrackbarSetRangeMin(HWND bar, int min, int redraw);
void TrackbarSetRangeMax(HWND bar, int max, int redraw);
void TrackbarSetTicFreq(HWND bar, int freq);
void TrackbarSetLineSize(HWND bar, int size);
void TrackbarSetPos(HWND bar, int pos, int redraw);
int TrackbarGetPos(HWND bar);

// Moves the window (with repaint) so that its top-left corner lies on the
// top-left corner of the active window's client area in screen coordinates,
// keeping its size; the result of the move. 0, and nothing moved, when no
// window is active.
int PlaceAtActiveWindow(HWND window);
