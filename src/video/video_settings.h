// The persisted camera choice: which capture driver, the WDM device behind
// the mapper, and the camera's pixel format and picture size, read back with
// the rules that accept, repair or discard a stored choice.
#pragma once

#include <cstdint>

#include "os/types.h"
#include "pipeline/pixel_format.h"
#include "settings/registry_key.h"

// A width/height pair in pixels.
struct Resolution {
  int32_t width;
  int32_t height;
};

// The camera choice, kept directly under "SOFTWARE\Halvard".
struct VideoSettings {
  static constexpr unsigned kNameSize = 256;

  VideoSettings();

  // Reads the stored choice (below): the settings stand when the driver
  // list still knows the stored driver, or the mapper when the stored
  // driver is the WDM mapper; otherwise everything is discarded (index 0,
  // names empty, format 0, 0 x 0). Writes nothing.
  void Load();
  // Writes "Capture Device Index", "Capture Driver Name", "WDM Driver Name",
  // "ResolutionX", "ResolutionY" and "PixelFormat" in this order, creating
  // the key; stops at the first failed write. 1 when all six were written.
  int Save() const;
  // Copies the device, names, format and size; keyPath stays.
  void CopyFrom(const VideoSettings& other);
  // 1 when the index and the driver name (ignoring case) are equal, and on
  // Windows 98 and ME the WDM device's name too; format and size are not compared.
  int IsSameDevice(const VideoSettings& other) const;
  // Makes sure a pixel format and size are known (behind AppInitVideoSettings):
  // 1 at once when a format is set; otherwise driver 0's current format and
  // size through a capture window (video/capture_window.cpp, which defines
  // it), stored with the driver's name and saved when the saver can use
  // them (1), else nothing changes but the index, which becomes 0 (0).
  int InitFormat(HINSTANCE instance);

  CRegistryKey keyPath;               // "SOFTWARE\Halvard"
  int32_t deviceIndex;                // capture driver index 0..9
  char captureDriverName[kNameSize];  // as the driver list reports it
  char wdmDriverName[kNameSize];      // the WDM device behind the mapper, or ""
  PixelFormatType pixelFormat;        // 0: not yet determined
  int32_t resolutionX;                // the camera's picture width
  int32_t resolutionY;                // and height

 private:
  void Discard();
};

// 1 for the pixel formats a camera may deliver: 1, 2, 3, 6, 8, 9, 10, 11, 12.
int IsSupportedCaptureFormat(PixelFormatType format);
// 1 exactly for 80x60, 88x72, 160x120, 176x144, 320x240 and 352x288.
int IsSupportedCaptureSize(int width, int height);
// Both of the above.
int IsSupportedCapture(PixelFormatType format, int width, int height);
