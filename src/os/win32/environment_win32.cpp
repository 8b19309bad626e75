// Environment backend on Windows. The CRT keeps its own copy of the
// environment beside the process block; both are changed, so that modules
// reading either (getenv, GetEnvironmentVariableA) see the same variables.
#include <windows.h>

#include <stdlib.h>

#include <cstring>

#include "os/environment.h"

namespace os {

bool PutEnvironment(const char* assignment) {
  if (assignment == nullptr) return false;
  const char* equals = std::strchr(assignment, '=');
  if (equals == nullptr || equals == assignment) return false;
  const std::size_t nameLength = static_cast<std::size_t>(equals - assignment);
  char name[256];
  if (nameLength >= sizeof name) return false;
  std::memcpy(name, assignment, nameLength);
  name[nameLength] = '\0';
  // "NAME=" removes the variable from the CRT's environment.
  const bool crt = _putenv(assignment) == 0;
  const bool process = SetEnvironmentVariableA(name, equals[1] == '\0' ? nullptr : equals + 1) != 0 ||
                       (equals[1] == '\0' && GetLastError() == ERROR_ENVVAR_NOT_FOUND);
  return crt && process;
}

bool HasEnvironment(const char* name) { return name != nullptr && getenv(name) != nullptr; }

bool GetEnvironment(const char* name, char* buffer, std::size_t size) {
  if (size == 0) return false;
  buffer[0] = '\0';
  const char* value = name != nullptr ? getenv(name) : nullptr;
  if (value == nullptr) return false;
  std::size_t n = std::strlen(value);
  if (n > size - 1) n = size - 1;
  std::memcpy(buffer, value, n);
  buffer[n] = '\0';
  return true;
}

}  // namespace os
