// Dispatch to the system-information backend in force.
#include "os/system_info.h"

namespace os {
namespace {
const SystemInfoBackend* gSystemInfo = nullptr;
}  // namespace

bool GetSystemVersion(SystemVersion* out) {
  *out = SystemVersion{0, 0, 0};
  const SystemInfoBackend& backend = gSystemInfo ? *gSystemInfo : PlatformSystemInfo();
  // A backend may have written part of the record before it failed, so the zeros are put back
  // afterwards and a false result does not carry half a version.
  if (backend.version(out)) return true;
  *out = SystemVersion{0, 0, 0};
  return false;
}

const SystemInfoBackend* SetSystemInfoBackend(const SystemInfoBackend* backend) {
  const SystemInfoBackend* previous = gSystemInfo;
  gSystemInfo = backend;
  return previous;
}

}  // namespace os
