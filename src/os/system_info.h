// What the saver asks about the operating system it runs on: its version,
// as the Windows version record reports it. The video input uses it to tell
// whether the capture driver list can hold the Windows 98 WDM mapper.
#pragma once

#include <cstdint>

namespace os {

// Platform ids of the Windows version record; POSIX systems report one of
// their own.
enum SystemPlatform : uint32_t {
  kPlatformWin32s = 0,
  kPlatformWindows9x = 1,  // Windows 95, 98, ME
  kPlatformWindowsNT = 2,  // the NT family
  kPlatformPosix = 100,    // Linux and the other POSIX systems
};

struct SystemVersion {
  uint32_t platform;  // a SystemPlatform
  uint32_t major;
  uint32_t minor;
};

// One record per backend: the platform's, and the fake one of
// os/headless/fake_system_version.h.
struct SystemInfoBackend {
  const char* name;
  // False when the system does not say.
  bool (*version)(SystemVersion* out);
};

// The running system's version; false (with zeros) when it cannot be told.
bool GetSystemVersion(SystemVersion* out);

const SystemInfoBackend& PlatformSystemInfo();

// Makes `backend` the one of this module and returns the previous one
// (null: the platform's). Called by tests.
const SystemInfoBackend* SetSystemInfoBackend(const SystemInfoBackend* backend);

}  // namespace os
