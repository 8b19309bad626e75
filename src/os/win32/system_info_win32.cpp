// System information on Windows: GetVersionExA with the 148-byte version record.
#include <windows.h>

#include "os/system_info.h"

namespace os {
namespace {

bool Win32Version(SystemVersion* out) {
  OSVERSIONINFOA info;
  // Five 4-byte DWORDs and the 128-char szCSDVersion make 20 + 128 = 148 bytes.
  static_assert(sizeof info == 148, "the version record of GetVersionExA");
  ZeroMemory(&info, sizeof info);
  // GetVersionExA tells by this size which record it was given and fails without it, so it is set
  // after the zeroing. A failure leaves `out` untouched.
  info.dwOSVersionInfoSize = sizeof info;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  if (!GetVersionExA(&info)) return false;
#pragma GCC diagnostic pop
  *out = SystemVersion{info.dwPlatformId, info.dwMajorVersion, info.dwMinorVersion};
  return true;
}

const SystemInfoBackend kWin32SystemInfo = {"win32", Win32Version};

}  // namespace

const SystemInfoBackend& PlatformSystemInfo() { return kWin32SystemInfo; }

}  // namespace os
