// One camera as a video source drives it: the device and driver names from
// the settings, the format block handed to the video device plug-in, and the
// state of the plug-in that serves it. Hosts and plug-ins of the pack build
// these records too, so the module exports the two constructors, the
// assignment and Reset, and the 32-bit layout is fixed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "os/libraries.h"
#include "os/types.h"
#include "pipeline/pixel_format.h"
#include "video/video_device_api.h"
#include "video/video_settings.h"

class CVideoDriverInfo {
 public:
  // From the settings: the index (its low 16 bits), both names, the
  // capture format and size; the output size and format and the frame rate
  // from the arguments; everything else zero. The settings are not
  // referred to afterwards.
  HV_EXPORT CVideoDriverInfo(unsigned short frameRate, HINSTANCE instance, VideoSettings* settings, Resolution output,
                             PixelFormatType outputFormat);
  // Both copy every field.
  HV_EXPORT CVideoDriverInfo(CVideoDriverInfo& other);
  HV_EXPORT CVideoDriverInfo& operator=(const CVideoDriverInfo& other);
  // Forgets the library and the device of the record this one was copied
  // from (opened, module and nullDevice become 0), so that a fresh search
  // can run on the copy; everything else stays.
  HV_EXPORT void Reset();

  int32_t probed;            // a plug-in's Probe took this device in the last attempt
  HINSTANCE instance;        // this module, handed to the plug-in's Open
  os::LibraryHandle module;  // the plug-in library loaded for the device, or null
  uint16_t deviceIndex;      // capture driver index
  char captureDriverName[VideoSettings::kNameSize];
  char wdmDriverName[VideoSettings::kNameSize];
  VideoDeviceAPI* api;       // the plug-in's operations
  VideoDeviceHandle device;  // what the plug-in's Open returned
  VideoFormatBlock format;   // handed to the plug-in by address
  int32_t opened;            // a plug-in has the device open
  int32_t nullDevice;        // the open device stands in for a missing camera
};

#if defined(_WIN32) && !defined(_WIN64)
// The layout the pack's hosts and plug-ins share.
static_assert(sizeof(VideoFormatBlock) == 28, "the format block is 28 bytes");
static_assert(offsetof(CVideoDriverInfo, instance) == 4);
static_assert(offsetof(CVideoDriverInfo, module) == 8);
static_assert(offsetof(CVideoDriverInfo, deviceIndex) == 12);
static_assert(offsetof(CVideoDriverInfo, captureDriverName) == 14);
static_assert(offsetof(CVideoDriverInfo, wdmDriverName) == 270);
static_assert(offsetof(CVideoDriverInfo, api) == 528);
static_assert(offsetof(CVideoDriverInfo, device) == 532);
static_assert(offsetof(CVideoDriverInfo, format) == 536);
static_assert(offsetof(CVideoDriverInfo, opened) == 564);
static_assert(offsetof(CVideoDriverInfo, nullDevice) == 568);
static_assert(sizeof(CVideoDriverInfo) == 572);
#endif
