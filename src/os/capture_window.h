// Capture windows: a window connected to one driver of the capture driver
// list (os/capture.h), whose current format is read and set as the driver's
// format bytes (a 40-byte bitmap header, then any colour table), and which
// grabs single frames, handing each to a callback on the caller's thread.
// The camera plug-in drives its camera through one.
//
// Windows: avicap32's capture window and its WM_CAP_ messages. POSIX: none
// (no capture window can be created). Headless: scriptable drivers for tests
// (os/headless/fake_capture_window.h).
#pragma once

#include <cstdint>

#include "os/types.h"

namespace os {

using CaptureWindow = struct OsCaptureWindow__*;

// One grabbed frame: `size` bytes of the driver's current format.
using CaptureFrameCallback = void (*)(void* context, const uint8_t* data, uint32_t size);

// One record per backend. Every entry must be filled in; each returns false
// (or null, or 0) when the window or the driver refuses.
struct CaptureWindowBackend {
  const char* name;
  // A capture window that is not shown: a child of `parent`, or a hidden
  // top-level window when `parent` is null (capCreateCaptureWindowA).
  CaptureWindow (*create)(const char* title, HWND parent, int32_t width, int32_t height);
  // Destroys the window (DestroyWindow); the handle is gone afterwards.
  void (*destroy)(CaptureWindow window);
  // Connects the driver of the list's index (WM_CAP_DRIVER_CONNECT) / lets it go.
  bool (*connect)(CaptureWindow window, unsigned driverIndex);
  bool (*disconnect)(CaptureWindow window);
  // The byte size of the driver's current format (WM_CAP_GET_VIDEOFORMAT
  // with no buffer); 0 when it cannot be told.
  uint32_t (*formatSize)(CaptureWindow window);
  // Copies `size` bytes of the current format (WM_CAP_GET_VIDEOFORMAT).
  bool (*getFormat)(CaptureWindow window, void* format, uint32_t size);
  // Asks the driver to take this format (WM_CAP_SET_VIDEOFORMAT).
  bool (*setFormat)(CaptureWindow window, const void* format, uint32_t size);
  // The callback for grabbed frames (WM_CAP_SET_CALLBACK_FRAME); a null
  // callback removes it.
  bool (*setFrameCallback)(CaptureWindow window, CaptureFrameCallback callback, void* context);
  // Grabs one frame without stopping the driver (WM_CAP_GRAB_FRAME_NOSTOP);
  // the callback has run when this returns.
  bool (*grabFrame)(CaptureWindow window);
  // True when a top-level window with this title exists (FindWindowA).
  bool (*exists)(const char* title);
};

// The operations of the backend in force (see the record above).
CaptureWindow CreateCaptureWindow(const char* title, HWND parent, int32_t width, int32_t height);
void DestroyCaptureWindow(CaptureWindow window);
bool ConnectCaptureDriver(CaptureWindow window, unsigned driverIndex);
bool DisconnectCaptureDriver(CaptureWindow window);
uint32_t CaptureFormatSize(CaptureWindow window);
bool GetCaptureFormat(CaptureWindow window, void* format, uint32_t size);
bool SetCaptureFormat(CaptureWindow window, const void* format, uint32_t size);
bool SetCaptureFrameCallback(CaptureWindow window, CaptureFrameCallback callback, void* context);
bool GrabCaptureFrame(CaptureWindow window);
bool CaptureWindowExists(const char* title);

const CaptureWindowBackend& PlatformCaptureWindows();
// The backends by name ("platform", "headless"); null for another name.
const CaptureWindowBackend* FindCaptureWindowBackend(const char* name);

// Makes `backend` the capture windows of this module and returns the
// previous one (null: the platform's). Called by tests.
const CaptureWindowBackend* SetCaptureWindowBackend(const CaptureWindowBackend* backend);

}  // namespace os
