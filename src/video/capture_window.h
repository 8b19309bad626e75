// The video setup dialog's live preview and the first-run detection behind
// AppInitVideoSettings: a capture window connected to one capture driver,
// whose format is read and set, which previews the camera inside its parent
// and counts the previewed frames, and which offers the driver's own
// dialogs.
//
// Where the platform makes capture windows (Windows, and the test drivers
// of os/headless/fake_capture_window.h) it is one, driven through
// os/capture_window.h. Elsewhere the same operations are served by the
// video-device plug-ins the saver uses (connect by device index, the
// capture format and size the device was started with, a per-frame count,
// pictures drawn into a preview area of the dialog); those devices have no
// driver dialogs, and the null device does not count as a camera.
#pragma once

#include <cstdint>

#include "os/capture_window.h"
#include "os/types.h"
#include "run/benchmark.h"
#include "video/video_driver_info.h"
#include "video/video_settings.h"

class CCaptureWindow {
 public:
  // The preview's title, and its size before the driver's picture size is known.
  static constexpr const char* kTitle = "My Own Capture Window";
  static constexpr int32_t kInitialWidth = 320;
  static constexpr int32_t kInitialHeight = 240;
  // The preview draws a frame every 33 ms.
  static constexpr uint32_t kPreviewRateMs = 33;

  // Keeps the settings (the device to connect: its index and WDM device);
  // the frame meter counts one-second windows ("1SecondMoving").
  CCaptureWindow(HINSTANCE instance, VideoSettings* settings);
  ~CCaptureWindow();
  CCaptureWindow(const CCaptureWindow&) = delete;
  CCaptureWindow& operator=(const CCaptureWindow&) = delete;

  // A hidden capture window, a child of `parent` (null: a hidden window of
  // its own), connected to the settings' driver. On Windows 98 and ME the
  // mapper is first pointed at the settings' WDM device when the driver is
  // the mapper. 1 on success; 0 with no window left (the mapper's selection
  // then stays).
  int Create(HWND parent);
  // Stops the preview, lets the driver go and destroys the window; on
  // Windows 98 and ME with the mapper, withdraws the mapper's selection and
  // returns that result; otherwise 0. 0 at once without a window.
  int Destroy();
  // Feeds this frame meter from the frame callback, at 33 ms, and shows
  // the window; 0 at the first step that fails.
  int StartPreview();
  // The driver's current format (classified, Part of pixel_format.h) and
  // picture size; 1 when it could be read.
  int GetFormat(PixelFormatType* format, Resolution* size);
  // Sets the driver to width x height in `format`, keeping every other byte
  // of its current format; format 0 changes nothing and succeeds. 1 when
  // the driver took it.
  int SetFormat(int32_t width, int32_t height, PixelFormatType format);
  // Which of its dialogs the driver has (all 0 without a window).
  void GetDriverCaps(int* hasFormatDialog, int* hasSourceDialog, int* hasDisplayDialog);
  // Moves the window to (x, y) of its parent (16-bit values) at the
  // driver's picture size.
  void MoveTo(int x, int y);
  // The picture size the window takes (0 x 0 without a window).
  Resolution GetImageSize();
  int ShowFormatDialog();
  int ShowSourceDialog();
  int ShowDisplayDialog();
  // The frame meter's frames per second as text ("" before a second passed).
  void GetFrameRateText(char* text, unsigned size);

  // True for a preview on a video-device plug-in, which is pumped (Poll)
  // rather than fed by the platform.
  bool IsPolled() const { return device_.opened != 0; }
  // Takes the device's ready frames, counts them and shows the last in the
  // preview area; called by the dialog's pump timer.
  void Poll();

  VideoSettings* settings;   // not owned
  os::CaptureWindow window;  // null before Create and after Destroy
  CBenchmark frameMeter;

 private:
  bool Alive() const;
  void ReleaseDevice();
  int StartDevice(int32_t width, int32_t height, PixelFormatType format);

  HINSTANCE instance_;
  // The preview on a plug-in device: the device, and the dialog's picture area.
  CVideoDriverInfo device_;
  HWND area_ = nullptr;
  bool previewing_ = false;
};
