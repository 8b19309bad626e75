// The screen-saver host's own windows: the preview's child window inside a
// window that another program names on the command line, the timer that
// paces the preview and the message loop that runs until that window goes
// away, the wait for a message between the full-screen run's passes; and,
// for the programs that test such a host, a plain window to lend it, what
// the screen shows inside a window, and the desktop's mode.
//
// Shaped after user32 and GDI, which the Windows backend translates one to
// one; the messages keep their Windows numbers. Windows only: the pack's
// screen-saver host exists there alone (the module's own windows are the
// screen backend's, os/window.h).
#pragma once

#include <cstdint>

#include "os/types.h"

namespace os::host {

// The messages a host window's procedure acts on (the Windows numbers).
enum HostMessage : uint32_t {
  kHostDestroy = 0x0002,  // the window is being destroyed
  kHostPaint = 0x000F,    // part of the window must be drawn again
  kHostTimer = 0x0113,    // a timer of the window: wParam is its id
};

using HostProcedure = intptr_t (*)(HWND window, uint32_t message, uintptr_t wParam, intptr_t lParam);

// A window handle as a command line carries it (a decimal number), and back.
inline HWND WindowFromNumber(uintptr_t number) { return reinterpret_cast<HWND>(number); }
inline uintptr_t NumberOfWindow(HWND window) { return reinterpret_cast<uintptr_t>(window); }

// True while `window` names an existing window of any program (IsWindow).
bool WindowExists(HWND window);
// The size of a window's client area (GetClientRect).
bool ClientSize(HWND window, uint32_t* width, uint32_t* height);

// A visible child window of `parent` that covers the parent's whole client
// area, with a black background and the arrow cursor. Its class is
// registered for `instance` under `className` on first use; every message
// goes to `procedure`, which hands those it does not handle to
// DefaultProcedure. Null on failure.
HWND CreateChildWindow(HWND parent, HINSTANCE instance, const char* className, HostProcedure procedure);
// A visible top-level window with a caption whose client area is width x
// height with its top-left at (x, y) on the screen; messages go to the
// system's default handling. For test programs that lend a window.
HWND CreatePlainWindow(HINSTANCE instance, const char* title, int32_t x, int32_t y, uint32_t width, uint32_t height);
bool DestroyHostWindow(HWND window);
// A window of this program that stands in for `owner` (a window of any
// program) as the owner of the dialogs this program shows: an empty
// top-level window owned by `owner`, at the corner of its client area,
// shown and active, so that a dialog owned by the active window sits over
// `owner` and opens on its corner. Null on failure.
HWND CreateOwnerStandIn(HWND owner, HINSTANCE instance);
// Lets a window (of any program) take input or not (EnableWindow), as a
// modal dialog does with its owner.
bool EnableHostWindow(HWND window, bool enabled);
// What the system does with a message (DefWindowProcA).
intptr_t DefaultProcedure(HWND window, uint32_t message, uintptr_t wParam, intptr_t lParam);
// The first child of `window`, which may belong to another program; null when it has none.
HWND FirstChildWindow(HWND window);
// The desktop window, the parent of every top-level window (GetDesktopWindow).
HWND DesktopWindow();
// A top-level window of that class, of any program (FindWindowA); null when there is none.
HWND FindTopWindow(const char* className);
// Asks a window of any program to close, as its close box does (posts WM_CLOSE).
bool AskToClose(HWND window);

// A timer of `window` (SetTimer): the message kHostTimer with wParam `id`
// every `milliseconds`. Starting a running timer again restarts it.
bool StartTimer(HWND window, uintptr_t id, uint32_t milliseconds);
void StopTimer(HWND window, uintptr_t id);

// Posts the quit message to this thread's queue (PostQuitMessage).
void PostQuit(int code);
// Takes, translates and dispatches this thread's messages, waiting for each,
// until the quit message comes; returns the quit message's code, or -1 when
// the queue cannot be read.
int RunMessageLoop();
// Dispatches the messages waiting in this thread's queue and returns without
// waiting for more; false when the quit message was among them.
bool DispatchWaitingMessages();
// Waits until a message is in this thread's queue (one already there counts)
// or about `milliseconds` have passed, and leaves it there; true when a
// message waits (MsgWaitForMultipleObjectsEx). The full-screen run's sleep
// between two passes.
bool WaitForMessage(uint32_t milliseconds);
// The system's timer at one millisecond from Begin to End (timeBeginPeriod
// and timeEndPeriod), so that the run's waits end when they were asked to
// and not at the next tick of a coarser timer.
void BeginFineTimer();
void EndFineTimer();

// What the screen shows in the client area of `window` (of any program):
// width x height pixels from its top-left corner, 0xRRGGBB, rows top to
// bottom. False when the window or its picture cannot be read.
bool ReadClientPixels(HWND window, uint32_t width, uint32_t height, uint32_t* rgb);
// The desktop's current display mode (EnumDisplaySettingsA).
bool CurrentDesktopMode(uint32_t* width, uint32_t* height, uint32_t* bitsPerPixel);

}  // namespace os::host
