/*
 * Chooses one output at construction, the caller's sink or an appended file, and sends all text
 * and numbers there; with neither, writing does nothing.
 */
#include "display/display_trace.h"

#include <cstring>

#include "os/environment.h"

DisplayTrace::DisplayTrace(const Target* target) {
  if (target != nullptr && target->sink != nullptr) {
    sink_ = target->sink;
    context_ = target->context;
    return;
  }
  if (!os::HasEnvironment("HV_DISPLAY_TRACE")) return;
  char path[300];
  std::size_t n = os::SystemDirectory(path, 260);
  if (n == 0) return;
  if (path[n - 1] != '\\' && path[n - 1] != '/') path[n++] = '/';
  // 14 bytes: the 13 characters of the name and the terminator.
  std::memcpy(path + n, "HVDISPLAY.TXT", 14);
  file_ = os::OpenFile(path, os::OpenMode::ReadWriteAppend);
}

DisplayTrace::~DisplayTrace() {
  if (file_ != os::kInvalidFile) os::CloseFile(file_);
}

void DisplayTrace::Text(const char* text) {
  if (sink_ != nullptr) {
    sink_(text, context_);
  } else if (file_ != os::kInvalidFile) {
    os::WriteFile(file_, text, std::strlen(text));
  }
}

void DisplayTrace::Number(uint32_t value) {
  // Room for 4294967295 and a terminator, filled from the end; the do loop makes 0 print as "0".
  char digits[11];
  int n = 10;
  digits[n] = '\0';
  do {
    digits[--n] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  Text(digits + n);
}
