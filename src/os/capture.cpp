// Dispatch to the capture driver list in force.
#include "os/capture.h"

#include <cstring>

#include "os/environment.h"
#include "os/headless/fake_capture.h"

namespace os {
namespace {

// The backend set by SetCaptureBackend, not owned; null leaves the choice to Current.
const CaptureBackend* gCapture = nullptr;

const CaptureBackend& Current() {
  // An explicitly set backend wins, then the one named in HV_CAPTURE, then the platform's. An
  // unknown name falls through to the platform's, and the variable is read again on each call.
  if (gCapture != nullptr) return *gCapture;
  char name[32];
  if (GetEnvironment("HV_CAPTURE", name, sizeof name)) {
    if (const CaptureBackend* chosen = FindCaptureBackend(name)) return *chosen;
  }
  return PlatformCapture();
}

void Empty(char* buffer, std::size_t size) {
  if (buffer != nullptr && size > 0) buffer[0] = '\0';
}

}  // namespace

bool CaptureDriverDescription(unsigned index, char* name, std::size_t nameSize, char* version,
                              std::size_t versionSize) {
  // Cleared first, so that even a rejected index leaves empty texts.
  Empty(name, nameSize);
  Empty(version, versionSize);
  if (index > kMaxCaptureDriverIndex || name == nullptr || nameSize == 0) return false;
  // A caller may omit the version; the driver then still gets a valid one-byte buffer.
  char ignored[1];
  if (version == nullptr || versionSize == 0) {
    version = ignored;
    versionSize = sizeof ignored;
  }
  if (Current().driverDescription(index, name, nameSize, version, versionSize)) {
    name[nameSize - 1] = '\0';
    version[versionSize - 1] = '\0';
    return true;
  }
  // Removes whatever a failed query may have written.
  Empty(name, nameSize);
  Empty(version, versionSize);
  return false;
}

const CaptureBackend* FindCaptureBackend(const char* name) {
  if (name == nullptr) return nullptr;
  if (std::strcmp(name, "platform") == 0) return &PlatformCapture();
  if (std::strcmp(name, "headless") == 0) return &headless::FakeCaptureDrivers::Backend();
  return nullptr;
}

// Returns the previous setting so that a caller can restore it later.
const CaptureBackend* SetCaptureBackend(const CaptureBackend* backend) {
  const CaptureBackend* previous = gCapture;
  gCapture = backend;
  return previous;
}

}  // namespace os
