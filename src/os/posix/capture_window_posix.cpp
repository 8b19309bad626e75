// Capture windows on POSIX: there are none (cameras are driven by their
// own plug-ins there); creating one fails, so nothing else is ever called.
#include "os/capture_window.h"

namespace os {
namespace {

CaptureWindow Create(const char*, HWND, int32_t, int32_t) { return nullptr; }
void Destroy(CaptureWindow) {}
bool Connect(CaptureWindow, unsigned) { return false; }
bool Disconnect(CaptureWindow) { return false; }
uint32_t FormatSize(CaptureWindow) { return 0; }
bool GetFormat(CaptureWindow, void*, uint32_t) { return false; }
bool SetFormat(CaptureWindow, const void*, uint32_t) { return false; }
bool SetFrameCallback(CaptureWindow, CaptureFrameCallback, void*) { return false; }
bool GrabFrame(CaptureWindow) { return false; }
bool Exists(const char*) { return false; }

const CaptureWindowBackend kNoCaptureWindows = {"none",    Create,    Destroy,          Connect,   Disconnect,
                                                FormatSize, GetFormat, SetFormat, SetFrameCallback, GrabFrame,
                                                Exists};

}  // namespace

const CaptureWindowBackend& PlatformCaptureWindows() { return kNoCaptureWindows; }

}  // namespace os
