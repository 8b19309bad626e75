/*
 * Builds error-log entries in memory and appends them to a size-limited file in the system
 * directory. LogEntry turns each line feed into two bytes while the text is collected, so its
 * bytes later go out untouched through CLogFile::WriteEntry. CLogFile's other writers do the same
 * translation on the way to the file. AppendToErrorLog ties the parts together: it finds the path,
 * opens the log, checks its size, writes, and reports a failure on standard error.
 */
#include "diagnostics/log_file.h"

#include <cstdio>
#include <cstring>

#include "os/clock.h"

namespace {

// The number's digits at the end of `digits`; returns where they start.
int DecimalDigits(uint64_t value, char (&digits)[21]) {
  // Filled from the back, so no reversal is needed: 305 ends with at = 18 and three characters.
  // The loop body runs before the test, so 0 still gives one digit. The largest 64-bit value has
  // 20 digits, and no terminator is written, so callers pass the length.
  int at = sizeof digits;
  do {
    digits[--at] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  return at;
}

// "0x" and the number's hexadecimal digits at the end of `digits`.
int HexDigits(uint64_t value, char (&digits)[18]) {
  // The worst case, 16 digits and the two-character prefix, fills the array exactly.
  int at = sizeof digits;
  do {
    digits[--at] = "0123456789abcdef"[value & 15];
    value >>= 4;
  } while (value != 0);
  digits[--at] = 'x';
  digits[--at] = '0';
  return at;
}

// The 24 characters of the local time and a line feed.
void LocalTimeLine(char (&text)[26]) {
  os::LocalTimeText(text);
  // Position 24 gets the line feed whatever the clock put there; callers pass the length 25
  // instead of searching for a terminator.
  text[24] = '\n';
}

constexpr char kLogName[] = "HVERRORS.TXT";

}  // namespace

void LogEntry::Append(const char* data, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) {
    // A line feed needs room for both its bytes, so a carriage return never gets in alone. With
    // 2047 bytes used, a line feed is refused and the rest of this call's text is dropped with it.
    const std::size_t needed = data[i] == '\n' ? 2 : 1;
    if (used_ + needed > kCapacity) return;
    if (data[i] == '\n') bytes_[used_++] = '\r';
    bytes_[used_++] = data[i];
  }
}

void LogEntry::Text(const char* text) {
  if (text != nullptr) Append(text, std::strlen(text));
}

void LogEntry::Decimal(uint64_t value) {
  char digits[21];
  const int at = DecimalDigits(value, digits);
  Append(digits + at, sizeof digits - at);
}

void LogEntry::Hex(uint64_t value) {
  char digits[18];
  const int at = HexDigits(value, digits);
  Append(digits + at, sizeof digits - at);
}

void LogEntry::LocalTime() {
  char text[26];
  LocalTimeLine(text);
  Append(text, 25);
}

bool CLogFile::Open(const char* path, int write, int append) {
  // Lets one object be opened repeatedly without losing the earlier handle.
  Close();
  // When write is 0, append has no effect.
  const os::OpenMode mode = write == 0    ? os::OpenMode::Read
                            : append != 0 ? os::OpenMode::ReadWriteAppend
                                          : os::OpenMode::ReadWriteTruncate;
  handle_ = os::OpenFile(path, mode);
  return IsOpen();
}

void CLogFile::Close() {
  if (handle_ != os::kInvalidFile) os::CloseFile(handle_);
  // Resetting the handle makes a second Close harmless, such as the destructor's after an explicit
  // call.
  handle_ = os::kInvalidFile;
}

