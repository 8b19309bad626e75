// System information in the browser: neither Windows nor a kernel the page
// can ask; a POSIX-like platform of unknown version.
#include "os/system_info.h"

namespace os {
namespace {

bool WebVersion(SystemVersion* out) {
  *out = SystemVersion{kPlatformPosix, 0, 0};
  return true;
}

const SystemInfoBackend kWebSystemInfo = {"web", WebVersion};

}  // namespace

const SystemInfoBackend& PlatformSystemInfo() { return kWebSystemInfo; }

}  // namespace os
