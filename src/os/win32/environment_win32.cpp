// Environment backend on Windows. The CRT keeps its own copy of the
// environment beside the process block; both are changed, so that modules
// reading either (getenv, GetEnvironmentVariableA) see the same variables.
#include <windows.h>

#include <stdlib.h>

#include <string>

namespace os {

bool SetVariable(const char* name, const char* value) {
  const bool crt = _putenv((std::string(name) + "=" + value).c_str()) == 0;
  return SetEnvironmentVariableA(name, value) != 0 && crt;
}

bool RemoveVariable(const char* name) {
  // "NAME=" removes the variable from the CRT's copy.
  const bool crt = _putenv((std::string(name) + "=").c_str()) == 0;
  const bool process = SetEnvironmentVariableA(name, nullptr) != 0 || GetLastError() == ERROR_ENVVAR_NOT_FOUND;
  return crt && process;
}

const char* ReadVariable(const char* name) { return getenv(name); }

}  // namespace os
