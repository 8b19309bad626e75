// Cameras as the capture driver list sees them: a driver name and version
// text for each index 0 to 9. The video settings check a stored camera
// choice against it; the device list and the capture preview build on it.
//
// Windows: the Video-for-Windows driver list (capGetDriverDescriptionA).
// POSIX: index i is /dev/video<i>, named by the card name its driver reports,
// its version the driver's version. Headless: a list that tests set
// (os/headless/fake_capture.h), or that $HV_CAPTURE_DRIVERS gives a whole
// process when $HV_CAPTURE is "headless".
#pragma once

#include <cstddef>

namespace os {

// The highest index the driver list can hold.
constexpr unsigned kMaxCaptureDriverIndex = 9;

// One record per driver list: the platform's and the headless one.
struct CaptureBackend {
  const char* name;
  // The driver at `index`: its name and version text, each cut to its
  // buffer and terminated. False when the list has no driver there.
  bool (*driverDescription)(unsigned index, char* name, std::size_t nameSize, char* version, std::size_t versionSize);
};

// The driver at `index` of the list in force. False for an index the list
// does not know (and for any index above 9); the buffers then hold "".
bool CaptureDriverDescription(unsigned index, char* name, std::size_t nameSize, char* version, std::size_t versionSize);

const CaptureBackend& PlatformCapture();
// The backends by name ("platform", "headless"); null for another name.
const CaptureBackend* FindCaptureBackend(const char* name);

// Makes `backend` the list of this module and returns the previous one;
// null goes back to the default: the backend that $HV_CAPTURE names, else
// the platform's.
const CaptureBackend* SetCaptureBackend(const CaptureBackend* backend);

}  // namespace os
