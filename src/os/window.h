// Windows and messages: the full-screen display's window class, window and
// window procedure, the message pump that the host and the display run, the
// cursor, and the little drawing the preview does into the host's window.
//
// Shaped after user32 and GDI, which the Windows backend translates one to
// one; the messages keep their Windows numbers. Other backends turn their
// own events into these messages. Which backend: os/display.h (CurrentScreen).
#pragma once

#include <cstddef>
#include <cstdint>

#include "os/types.h"

namespace os {

// Message numbers (the Windows ones).
enum WindowMessageId : uint32_t {
  kWmSize = 0x0005,
  kWmActivate = 0x0006,
  kWmClose = 0x0010,
  kWmQuit = 0x0012,
  kWmActivateApp = 0x001C,  // wParam 0: the application is being deactivated
  kWmSetCursor = 0x0020,
  kWmNcPaint = 0x0085,
  kWmKeyDown = 0x0100,
  kWmKeyUp = 0x0101,
  kWmChar = 0x0102,
  kWmSysKeyDown = 0x0104,  // a key with Alt held
  kWmSysKeyUp = 0x0105,
  kWmSysChar = 0x0106,
  kWmMouseMove = 0x0200,
  kWmLButtonDown = 0x0201,
  kWmDisplayChange = 0x007E,
};

using WindowProcedure = intptr_t (*)(HWND window, uint32_t message, uintptr_t wParam, intptr_t lParam);

// One message (MSG).
struct WindowMessage {
  HWND window;  // null for a message to the thread (the quit message)
  uint32_t message;
  uintptr_t wParam;
  intptr_t lParam;
};

// A window class (WNDCLASSA with no extra bytes).
struct WindowClassInfo {
  static constexpr uint32_t kRedrawOnResize = 0x3;  // CS_VREDRAW | CS_HREDRAW
  const char* name;
  const char* menuName;
  HINSTANCE instance;
  WindowProcedure procedure;
  uint32_t style;
  bool applicationIcon;  // the system's application icon
  bool arrowCursor;      // the arrow cursor
  bool blackBackground;  // the stock black brush
};

// A top-level window (CreateWindowExA with no extended style, no parent,
// no menu, the default position).
struct WindowCreateInfo {
  static constexpr uint32_t kOverlapped = 0x00000000;  // WS_OVERLAPPED
  const char* className;
  const char* title;
  uint32_t style;
  uint32_t width, height;  // of the whole window
  HINSTANCE instance;
};

struct WindowRectangle {
  int32_t left, top, right, bottom;
};

using BitmapHandle = struct OsBitmap__*;

// One record per window backend. Every entry must be filled in.
struct WindowBackend {
  const char* name;
  bool (*registerClass)(const WindowClassInfo& info);
  bool (*unregisterClass)(const char* name, HINSTANCE instance);
  HWND (*createWindow)(const WindowCreateInfo& info);
  bool (*destroyWindow)(HWND window);
  // Gives the window the outer size whose client area is width x height for
  // its own style (AdjustWindowRectEx, then SetWindowPos without moving,
  // reordering or activating).
  bool (*setClientSize)(HWND window, uint32_t width, uint32_t height);
  bool (*showWindow)(HWND window, bool shown);
  bool (*updateWindow)(HWND window);
  bool (*getWindowRect)(HWND window, WindowRectangle* rect);
  // A message waits in this thread's queue, for any window; it stays there.
  bool (*peekMessage)(void);
  // Takes the next message, waiting for one: 1, 0 for the quit message, -1 on failure.
  int (*getMessage)(WindowMessage* message);
  void (*translateMessage)(const WindowMessage& message);
  intptr_t (*dispatchMessage)(const WindowMessage& message);
  // Calls the window's procedure at once (SendMessageA).
  intptr_t (*sendMessage)(HWND window, uint32_t message, uintptr_t wParam, intptr_t lParam);
  intptr_t (*defaultProcedure)(HWND window, uint32_t message, uintptr_t wParam, intptr_t lParam);
  // SetCursor(NULL).
  void (*hideCursor)(void);
  // The module's bitmap resource as the platform itself loads it
  // (LoadBitmapA). Null when that fails, and always on a backend without a
  // loader of its own: the caller then makes the bitmap from the
  // resource's pixels (createBitmap).
  BitmapHandle (*loadBitmap)(HINSTANCE instance, uint32_t resource);
  // A bitmap made from 8-bit pixels and their colour table (blue, green,
  // red, unused). Rows are stored bottom-up, `stride` bytes apart, as in a
  // device-independent bitmap. Null on failure.
  BitmapHandle (*createBitmap)(uint32_t width, uint32_t height, const uint8_t* indices, uint32_t stride,
                               const uint8_t palette[256][4]);
  void (*deleteBitmap)(BitmapHandle bitmap);
  // Draws the source rectangle of the bitmap stretched over the destination
  // rectangle of the window, nearest neighbour colour on colour (GetDC,
  // a compatible memory context holding the bitmap, SetStretchBltMode
  // COLORONCOLOR, StretchBlt SRCCOPY, the old mode back, both contexts
  // released). False when the window has no device context.
  bool (*stretchBitmap)(HWND window, BitmapHandle bitmap, int32_t srcX, int32_t srcY, int32_t srcWidth,
                        int32_t srcHeight, int32_t dstX, int32_t dstY, int32_t dstWidth, int32_t dstHeight);
  // Waits until a message is in this thread's queue (one already there
  // counts) or about `milliseconds` have passed, and leaves it there: true
  // when a message waits. The host's sleep between two passes; last in the
  // record, so that a module built before it reads the rest of a lent
  // screen's record as it always did.
  bool (*waitMessage)(uint32_t milliseconds);
};

// The current screen backend's windows (os/display.h).
const WindowBackend& Windows();

}  // namespace os
