// The capture driver list in the browser: one camera, the one the browser
// hands out through getUserMedia (the camera plug-in drives it), at index 0.
#include <cstdio>

#include "os/capture.h"

namespace os {
namespace {

bool WebDescription(unsigned index, char* name, std::size_t nameSize, char* version, std::size_t versionSize) {
  if (index != 0) return false;
  std::snprintf(name, nameSize, "%s", "Browser camera");
  std::snprintf(version, versionSize, "%s", "getUserMedia");
  return true;
}

const CaptureBackend kWebCapture = {"web", WebDescription};

}  // namespace

const CaptureBackend& PlatformCapture() { return kWebCapture; }

}  // namespace os
