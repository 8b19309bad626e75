// Environment backend on POSIX: setenv / unsetenv / getenv on the process environment.
#include <stdlib.h>

namespace os {

bool SetVariable(const char* name, const char* value) { return setenv(name, value, 1) == 0; }
bool RemoveVariable(const char* name) { return unsetenv(name) == 0; }
const char* ReadVariable(const char* name) { return getenv(name); }

}  // namespace os
