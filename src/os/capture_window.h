// Capture windows: a window connected to one driver of the capture driver
// list (os/capture.h), whose current format is read and set as the driver's
// format bytes (a 40-byte bitmap header, then any colour table), and which
// grabs single frames, handing each to a callback on the caller's thread.
// The camera plug-in drives its camera through one; the video setup
// dialog shows one as its live preview, with the driver's own dialogs.
//
// Windows: avicap32's capture window and its WM_CAP_ messages. POSIX: none
// (no capture window can be created). Headless: scriptable drivers for tests
// (os/headless/fake_capture_window.h).
#pragma once

#include <cstdint>

#include "os/types.h"

namespace os {

using CaptureWindow = struct OsCaptureWindow__*;

// One grabbed frame, or one frame of the preview: `size` bytes of the
// driver's current format.
using CaptureFrameCallback = void (*)(void* context, const uint8_t* data, uint32_t size);

// The driver's own dialogs (WM_CAP_DLG_VIDEOFORMAT, _VIDEOSOURCE, _VIDEODISPLAY).
enum class CaptureDriverDialog { Format, Source, Display };

// Which of those the driver has (WM_CAP_DRIVER_GET_CAPS).
struct CaptureDriverCaps {
  bool hasFormatDialog;
  bool hasSourceDialog;
  bool hasDisplayDialog;
};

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

  // False for a backend that never makes a capture window (where cameras
  // come through their plug-ins only).
  bool makesWindows;
  // The window still exists (IsWindow).
  bool (*alive)(CaptureWindow window);
  // The preview: frames drawn into the window every `milliseconds`
  // (WM_CAP_SET_PREVIEWRATE), started or stopped (WM_CAP_SET_PREVIEW).
  // While it runs each previewed frame goes to the frame callback.
  bool (*setPreviewRate)(CaptureWindow window, uint32_t milliseconds);
  bool (*setPreview)(CaptureWindow window, bool on);
  // Ends a capture in progress (WM_CAP_ABORT).
  bool (*abort)(CaptureWindow window);
  bool (*driverCaps)(CaptureWindow window, CaptureDriverCaps* caps);
  // The size of the driver's picture (WM_CAP_GET_STATUS).
  bool (*imageSize)(CaptureWindow window, int32_t* width, int32_t* height);
  // Runs one of the driver's dialogs, modal, until the user closes it.
  bool (*driverDialog)(CaptureWindow window, CaptureDriverDialog dialog);
  // Shows or hides the window (ShowWindow); moves and sizes it in its
  // parent's client coordinates, keeping its place in the z-order
  // (SetWindowPos with SWP_NOZORDER).
  bool (*show)(CaptureWindow window, bool shown);
  bool (*place)(CaptureWindow window, int32_t x, int32_t y, int32_t width, int32_t height);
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
bool CaptureWindowsAreMade();
bool CaptureWindowAlive(CaptureWindow window);
bool SetCapturePreviewRate(CaptureWindow window, uint32_t milliseconds);
bool SetCapturePreview(CaptureWindow window, bool on);
bool AbortCapture(CaptureWindow window);
bool GetCaptureDriverCaps(CaptureWindow window, CaptureDriverCaps* caps);
bool GetCaptureImageSize(CaptureWindow window, int32_t* width, int32_t* height);
bool ShowCaptureDriverDialog(CaptureWindow window, CaptureDriverDialog dialog);
bool ShowCaptureWindow(CaptureWindow window, bool shown);
bool PlaceCaptureWindow(CaptureWindow window, int32_t x, int32_t y, int32_t width, int32_t height);

const CaptureWindowBackend& PlatformCaptureWindows();
// The backends by name ("platform", "headless"); null for another name.
const CaptureWindowBackend* FindCaptureWindowBackend(const char* name);

// Makes `backend` the capture windows of this module and returns the
// previous one (null: the platform's). Called by tests.
const CaptureWindowBackend* SetCaptureWindowBackend(const CaptureWindowBackend* backend);

}  // namespace os
