// Capture driver list on Windows: Video for Windows' capGetDriverDescriptionA.
#include <windows.h>
#include <vfw.h>

#include "os/capture.h"

namespace os {
namespace {

int Bounded(std::size_t size) { return size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(size); }

bool Win32Description(unsigned index, char* name, std::size_t nameSize, char* version, std::size_t versionSize) {
  return capGetDriverDescriptionA(index, name, Bounded(nameSize), version, Bounded(versionSize)) != FALSE;
}

const CaptureBackend kWin32Capture = {"avicap32", Win32Description};

}  // namespace

const CaptureBackend& PlatformCapture() { return kWin32Capture; }

}  // namespace os
