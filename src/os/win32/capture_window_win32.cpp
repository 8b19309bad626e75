// Capture windows on Windows: avicap32's capture window, driven by its
// WM_CAP_ messages. Each window carries a record of ours as its user data,
// through which the frame callback finds the callback it is to call.
#include <windows.h>
#include <vfw.h>

#include <new>

#include "os/capture_window.h"

namespace os {
namespace {

struct Win32CaptureWindow {
  HWND window;
  CaptureFrameCallback callback;
  void* context;
};

Win32CaptureWindow* From(CaptureWindow handle) { return reinterpret_cast<Win32CaptureWindow*>(handle); }

// Messages only go to a window that still exists; otherwise 0 (failed).
LRESULT Send(CaptureWindow handle, UINT message, WPARAM wParam, LPARAM lParam) {
  Win32CaptureWindow* w = From(handle);
  if (w == nullptr || !IsWindow(w->window)) return 0;
  return SendMessageA(w->window, message, wParam, lParam);
}

LRESULT CALLBACK OnFrame(HWND window, LPVIDEOHDR header) {
  auto* w = reinterpret_cast<Win32CaptureWindow*>(SendMessageA(window, WM_CAP_GET_USER_DATA, 0, 0));
  if (w != nullptr && w->callback != nullptr && header != nullptr && header->lpData != nullptr) {
    w->callback(w->context, header->lpData, header->dwBytesUsed);
  }
  return TRUE;
}

CaptureWindow Create(const char* title, HWND parent, int32_t width, int32_t height) {
  auto* w = new (std::nothrow) Win32CaptureWindow{};
  if (w == nullptr) return nullptr;
  const DWORD style = parent != nullptr ? WS_CHILD : WS_POPUP;
  w->window = capCreateCaptureWindowA(title, style, 0, 0, width, height, parent, 0);
  if (w->window == nullptr) {
    delete w;
    return nullptr;
  }
  SendMessageA(w->window, WM_CAP_SET_USER_DATA, 0, reinterpret_cast<LPARAM>(w));
  return reinterpret_cast<CaptureWindow>(w);
}

void Destroy(CaptureWindow handle) {
  Win32CaptureWindow* w = From(handle);
  if (IsWindow(w->window)) {
    SendMessageA(w->window, WM_CAP_SET_USER_DATA, 0, 0);
    DestroyWindow(w->window);
  }
  delete w;
}

bool Connect(CaptureWindow handle, unsigned driverIndex) {
  return Send(handle, WM_CAP_DRIVER_CONNECT, driverIndex, 0) != 0;
}

bool Disconnect(CaptureWindow handle) { return Send(handle, WM_CAP_DRIVER_DISCONNECT, 0, 0) != 0; }

uint32_t FormatSize(CaptureWindow handle) { return static_cast<uint32_t>(Send(handle, WM_CAP_GET_VIDEOFORMAT, 0, 0)); }

bool GetFormat(CaptureWindow handle, void* format, uint32_t size) {
  return Send(handle, WM_CAP_GET_VIDEOFORMAT, size, reinterpret_cast<LPARAM>(format)) != 0;
}

bool SetFormat(CaptureWindow handle, const void* format, uint32_t size) {
  return Send(handle, WM_CAP_SET_VIDEOFORMAT, size, reinterpret_cast<LPARAM>(format)) != 0;
}

bool SetFrameCallback(CaptureWindow handle, CaptureFrameCallback callback, void* context) {
  Win32CaptureWindow* w = From(handle);
  if (callback != nullptr) {
    w->callback = callback;
    w->context = context;
  }
  const bool done = Send(handle, WM_CAP_SET_CALLBACK_FRAME, 0,
                         callback != nullptr ? reinterpret_cast<LPARAM>(&OnFrame) : 0) != 0;
  if (callback == nullptr || !done) {
    w->callback = nullptr;
    w->context = nullptr;
  }
  return done;
}

bool GrabFrame(CaptureWindow handle) { return Send(handle, WM_CAP_GRAB_FRAME_NOSTOP, 0, 0) != 0; }

bool Exists(const char* title) { return FindWindowA(nullptr, title) != nullptr; }

const CaptureWindowBackend kWin32CaptureWindows = {
    "avicap32", Create, Destroy, Connect, Disconnect, FormatSize, GetFormat, SetFormat, SetFrameCallback,
    GrabFrame,  Exists};

}  // namespace

const CaptureWindowBackend& PlatformCaptureWindows() { return kWin32CaptureWindows; }

}  // namespace os
