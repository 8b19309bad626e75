// Capture windows on Windows: avicap32's capture window, driven by its
// WM_CAP_ messages. Each window carries a record of ours as its user data,
// through which the frame callback finds the callback it is to call.
#include <windows.h>
#include <vfw.h>

#include <new>

#include "os/capture_window.h"

namespace os {
namespace {

// A CaptureWindow handle is the address of a heap record that Create makes and Destroy frees. Most
// operations are one message passed through Send, whose zero result is reported as failure. Frames
// travel the other way: SetFrameCallback stores the caller's function and installs OnFrame, which
// the capture window calls and which reads the record back from the window's user data. The window
// can vanish before its record does, for instance together with its parent, so the record stays
// usable until Destroy.
struct Win32CaptureWindow {
  HWND window;
  // Null while no callback is set; OnFrame then drops the frame.
  CaptureFrameCallback callback;
  // Handed back as the callback's first argument; the caller keeps ownership.
  void* context;
};

Win32CaptureWindow* From(CaptureWindow handle) { return reinterpret_cast<Win32CaptureWindow*>(handle); }

// Messages only go to a window that still exists; otherwise 0 (failed).
LRESULT Send(CaptureWindow handle, UINT message, WPARAM wParam, LPARAM lParam) {
  Win32CaptureWindow* w = From(handle);
  if (w == nullptr || !IsWindow(w->window)) return 0;
  // SendMessageA returns only after the window has handled the message, so lParam may point to a
  // local of the caller, as in Caps and ImageSize.
  return SendMessageA(w->window, message, wParam, lParam);
}

LRESULT CALLBACK OnFrame(HWND window, LPVIDEOHDR header) {
  // The user data is 0 once Destroy has cleared it, so a late frame finds no record.
  auto* w = reinterpret_cast<Win32CaptureWindow*>(SendMessageA(window, WM_CAP_GET_USER_DATA, 0, 0));
  if (w != nullptr && w->callback != nullptr && header != nullptr && header->lpData != nullptr) {
    w->callback(w->context, header->lpData, header->dwBytesUsed);
  }
  return TRUE;
}

CaptureWindow Create(const char* title, HWND parent, int32_t width, int32_t height) {
  auto* w = new (std::nothrow) Win32CaptureWindow{};
  if (w == nullptr) return nullptr;
  // A child window cannot exist without a parent, so without one a top-level popup is made.
  const DWORD style = parent != nullptr ? WS_CHILD : WS_POPUP;
  w->window = capCreateCaptureWindowA(title, style, 0, 0, width, height, parent, 0);
  if (w->window == nullptr) {
    delete w;
    return nullptr;
  }
  // Set before the handle is returned, so the record is in place before any frame callback can be
  // installed.
  SendMessageA(w->window, WM_CAP_SET_USER_DATA, 0, reinterpret_cast<LPARAM>(w));
  return reinterpret_cast<CaptureWindow>(w);
}

// Needs a handle from Create that has not been destroyed yet; the window itself may already be
// gone.
void Destroy(CaptureWindow handle) {
  Win32CaptureWindow* w = From(handle);
  if (IsWindow(w->window)) {
    // Cleared before the window goes, so that a callback during its destruction cannot reach the
    // record deleted below.
    SendMessageA(w->window, WM_CAP_SET_USER_DATA, 0, 0);
    DestroyWindow(w->window);
  }
  delete w;
}

bool Connect(CaptureWindow handle, unsigned driverIndex) {
  return Send(handle, WM_CAP_DRIVER_CONNECT, driverIndex, 0) != 0;
}

bool Disconnect(CaptureWindow handle) { return Send(handle, WM_CAP_DRIVER_DISCONNECT, 0, 0) != 0; }

// A null buffer of size 0 asks only for the number of bytes the format needs; GetFormat is then
// called with a buffer of that size.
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
    // Stored before OnFrame is installed, because a frame may arrive as soon as it is.
    w->callback = callback;
    w->context = context;
  }
  const bool done = Send(handle, WM_CAP_SET_CALLBACK_FRAME, 0,
                         callback != nullptr ? reinterpret_cast<LPARAM>(&OnFrame) : 0) != 0;
  // On removal the fields are cleared only after the message. A failed installation clears them
  // too, so an earlier callback is not kept.
  if (callback == nullptr || !done) {
    w->callback = nullptr;
    w->context = nullptr;
  }
  return done;
}

