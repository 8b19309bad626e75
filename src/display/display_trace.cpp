#include "display/display_trace.h"

#include <cstring>

#include "os/environment.h"

CDisplayTrace::CDisplayTrace(const Target* target) {
  if (target != nullptr && target->sink != nullptr) {
    sink = target->sink;
    context = target->context;
    return;
  }
  if (!os::HasEnvironment("HV_DISPLAY_TRACE")) return;
  char path[300];
  std::size_t n = os::SystemDirectory(path, 260);
  if (n == 0) return;
  if (path[n - 1] != '\\' && path[n - 1] != '/') path[n++] = '/';
  std::memcpy(path + n, "HVDISPLAY.TXT", 14);
  file = os::OpenFile(path, os::OpenMode::ReadWriteAppend);
}

CDisplayTrace::~CDisplayTrace() {
  if (file != os::kInvalidFile) os::CloseFile(file);
}

void CDisplayTrace::Text(const char* text) {
  if (sink != nullptr) {
    sink(text, context);
  } else if (file != os::kInvalidFile) {
    os::WriteFile(file, text, std::strlen(text));
  }
}

void CDisplayTrace::Number(uint32_t value) {
  char digits[11];
  int n = 10;
  digits[n] = '\0';
  do {
    digits[--n] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  Text(digits + n);
}
