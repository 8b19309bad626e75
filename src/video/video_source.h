// The video source element, first in the saver's chain: it opens the camera
// through a video-device plug-in when the scene starts (or, without a camera,
// the null device in its place), takes every frame the device has ready and
// forwards it, looks for a real camera again every six seconds or more while
// the null device stands in, and releases everything when the scene closes.
#pragma once

#include <cstdint>
#include <memory>

#include "pipeline/element.h"
#include "video/video_driver_info.h"

class CVideoSource : public CElement {
 public:
  // The camera description is built from the settings (which are not
  // referred to afterwards) with the window's size and the screen's format
  // for the frames, and the frame rate to ask for.
  CVideoSource(unsigned short frameRate, HINSTANCE instance, VideoSettings* settings, Resolution output,
               PixelFormatType outputFormat);
  // Releases nothing of the device: that is Close.
  ~CVideoSource() override = default;

  // Opens a camera or, in its place, the null device. 0 only when the null
  // device took the device and then failed to open or start it.
  int Start() override;
  // Stops and closes the device (and the null device kept after a camera
  // replaced it, the camera first) and frees their libraries; a plug-in that
  // faults meanwhile is reported and left (ReleaseVideoDevice).
  void Close() override;
  // A frame is ready at the device; while the null device stands in, first
  // looks for a camera when the last search is more than five seconds old.
  // When none is ready the device says when its next one is due
  // (os/wake.h); for a device that does not, this says to ask again in a
  // millisecond (a frame's time after an error).
  int HasWork() override;
  // Takes the ready frame and forwards it; the device's result becomes the
  // pending error (0 clears it). A frame whose format, width or height is
  // not the format block's, or that lacks its pixels or its intensity
  // buffer, goes no further: its reference goes back to the device and
  // kVideoErrorConvert is recorded instead (kVideoErrorUnexpected for a
  // success without a frame).
  void Run() override;
  // Slot 8. 0 while the null device stands in for a camera, else 1.
  virtual int HasCamera();
  // What HasCamera reads, for those who watch it without knowing the
  // source: non-zero while the null device stands in. The address holds
  // for the source's life.
  const int32_t* GetNoCameraFlag() const { return &driver.nullDevice; }

  const CVideoDriverInfo& GetDriver() const { return driver; }
  const CVideoDriverInfo* GetPreviousDriver() const { return previousDriver.get(); }

 protected:
  void RenewSearch();
  static void Release(CVideoDriverInfo* info);

  CVideoDriverInfo driver;
  std::unique_ptr<CVideoDriverInfo> previousDriver;  // the null device, kept open after a camera took over
  int64_t lastSearch = 0;                            // calendar seconds of the last search
};