// The NOSTOP form leaves a running preview on, where the plain grab message would turn it off.
bool GrabFrame(CaptureWindow handle) { return Send(handle, WM_CAP_GRAB_FRAME_NOSTOP, 0, 0) != 0; }

// FindWindowA searches top-level windows only, so a window created with a parent is not found by
// its title.
bool Exists(const char* title) { return FindWindowA(nullptr, title) != nullptr; }

bool Alive(CaptureWindow handle) { return IsWindow(From(handle)->window) != FALSE; }

// The rate is the time between frames: 50 milliseconds ask for 20 frames a second.
bool PreviewRate(CaptureWindow handle, uint32_t milliseconds) {
  return Send(handle, WM_CAP_SET_PREVIEWRATE, milliseconds, 0) != 0;
}

bool Preview(CaptureWindow handle, bool on) { return Send(handle, WM_CAP_SET_PREVIEW, on ? TRUE : FALSE, 0) != 0; }

bool Abort(CaptureWindow handle) { return Send(handle, WM_CAP_ABORT, 0, 0) != 0; }

bool Caps(CaptureWindow handle, CaptureDriverCaps* caps) {
  // Seven 4-byte fields and four handles make 44 bytes only where a handle has 4 bytes, so this
  // compiles for 32-bit targets alone.
  static_assert(sizeof(CAPDRIVERCAPS) == 44);
  CAPDRIVERCAPS record{};
  // On failure the caller's caps stay as they were.
  if (Send(handle, WM_CAP_DRIVER_GET_CAPS, sizeof record, reinterpret_cast<LPARAM>(&record)) == 0) return false;
  caps->hasFormatDialog = record.fHasDlgVideoFormat != FALSE;
  caps->hasSourceDialog = record.fHasDlgVideoSource != FALSE;
  caps->hasDisplayDialog = record.fHasDlgVideoDisplay != FALSE;
  return true;
}

bool ImageSize(CaptureWindow handle, int32_t* width, int32_t* height) {
  static_assert(sizeof(CAPSTATUS) == 76);
  CAPSTATUS status{};
  if (Send(handle, WM_CAP_GET_STATUS, sizeof status, reinterpret_cast<LPARAM>(&status)) == 0) return false;
  *width = static_cast<int32_t>(status.uiImageWidth);
  *height = static_cast<int32_t>(status.uiImageHeight);
  return true;
}

bool DriverDialog(CaptureWindow handle, CaptureDriverDialog dialog) {
  // Any value other than Format or Source opens the display dialog.
  const UINT message = dialog == CaptureDriverDialog::Format   ? WM_CAP_DLG_VIDEOFORMAT
                       : dialog == CaptureDriverDialog::Source ? WM_CAP_DLG_VIDEOSOURCE
                                                               : WM_CAP_DLG_VIDEODISPLAY;
  return Send(handle, message, 0, 0) != 0;
}

bool Show(CaptureWindow handle, bool shown) {
  Win32CaptureWindow* w = From(handle);
  if (!IsWindow(w->window)) return false;
  ShowWindow(w->window, shown ? SW_SHOW : SW_HIDE);
  // ShowWindow returns whether the window was visible before, not success, so its result is not
  // passed on.
  return true;
}

bool Place(CaptureWindow handle, int32_t x, int32_t y, int32_t width, int32_t height) {
  Win32CaptureWindow* w = From(handle);
  // SWP_NOZORDER makes the null insert-after window ignored. A child's position counts from its
  // parent's client area, a popup's from the screen.
  return IsWindow(w->window) && SetWindowPos(w->window, nullptr, x, y, width, height, SWP_NOZORDER) != FALSE;
}

const CaptureWindowBackend kWin32CaptureWindows = {
    .name = "avicap32",
    .create = Create,
    .destroy = Destroy,
    .connect = Connect,
    .disconnect = Disconnect,
    .formatSize = FormatSize,
    .getFormat = GetFormat,
    .setFormat = SetFormat,
    .setFrameCallback = SetFrameCallback,
    .grabFrame = GrabFrame,
    .exists = Exists,
    .makesWindows = true,
    .alive = Alive,
    .setPreviewRate = PreviewRate,
    .setPreview = Preview,
    .abort = Abort,
    .driverCaps = Caps,
    .imageSize = ImageSize,
    .driverDialog = DriverDialog,
    .show = Show,
    .place = Place,
};

}  // namespace

const CaptureWindowBackend& PlatformCaptureWindows() { return kWin32CaptureWindows; }

}  // namespace os
