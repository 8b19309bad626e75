// Dispatch to the capture windows in force. A null window fails every
// operation here, so that no backend sees one.
#include "os/capture_window.h"

#include <cstring>

#include "os/headless/fake_capture_window.h"

namespace os {
namespace {

// Null means that no backend has been set. The record is borrowed, not copied, so whatever is set
// here has to stay alive while it is in force.
const CaptureWindowBackend* gBackend = nullptr;

// Resolved anew on every call, so a change of backend takes effect at once. Window handles belong
// to the backend that created them: destroy them before switching, or the next operation hands
// them to a backend that did not make them.
const CaptureWindowBackend& Current() { return gBackend != nullptr ? *gBackend : PlatformCaptureWindows(); }

}  // namespace

// A null title becomes "", so a backend can read the title without a check. A null parent is
// passed on, because it asks for a hidden top-level window.
CaptureWindow CreateCaptureWindow(const char* title, HWND parent, int32_t width, int32_t height) {
  return Current().create(title != nullptr ? title : "", parent, width, height);
}

void DestroyCaptureWindow(CaptureWindow window) {
  if (window != nullptr) Current().destroy(window);
}

// The index is not compared with kMaxCaptureDriverIndex here; whether a driver exists there is the
// backend's answer.
bool ConnectCaptureDriver(CaptureWindow window, unsigned driverIndex) {
  return window != nullptr && Current().connect(window, driverIndex);
}

bool DisconnectCaptureDriver(CaptureWindow window) { return window != nullptr && Current().disconnect(window); }

// 0 stands both for a null window and for a size that cannot be told. GetCaptureFormat refuses a
// size of 0, so a caller that passes this result straight on gets false.
uint32_t CaptureFormatSize(CaptureWindow window) { return window != nullptr ? Current().formatSize(window) : 0; }

// The tests run left to right, and the backend is reached only with a real buffer. The same
// Windows message without a buffer asks for the size instead of copying.
bool GetCaptureFormat(CaptureWindow window, void* format, uint32_t size) {
  return window != nullptr && format != nullptr && size > 0 && Current().getFormat(window, format, size);
}

bool SetCaptureFormat(CaptureWindow window, const void* format, uint32_t size) {
  return window != nullptr && format != nullptr && size > 0 && Current().setFormat(window, format, size);
}

// Only the window is tested: a null callback is a valid request that removes the current one.
bool SetCaptureFrameCallback(CaptureWindow window, CaptureFrameCallback callback, void* context) {
  return window != nullptr && Current().setFrameCallback(window, callback, context);
}

bool GrabCaptureFrame(CaptureWindow window) { return window != nullptr && Current().grabFrame(window); }

bool CaptureWindowExists(const char* title) { return title != nullptr && Current().exists(title); }

bool CaptureWindowsAreMade() { return Current().makesWindows; }

bool CaptureWindowAlive(CaptureWindow window) { return window != nullptr && Current().alive(window); }

bool SetCapturePreviewRate(CaptureWindow window, uint32_t milliseconds) {
  return window != nullptr && Current().setPreviewRate(window, milliseconds);
}

bool SetCapturePreview(CaptureWindow window, bool on) { return window != nullptr && Current().setPreview(window, on); }

bool AbortCapture(CaptureWindow window) { return window != nullptr && Current().abort(window); }

bool GetCaptureDriverCaps(CaptureWindow window, CaptureDriverCaps* caps) {
  return window != nullptr && caps != nullptr && Current().driverCaps(window, caps);
}

bool GetCaptureImageSize(CaptureWindow window, int32_t* width, int32_t* height) {
  return window != nullptr && width != nullptr && height != nullptr && Current().imageSize(window, width, height);
}

bool ShowCaptureDriverDialog(CaptureWindow window, CaptureDriverDialog dialog) {
  return window != nullptr && Current().driverDialog(window, dialog);
}

bool ShowCaptureWindow(CaptureWindow window, bool shown) { return window != nullptr && Current().show(window, shown); }

bool PlaceCaptureWindow(CaptureWindow window, int32_t x, int32_t y, int32_t width, int32_t height) {
  return window != nullptr && Current().place(window, x, y, width, height);
}

// The match is exact and case-sensitive, so "Headless" finds nothing.
const CaptureWindowBackend* FindCaptureWindowBackend(const char* name) {
  if (name == nullptr) return nullptr;
  if (std::strcmp(name, "platform") == 0) return &PlatformCaptureWindows();
  if (std::strcmp(name, "headless") == 0) return &headless::FakeCaptureWindows::Backend();
  return nullptr;
}

// The result may be null, when the default was in force. Passing it back in later restores just
// that state, so a test can save and restore without a special case.
const CaptureWindowBackend* SetCaptureWindowBackend(const CaptureWindowBackend* backend) {
  const CaptureWindowBackend* previous = gBackend;
  gBackend = backend;
  return previous;
}

}  // namespace os
