#include "diagnostics/log_file.h"

#include <cstring>

#include "os/clock.h"

bool CLogFile::Open(const char* path, int write, int append) {
  Close();
  const os::OpenMode mode = write == 0   ? os::OpenMode::Read
                            : append != 0 ? os::OpenMode::ReadWriteAppend
                                          : os::OpenMode::ReadWriteTruncate;
  handle = os::OpenFile(path, mode);
  return IsOpen();
}

void CLogFile::Close() {
  if (handle != os::kInvalidFile) os::CloseFile(handle);
  handle = os::kInvalidFile;
}

uint16_t CLogFile::Write(const void* data, uint32_t length) {
  const uint16_t count = static_cast<uint16_t>(length);
  if (!IsOpen() || data == nullptr) return 0;
  // Translate line feeds in chunks; every chunk is written whole.
  const char* in = static_cast<const char*>(data);
  char chunk[1024];
  std::size_t used = 0;
  for (uint16_t i = 0; i < count; ++i) {
    if (in[i] == '\n') chunk[used++] = '\r';
    chunk[used++] = in[i];
    if (used >= sizeof chunk - 1 || i + 1 == count) {
      if (os::WriteFile(handle, chunk, used) != static_cast<long>(used)) return 0;
      used = 0;
    }
  }
  return count;
}

uint16_t CLogFile::WriteText(const char* text) {
  return text != nullptr ? Write(text, static_cast<uint32_t>(std::strlen(text))) : 0;
}

uint16_t CLogFile::WriteDecimal(uint64_t value) {
  char digits[21];
  int at = sizeof digits;
  do {
    digits[--at] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  return Write(digits + at, static_cast<uint32_t>(sizeof digits - at));
}

uint16_t CLogFile::WriteHex(uint64_t value) {
  char digits[18];
  int at = sizeof digits;
  do {
    digits[--at] = "0123456789abcdef"[value & 15];
    value >>= 4;
  } while (value != 0);
  digits[--at] = 'x';
  digits[--at] = '0';
  return Write(digits + at, static_cast<uint32_t>(sizeof digits - at));
}

uint16_t CLogFile::WriteLocalTime() {
  char text[26];
  os::LocalTimeText(text);
  text[24] = '\n';
  return Write(text, 25);
}

int64_t CLogFile::Size() { return IsOpen() ? os::FileSizeAndRewind(handle) : -1; }

void BuildLogPath(char out[260]) {
  char directory[260];
  os::SystemDirectory(directory, sizeof directory);
  BuildLogPathFrom(directory, out);
}

void BuildLogPathFrom(const char* directory, char out[260]) {
  constexpr std::size_t kMax = 260;
  std::size_t n = 0;
  while (directory[n] != '\0' && n + 1 < kMax) {
    out[n] = directory[n];
    ++n;
  }
  out[n] = '\0';
  if ((n == 0 || (out[n - 1] != '\\' && out[n - 1] != '/')) && n + 1 < kMax) {
    out[n++] = '\\';
    out[n] = '\0';
  }
  static const char kName[] = "HVERRORS.TXT";
  for (std::size_t i = 0; kName[i] != '\0' && n + 1 < kMax; ++i) out[n++] = kName[i];
  out[n] = '\0';
}
