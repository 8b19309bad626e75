// Capture windows on POSIX: there are none (cameras are driven by their
// own plug-ins there); creating one fails, so nothing else is ever called.
#include "os/capture_window.h"

namespace os {
namespace {

// The answer is null whatever the parent and size, so no function below ever gets a window made
// here.
CaptureWindow Create(const char*, HWND, int32_t, int32_t) { return nullptr; }
void Destroy(CaptureWindow) {}
bool Connect(CaptureWindow, unsigned) { return false; }
bool Disconnect(CaptureWindow) { return false; }
// No format exists, so the size is 0, and GetFormat fails without touching the caller's buffer.
uint32_t FormatSize(CaptureWindow) { return 0; }
bool GetFormat(CaptureWindow, void*, uint32_t) { return false; }
bool SetFormat(CaptureWindow, const void*, uint32_t) { return false; }
bool SetFrameCallback(CaptureWindow, CaptureFrameCallback, void*) { return false; }
bool GrabFrame(CaptureWindow) { return false; }
bool Exists(const char*) { return false; }
bool Alive(CaptureWindow) { return false; }
bool PreviewRate(CaptureWindow, uint32_t) { return false; }
bool Preview(CaptureWindow, bool) { return false; }
bool Abort(CaptureWindow) { return false; }
// Like ImageSize below, this fails without writing: the caller's variables keep the values they
// had.
bool Caps(CaptureWindow, CaptureDriverCaps*) { return false; }
bool ImageSize(CaptureWindow, int32_t*, int32_t*) { return false; }
bool DriverDialog(CaptureWindow, CaptureDriverDialog) { return false; }
bool Show(CaptureWindow, bool) { return false; }
bool Place(CaptureWindow, int32_t, int32_t, int32_t, int32_t) { return false; }

// Designated initializers have to follow the order in which the struct declares its fields, so a
// new entry goes in at its declared place. Each function slot here is filled, with a stub that
// fails or does nothing, so calling through one never jumps to null.
const CaptureWindowBackend kNoCaptureWindows = {
    .name = "none",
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
    .makesWindows = false,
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

// The table has static storage, so the reference stays good while the module is loaded.
const CaptureWindowBackend& PlatformCaptureWindows() { return kNoCaptureWindows; }

}  // namespace os
