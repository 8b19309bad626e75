// The environment's rules, the same on every platform: "NAME=VALUE" sets,
// "NAME=" removes, values are copied cut to the caller's buffer. The
// backends only set, remove and read one variable.
#include "os/environment.h"

#include <cstring>

namespace os {

// Backend (posix/ or win32/).
bool SetVariable(const char* name, const char* value);
bool RemoveVariable(const char* name);
const char* ReadVariable(const char* name);

bool PutEnvironment(const char* assignment) {
  if (assignment == nullptr) return false;
  const char* equals = std::strchr(assignment, '=');
  if (equals == nullptr || equals == assignment) return false;
  const std::size_t nameLength = static_cast<std::size_t>(equals - assignment);
  char name[256];
  if (nameLength >= sizeof name) return false;
  std::memcpy(name, assignment, nameLength);
  name[nameLength] = '\0';
  return equals[1] == '\0' ? RemoveVariable(name) : SetVariable(name, equals + 1);
}

bool HasEnvironment(const char* name) { return name != nullptr && ReadVariable(name) != nullptr; }

bool GetEnvironment(const char* name, char* buffer, std::size_t size) {
  if (size == 0) return false;
  buffer[0] = '\0';
  const char* value = name != nullptr ? ReadVariable(name) : nullptr;
  if (value == nullptr) return false;
  std::size_t n = std::strlen(value);
  if (n > size - 1) n = size - 1;
  std::memcpy(buffer, value, n);
  buffer[n] = '\0';
  return true;
}

}  // namespace os
