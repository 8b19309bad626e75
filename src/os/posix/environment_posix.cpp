// Environment backend on POSIX: setenv / unsetenv on the process environment.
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
  if (equals[1] == '\0') return unsetenv(name) == 0;
  return setenv(name, equals + 1, 1) == 0;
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
