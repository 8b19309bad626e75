// A system version that tests choose (Windows 98, NT, ...), so that the
// rules that depend on it can be tried on any machine.
#pragma once

#include <cstdint>

#include "os/system_info.h"

namespace os::headless {

class FakeSystemVersion {
 public:
  // Makes this module report the given version until Uninstall.
  static void Install(uint32_t platform, uint32_t major, uint32_t minor);
  static void Uninstall();
};

}  // namespace os::headless
