// The screen-saver host's windows on Windows: user32 and GDI.
#include <windows.h>
#include <mmsystem.h>

#include <cstring>

#include "os/host_window.h"

namespace os::host {
namespace {

// Every host window's messages arrive here; the window's own procedure is
// kept in its user data from the moment it is created.
LRESULT CALLBACK HostWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // WM_NCCREATE carries the last argument of CreateWindowExA, which CreateChildWindow sets to the
  // caller's procedure. Storing it before the lookup below lets that procedure see WM_NCCREATE
  // itself.
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto procedure = reinterpret_cast<HostProcedure>(GetWindowLongPtrA(window, GWLP_USERDATA));
  // The value is null for windows created without a procedure, such as those of CreatePlainWindow,
  // and for a message that comes before WM_NCCREATE. Both get the default handling.
  if (procedure != nullptr) return procedure(window, message, wParam, lParam);
  return DefWindowProcA(window, message, wParam, lParam);
}

bool RegisterHostClass(HINSTANCE instance, const char* className, bool blackBackground) {
  WNDCLASSA existing;
  // A class that is already registered is taken as it is, so blackBackground counts only at the
  // first registration of a name. Without this check a second window of the same class would fail,
  // as RegisterClassA refuses duplicates.
  if (GetClassInfoA(instance, className, &existing)) return true;
  WNDCLASSA wc = {};
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = HostWindowProc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(blackBackground ? BLACK_BRUSH : WHITE_BRUSH));
  wc.lpszClassName = className;
  return RegisterClassA(&wc) != 0;
}

}  // namespace

bool WindowExists(HWND window) { return window != nullptr && IsWindow(window) != FALSE; }

bool ClientSize(HWND window, uint32_t* width, uint32_t* height) {
  RECT r;
  if (!GetClientRect(window, &r)) return false;
  *width = static_cast<uint32_t>(r.right - r.left);
  *height = static_cast<uint32_t>(r.bottom - r.top);
  return true;
}

HWND CreateChildWindow(HWND parent, HINSTANCE instance, const char* className, HostProcedure procedure) {
  uint32_t width = 0, height = 0;
  // The child takes the parent's client size at this moment; nothing here resizes it when the
  // parent changes later.
  if (!ClientSize(parent, &width, &height) || !RegisterHostClass(instance, className, true)) return nullptr;
  return CreateWindowExA(0, className, "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, static_cast<int>(width),
                         static_cast<int>(height), parent, nullptr, instance, reinterpret_cast<void*>(procedure));
}

HWND CreatePlainWindow(HINSTANCE instance, const char* title, int32_t x, int32_t y, uint32_t width, uint32_t height) {
  static const char kClass[] = "HVPlainHostWindow";
  if (!RegisterHostClass(instance, kClass, false)) return nullptr;
  const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_VISIBLE | WS_CLIPCHILDREN;
  // x, y, width and height describe the client area, and AdjustWindowRectEx grows the rectangle
  // outwards by the frame. For 640 x 480 at (100, 100) it starts as {100, 100, 740, 580}; the
  // caption then lies above y = 100.
  RECT r = {x, y, x + static_cast<LONG>(width), y + static_cast<LONG>(height)};
  if (!AdjustWindowRectEx(&r, style, FALSE, 0)) return nullptr;
  HWND window = CreateWindowExA(0, kClass, title, style, r.left, r.top, r.right - r.left, r.bottom - r.top, nullptr,
                                nullptr, instance, nullptr);
  // Sends the pending WM_PAINT directly, so the background is drawn before the caller runs its
  // message loop.
  if (window != nullptr) UpdateWindow(window);
  return window;
}

bool DestroyHostWindow(HWND window) { return DestroyWindow(window) != FALSE; }

HWND CreateOwnerStandIn(HWND owner, HINSTANCE instance) {
  static const char kClass[] = "HVOwnerStandIn";
  // Without the IsWindow check a null owner would give an unowned popup instead of a failure.
  if (!IsWindow(owner) || !RegisterHostClass(instance, kClass, false)) return nullptr;
  // A popup is placed in screen coordinates, so the owner's client corner (0, 0) has to be
  // converted first. As an owned window it stays above its owner and is destroyed with it.
  POINT corner = {0, 0};
  ClientToScreen(owner, &corner);
  // No size and no frame: it shows nothing of itself.
  HWND window = CreateWindowExA(WS_EX_TOOLWINDOW, kClass, "", WS_POPUP, corner.x, corner.y, 0, 0, owner, nullptr,
                                instance, nullptr);
  if (window == nullptr) return nullptr;
  ShowWindow(window, SW_SHOW);
  SetActiveWindow(window);
  return window;
}

bool EnableHostWindow(HWND window, bool enabled) {
  // EnableWindow returns whether the window was disabled before, not whether the call worked, so
  // success is judged by the window's existence.
  if (!IsWindow(window)) return false;
  EnableWindow(window, enabled ? TRUE : FALSE);
  return true;
}

