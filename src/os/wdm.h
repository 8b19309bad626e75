// The WDM video input devices, as the system's device enumerator lists them:
// the cameras that stand behind the Video-for-Windows to WDM mapper. The
// device list of the video setup dialog and the search for a default camera
// walk them (video/capture_devices.h).
//
// Windows: COM's system device enumerator over the video input category,
// each device's "DevicePath" and "FriendlyName" read from its property bag.
// POSIX: no such devices (the walk finds the category empty). Headless: a
// list that tests set (os/headless/fake_wdm.h); $HV_WDM=headless chooses it
// for a whole process.
#pragma once

#include <cstddef>

namespace os {

// How a walk ended.
enum WdmWalkResult : int {
  kWdmWalkNoCom = 0,         // COM could not be initialised (nothing to uninitialise)
  kWdmWalkNoEnumerator = 1,  // the system device enumerator could not be created
  kWdmWalkNoDevices = 2,     // the category holds no device
  kWdmWalkDone = 3,          // every device was visited (or the visitor stopped the walk)
};

// What the walk found out about one device.
enum WdmDeviceKind : int {
  kWdmDeviceNoProperties = 0,  // its property bag could not be bound
  kWdmDeviceNoPath = 1,        // it has no "DevicePath": not an image capture device
  kWdmDeviceNoName = 2,        // it has no "FriendlyName"
  kWdmDeviceAccepted = 3,      // an image capture device with its friendly name
};

// The size of a friendly name as the walk hands it out, terminator included.
constexpr std::size_t kWdmNameSize = 256;

// Called once per device, in the enumerator's order. `friendlyName` is the
// device's name in the ANSI code page, cut to kWdmNameSize - 1 characters
// and terminated, for an accepted device; "" otherwise. Returning false ends
// the walk there (it still releases everything it holds).
using WdmVisitor = bool (*)(WdmDeviceKind kind, const char* friendlyName, void* context);

// One record per walk: the platform's and the headless one.
struct WdmBackend {
  const char* name;
  WdmWalkResult (*walk)(WdmVisitor visit, void* context);
};

// Walks the devices of the backend in force.
WdmWalkResult WalkWdmDevices(WdmVisitor visit, void* context);

const WdmBackend& PlatformWdm();
// The backends by name ("platform", "headless"); null for another name.
const WdmBackend* FindWdmBackend(const char* name);

// Makes `backend` the walk of this module and returns the previous one;
// null goes back to the default: the backend that $HV_WDM names, else the
// platform's.
const WdmBackend* SetWdmBackend(const WdmBackend* backend);

}  // namespace os
