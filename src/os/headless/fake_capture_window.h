// Capture drivers that tests script, behind capture windows that keep
// count: each driver has a current format (header and colour table bytes),
// may refuse formats, hands out a set frame at every grab, has the driver
// dialogs a test gives it (the format dialog may pick a new format) and
// previews when told to, a test delivering the previewed frames. A driver
// takes one window at a time, as a camera does. Installed by a test in its
// own module.
#pragma once

#include <cstdint>
#include <vector>

#include "os/capture_window.h"

namespace os::headless {

class FakeCaptureWindows {
 public:
  static constexpr int kMaxWindows = 8;

  // Makes the fake windows this module's, with no drivers, until Uninstall.
  static void Install();
  static void Uninstall();
  // No drivers, no windows, nothing failing, every count at 0.
  static void Clear();

  // A driver at `index` (0..9) whose current format is these bytes.
  static void SetDriver(unsigned index, const void* format, uint32_t size);
  static void RemoveDriver(unsigned index);
  // The driver's current format: the last one it took.
  static std::vector<uint8_t> Format(unsigned index);
  // Decides which formats the driver takes; null takes every one.
  using FormatFilter = bool (*)(const uint8_t* format, uint32_t size, void* context);
  static void SetFormatFilter(unsigned index, FormatFilter filter, void* context);
  // The bytes every grab hands to the callback; an empty frame makes grabs fail.
  static void SetFrame(unsigned index, const void* data, uint32_t size);
  // The current format reads as unknown (size 0).
  static void HideFormat(unsigned index, bool hidden);
  // No capture window can be created.
  static void FailCreate(bool fail);
  // The driver's dialogs (none until set).
  static void SetDriverCaps(unsigned index, const CaptureDriverCaps& caps);
  // What the user picks in the driver's format dialog: the driver then
  // takes these format bytes (empty: the dialog changes nothing).
  static void SetFormatDialogChoice(unsigned index, const void* format, uint32_t size);
  // Times each of the driver's dialogs was shown.
  static int DriverDialogsShown(unsigned index, CaptureDriverDialog dialog);

  // Hands `count` frames to the frame callback of the window previewing the
  // driver, as the preview would; the number handed over (0 without a
  // previewing window).
  static int DeliverPreviewFrames(unsigned index, int count);
  // The window connected to the driver: previewing (and at what rate),
  // shown, where (parent's client coordinates). False without one.
  struct WindowState {
    bool previewing = false;
    uint32_t previewRate = 0;
    bool shown = false;
    int32_t x = 0, y = 0, width = 0, height = 0;
    int aborts = 0;
  };
  static bool WindowOf(unsigned index, WindowState* state);

  // Windows created and not yet destroyed, and those connected to a driver.
  static int OpenWindows();
  static int ConnectedWindows();
  // Format changes the driver was asked for (taken or not).
  static int FormatRequests(unsigned index);
  // Whether a window connected to the driver has a frame callback set.
  static bool HasFrameCallback(unsigned index);

  static const CaptureWindowBackend& Backend();
};

}  // namespace os::headless
