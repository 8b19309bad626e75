/*
 * Reports a version held in one variable, which Install sets before it swaps the backend in and
 * Uninstall leaves behind when it restores the earlier one.
 */
#include "os/headless/fake_system_version.h"

namespace os::headless {
namespace {

SystemVersion gVersion = {kPlatformWindowsNT, 6, 1};
const SystemInfoBackend* gPrevious = nullptr;
bool gInstalled = false;

bool FakeVersion(SystemVersion* out) {
  *out = gVersion;
  return true;
}

const SystemInfoBackend kFakeSystemInfo = {"fake", FakeVersion};

}  // namespace

void FakeSystemVersion::Install(uint32_t platform, uint32_t major, uint32_t minor) {
  // Comes before the check, so a repeated Install changes the version reported.
  gVersion = SystemVersion{platform, major, minor};
  if (gInstalled) return;
  gPrevious = SetSystemInfoBackend(&kFakeSystemInfo);
  gInstalled = true;
}

void FakeSystemVersion::Uninstall() {
  if (!gInstalled) return;
  SetSystemInfoBackend(gPrevious);
  gPrevious = nullptr;
  gInstalled = false;
}

}  // namespace os::headless
