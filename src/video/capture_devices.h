// The capture driver list seen from the saver: the Windows version rule for
// the Video-for-Windows to WDM mapper, the mapper's selection in the
// registry, and the tests that find the Intel USB camera to choose it by
// default. (The list the video setup dialog shows joins this file.)
#pragma once

#include <cstdint>

// The name of the system's Video-for-Windows to WDM mapper driver.
constexpr const char* kWdmMapperName = "Microsoft WDM Image Capture";
// The camera that an installed Intel camera kit chooses by default.
constexpr const char* kIntelUsbCameraName = "Intel USB Video Camera II";

// 1 only on Windows 98 and ME (platform 1, version 4.10 or later): only
// there does the driver list hold the mapper with WDM cameras behind it.
int IsWindows98OrLater();
// 1 when the driver list knows the index and its name is the mapper's
// (ignoring case).
int IsWdmMapperDriver(uint16_t index);
// Points the mapper at a WDM device: "TargetDeviceFriendlyName" = the name,
// then "TargetDeviceOpenExclusively" = 1; the result of the second write.
int SelectWdmDevice(const char* friendlyName);
// Deletes both values; the result of the second deletion.
int ClearWdmDeviceSelection();
// 1 when "SKU" of "SOFTWARE\Intel\Creativity Kit" is "usb" (ignoring case).
int IsIntelCameraKitInstalled();
// 1 when the Intel USB camera is the image device, or stands behind the
// mapper among the drivers up to the first index the list does not know.
int IsIntelUsbCameraPresent();
// 1 when the walk over the WDM video input devices sees the Intel USB camera.
int FindIntelUsbCamera();