uint16_t CLogFile::Write(const void* data, uint32_t length) {
  // Only the low 16 bits count: a length of 65537 writes one byte.
  const uint16_t count = static_cast<uint16_t>(length);
  if (!IsOpen() || data == nullptr) return 0;
  // Translate line feeds in chunks; every chunk is written whole.
  const char* in = static_cast<const char*>(data);
  char chunk[1024];
  std::size_t used = 0;
  for (uint16_t i = 0; i < count; ++i) {
    if (in[i] == '\n') chunk[used++] = '\r';
    chunk[used++] = in[i];
    // One input byte can add two output bytes, so the chunk goes out as soon as fewer than two are
    // free. At most 1022 are in use before a step, which keeps used within 1024. The last input
    // byte flushes what remains.
    if (used >= sizeof chunk - 1 || i + 1 == count) {
      // A short write counts as a failure and gives 0, although earlier chunks may already be in
      // the file.
      if (os::WriteFile(handle_, chunk, used) != static_cast<long>(used)) return 0;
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
  const int at = DecimalDigits(value, digits);
  return Write(digits + at, static_cast<uint32_t>(sizeof digits - at));
}

uint16_t CLogFile::WriteHex(uint64_t value) {
  char digits[18];
  const int at = HexDigits(value, digits);
  return Write(digits + at, static_cast<uint32_t>(sizeof digits - at));
}

uint16_t CLogFile::WriteLocalTime() {
  char text[26];
  LocalTimeLine(text);
  return Write(text, 25);
}

bool CLogFile::WriteEntry(const LogEntry& entry) {
  // Bypasses Write, which would put a second carriage return before every line feed.
  return IsOpen() && os::WriteFile(handle_, entry.Data(), entry.Size()) == static_cast<long>(entry.Size());
}

int64_t CLogFile::Size() { return IsOpen() ? os::FileSizeAndRewind(handle_) : -1; }

bool BuildLogPath(char out[260]) {
  char directory[260];
  out[0] = '\0';
  if (os::SystemDirectory(directory, sizeof directory) == 0) return false;
  return BuildLogPathFrom(directory, out);
}

bool BuildLogPathFrom(const char* directory, char out[260]) {
  constexpr std::size_t kMax = 260;
  const std::size_t n = std::strlen(directory);
  const bool separated = n > 0 && (directory[n - 1] == '\\' || directory[n - 1] == '/');
  // The name's terminator is left out here and added back in the check below. "C:\Windows" gives
  // 10 + 1 + 12 = 23 characters, 24 bytes with the terminator.
  const std::size_t length = n + (separated ? 0 : 1) + sizeof kLogName - 1;
  if (length + 1 > kMax) {
    out[0] = '\0';
    return false;
  }
  std::memcpy(out, directory, n);
  std::size_t at = n;
  if (!separated) out[at++] = '\\';
  // Copies the name with its terminator, which ends the whole path.
  std::memcpy(out + at, kLogName, sizeof kLogName);
  return true;
}

namespace {

// Says on standard error why an entry did not reach the log, with the
// entry's text (its carriage returns left out) so that it is not lost.
void SayNotWritten(LogResult result, const char* path, const char* directory, int64_t size, const LogEntry& entry) {
  char shown[260];
  os::PlatformPath(path, shown, sizeof shown);
  char reason[400];
  switch (result) {
    case LogResult::kNoDirectory:
      std::snprintf(reason, sizeof reason, "no error log: the system directory cannot be determined or created");
      break;
    case LogResult::kPathTooLong:
      // The directory may be up to 4095 characters long; cutting it at 300 keeps the whole
      // sentence within reason.
      std::snprintf(reason, sizeof reason, "no error log: its path in %.300s does not fit in 259 characters",
                    directory);
      break;
    case LogResult::kFull:
      std::snprintf(reason, sizeof reason, "the error log %s is full (%lld bytes); no entry was added", shown,
                    static_cast<long long>(size));
      break;
    default:
      std::snprintf(reason, sizeof reason, "the error log %s cannot be written", shown);
      break;
  }
  // One byte more than a full entry, for the terminator.
  char text[LogEntry::kCapacity + 1];
  std::size_t n = 0;
  for (std::size_t i = 0; i < entry.Size(); ++i) {
    if (entry.Data()[i] != '\r') text[n++] = entry.Data()[i];
  }
  while (n > 0 && text[n - 1] == '\n') --n;
  text[n] = '\0';
  std::fprintf(stderr, "HVKRC: %s; the entry was:\n%s\n", reason, text);
}

}  // namespace

LogResult AppendToErrorLog(const LogEntry& entry) {
  char path[260];
  // Much larger than BuildLogPath's own buffer, so that a directory too long for the log path can
  // still be fetched and told apart from a missing one.
  char directory[4096] = "";
  LogResult result = LogResult::kWritten;
  int64_t size = -1;
  if (!BuildLogPath(path)) {
    // Either there is no system directory, or it is too long for the log's path.
    result = os::SystemDirectory(directory, sizeof directory) == 0 ? LogResult::kNoDirectory : LogResult::kPathTooLong;
  } else {
    CLogFile log;
    log.Open(path, 1, 1);
    size = log.Size();  // -1 when the log could not be opened
    // The size is checked before the entry is added, so the file can pass the limit by part of one
    // entry: 199998 bytes plus a full 2048 makes 202046, and then it counts as full.
    if (size >= 0 && size + 1 >= kLogSizeLimit) {
      result = LogResult::kFull;
    } else if (size < 0 || !log.WriteEntry(entry)) {
      result = LogResult::kCannotWrite;
    }
  }
  // The log has gone out of scope and is closed by now.
  if (result != LogResult::kWritten) SayNotWritten(result, path, directory, size, entry);
  return result;
}
