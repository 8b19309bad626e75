// The video setup dialog: the list of choosable cameras, the live preview
// of the chosen one under the list, the driver's own dialogs, the preview's
// frame rate once a second, and on OK the chosen camera stored with the
// format and size its driver is set to, once the saver can use them.
//
// The template (GetVideoSetupDialogID of the localization library) holds
// OK 1, Cancel 2, the driver's display 1000, source 1001 and format 1003
// dialog buttons, Help 1002, the camera list 1004 and the frame-rate text 1017.
#pragma once

#include <cstdint>
#include <memory>

#include "os/types.h"
#include "video/capture_devices.h"
#include "video/capture_window.h"
#include "video/video_settings.h"

// The dialog's state: handed to the procedure as its creation parameter.
struct VideoSetupDialogState {
  VideoSetupDialogState() = default;
  // Destroys and frees a preview still there.
  ~VideoSetupDialogState();
  VideoSetupDialogState(const VideoSetupDialogState&) = delete;
  VideoSetupDialogState& operator=(const VideoSetupDialogState&) = delete;

  HWND deviceList = nullptr;                // the combo box 1004
  std::unique_ptr<CCaptureWindow> preview;  // null when none could be opened
  VideoSettings* settings = nullptr;        // the application's, written on OK
  uintptr_t timer = 0;                      // the one-second timer

  HINSTANCE instance = nullptr;  // this module, for the capture window
  HWND dialog = nullptr;
  // The records the list's items carry (item data), until OK or Cancel.
  CaptureDeviceList devices;
};

// Timer ids of the dialog: the frame-rate text, and the pump of a preview
// that comes from a video-device plug-in (CCaptureWindow::IsPolled).
constexpr uintptr_t kFrameRateTimer = 1;
constexpr uintptr_t kPreviewPumpTimer = 2;
constexpr uint32_t kPreviewPumpMs = 15;

// The dialog procedure (os::DialogProcedure).
intptr_t VideoSetupDialogProc(HWND dialog, uint32_t message, uintptr_t wParam, intptr_t lParam);

// Runs the modal dialog from the localization library's template, owned by
// the active window: 1 when it ended with OK, else 0.
int RunVideoSetupDialog(VideoSetupDialogState* state);
