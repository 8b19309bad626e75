// System information on POSIX: the kernel's release numbers from uname.
#include <stdlib.h>
#include <sys/utsname.h>

#include "os/system_info.h"

namespace os {
namespace {

bool PosixVersion(SystemVersion* out) {
  utsname names;
  if (uname(&names) != 0) return false;
  char* end = nullptr;
  const unsigned long major = strtoul(names.release, &end, 10);
  // A release of "6.1.0-13" stops the first strtoul at the dot with 6, and the second reads 1
  // after it. Without a dot right behind the first number the minor is 0, and the call still
  // succeeds.
  const unsigned long minor = end != nullptr && *end == '.' ? strtoul(end + 1, nullptr, 10) : 0;
  *out = SystemVersion{kPlatformPosix, static_cast<uint32_t>(major), static_cast<uint32_t>(minor)};
  return true;
}

const SystemInfoBackend kPosixSystemInfo = {"posix", PosixVersion};

}  // namespace

const SystemInfoBackend& PlatformSystemInfo() { return kPosixSystemInfo; }

}  // namespace os