intptr_t DefaultProcedure(HWND window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  return DefWindowProcA(window, message, wParam, lParam);
}

HWND FirstChildWindow(HWND window) { return GetWindow(window, GW_CHILD); }

HWND DesktopWindow() { return GetDesktopWindow(); }

HWND FindTopWindow(const char* className) { return FindWindowA(className, nullptr); }

// The message is only queued: true means it was posted, not that the window has closed or will
// agree to.
bool AskToClose(HWND window) { return PostMessageA(window, WM_CLOSE, 0, 0) != FALSE; }

bool StartTimer(HWND window, uintptr_t id, uint32_t milliseconds) {
  // With no callback the ticks arrive as WM_TIMER in the window's procedure, with id in wParam.
  // Starting the same id again on that window replaces the running timer.
  return SetTimer(window, id, milliseconds, nullptr) != 0;
}

void StopTimer(HWND window, uintptr_t id) { KillTimer(window, id); }

void PostQuit(int code) { PostQuitMessage(code); }

int RunMessageLoop() {
  MSG msg;
  for (;;) {
    // GetMessageA has three outcomes despite its BOOL type: 0 for WM_QUIT, -1 for an error,
    // otherwise a message. Testing it as true or false would dispatch an unfilled msg on an error.
    const BOOL got = GetMessageA(&msg, nullptr, 0, 0);
    if (got == 0) return static_cast<int>(msg.wParam);
    if (got == -1) return -1;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

bool DispatchWaitingMessages() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    // The quit message is already off the queue, so false is reported once and the caller has to
    // remember it. Messages behind it stay waiting.
    if (msg.message == WM_QUIT) return false;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  return true;
}

// MWMO_INPUTAVAILABLE: a message already in the queue ends the wait too,
// also one that an earlier peek has seen.
// MWMO_INPUTAVAILABLE: a message already in the queue, also one that an
// earlier peek has seen, ends the wait at once, so that the one call both
// looks and waits (under Wine each look at the queue is a trip to the
// wineserver).
bool WaitForMessage(uint32_t milliseconds) {
  // With no handles to wait for, waiting input is reported as WAIT_OBJECT_0 + 0; a timeout gives
  // another value and so false.
  return MsgWaitForMultipleObjectsEx(0, nullptr, milliseconds, QS_ALLINPUT, MWMO_INPUTAVAILABLE) == WAIT_OBJECT_0;
}

// Each call must be matched by one EndFineTimer with the same period, here 1 ms.
void BeginFineTimer() { timeBeginPeriod(1); }
void EndFineTimer() { timeEndPeriod(1); }

bool ReadClientPixels(HWND window, uint32_t width, uint32_t height, uint32_t* rgb) {
  // The limit keeps the products in 32 bits: 8192 * 8192 is 67108864 pixels, or 268435456 bytes.
  // rgb must have room for width * height values.
  if (width == 0 || height == 0 || width > 8192 || height > 8192 || rgb == nullptr) return false;
  HDC source = GetDC(window);
  if (source == nullptr) return false;
  bool read = false;
  HDC memory = CreateCompatibleDC(source);
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = static_cast<LONG>(width);
  info.bmiHeader.biHeight = -static_cast<LONG>(height);  // top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = memory != nullptr ? CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0) : nullptr;
  if (bitmap != nullptr) {
    HGDIOBJ old = SelectObject(memory, bitmap);
    if (BitBlt(memory, 0, 0, static_cast<int>(width), static_cast<int>(height), source, 0, 0, SRCCOPY)) {
      // GDI may batch drawing calls; the flush completes the copy before the bits are read through
      // the pointer.
      GdiFlush();
      const auto* pixels = static_cast<const uint32_t*>(bits);  // 0x00RRGGBB per pixel
      // Rows of 32-bit pixels have no padding, so one index runs through the picture: at width
      // 640, column 3 of row 2 is 2 * 640 + 3 = 1283. The mask drops the top byte, which BI_RGB
      // leaves undefined.
      for (uint32_t i = 0; i < width * height; ++i) rgb[i] = pixels[i] & 0xFFFFFFu;
      read = true;
    }
    // A bitmap cannot be deleted while it is selected into a device context, so the old one goes
    // back first.
    SelectObject(memory, old);
    DeleteObject(bitmap);
  }
  if (memory != nullptr) DeleteDC(memory);
  ReleaseDC(window, source);
  return read;
}

bool CurrentDesktopMode(uint32_t* width, uint32_t* height, uint32_t* bitsPerPixel) {
  DEVMODEA mode;
  std::memset(&mode, 0, sizeof mode);
  // The system reads dmSize to learn which version of the structure it may fill.
  mode.dmSize = sizeof mode;
  if (!EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &mode)) return false;
  *width = mode.dmPelsWidth;
  *height = mode.dmPelsHeight;
  *bitsPerPixel = mode.dmBitsPerPel;
  return true;
}

}  // namespace os::host
