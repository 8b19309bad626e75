// A separate module that answers what the environment looks like from
// where it stands (the CRT's getenv, and on Windows the process block too).
#include <cstdlib>
#include <cstring>

#include "os/types.h"

#if defined(_WIN32)
#include <windows.h>
#endif

extern "C" HV_EXPORT int ProbeEnvironment(const char* name, char* value, int size) {
  const char* crt = std::getenv(name);
#if defined(_WIN32)
  char process[256];
  const DWORD n = GetEnvironmentVariableA(name, process, sizeof process);
  const bool inProcess = n > 0 && n < sizeof process;
  if ((crt != nullptr) != inProcess) return -1;  // the two copies disagree
#endif
  if (crt == nullptr) return 0;
  std::strncpy(value, crt, static_cast<std::size_t>(size) - 1);
  value[size - 1] = '\0';
  return 1;
}

// What this module's clock reads: the test program lends its own.
#include "os/clock.h"
extern "C" HV_EXPORT uint32_t ProbeMilliseconds() { return os::Milliseconds(); }
extern "C" HV_EXPORT int64_t ProbeCalendarSeconds() { return os::CalendarSeconds(); }

// What this module says of its next work goes to the test program's record.
#include "os/wake.h"
extern "C" HV_EXPORT void ProbeWorkDueIn(uint32_t ms) { os::WorkDueIn(ms); }
extern "C" HV_EXPORT uint32_t ProbeWorkStatements() { return os::WorkStatements(); }
