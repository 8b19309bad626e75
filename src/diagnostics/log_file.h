// The error log's file writer, shared by the error report and the crash
// report, and the entry that both build in memory before it reaches the log.
//
// Files are written in text mode by the writer's own rule, the same on every
// platform: every line feed written reaches the file as carriage return and
// line feed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "os/files.h"

// One entry of the error log, built in memory by the text-mode rule so that
// it reaches the log in a single write: entries that several processes
// append at once never mix their lines. Text beyond the capacity is dropped.
class LogEntry {
 public:
  static constexpr std::size_t kCapacity = 2048;

  void Text(const char* text);
  void Decimal(uint64_t value);  // unsigned decimal digits
  void Hex(uint64_t value);      // "0x", lower-case digits, no leading zeros
  // The local time in the 24-character asctime form and a line feed.
  void LocalTime();

  const char* Data() const { return bytes_; }
  std::size_t Size() const { return used_; }

 private:
  void Append(const char* data, std::size_t length);

  char bytes_[kCapacity];
  std::size_t used_ = 0;
};

class CLogFile {
 public:
  CLogFile() = default;
  ~CLogFile() { Close(); }
  CLogFile(const CLogFile&) = delete;
  CLogFile& operator=(const CLogFile&) = delete;

  // write 0: read only. write with append: read and write, created when
  // missing, every write at the end. write without append: read and write,
  // created, cut to length 0. A failed open leaves an invalid handle, on
  // which every write fails.
  bool Open(const char* path, int write, int append);
  void Close();
  bool IsOpen() const { return handle_ != os::kInvalidFile; }

  // Writes `length` bytes (taken as 16-bit); returns how many of them were
  // written (line feeds count once), 0 when the write fails.
  uint16_t Write(const void* data, uint32_t length);
  uint16_t WriteText(const char* text);
  uint16_t WriteDecimal(uint64_t value);  // unsigned decimal digits
  uint16_t WriteHex(uint64_t value);      // "0x", lower-case digits, no leading zeros
  // The local time in the 24-character asctime form and a line feed.
  uint16_t WriteLocalTime();
  // The entry's bytes as they are (already in text mode), in one write;
  // false when it fails.
  bool WriteEntry(const LogEntry& entry);

  // The file's length in bytes (-1 when not open); rewinds to the start
  // (append-mode writes still go to the end).
  int64_t Size();

 private:
  os::FileHandle handle_ = os::kInvalidFile;
};

// A new entry is added while the log's size plus 1 is below this: the log
// takes entries while it holds at most 199998 bytes.
constexpr int64_t kLogSizeLimit = 200000;

// The error log's path: the system directory, one backslash unless it
// already ends in '\' or '/', then "HVERRORS.TXT". False, with an empty
// text, when the system directory cannot be determined or the path does
// not fit in 259 characters: no log is written then.
bool BuildLogPath(char out[260]);
// The same rule for a given directory text (an empty text gets the
// backslash too). False, with an empty text, when the path does not fit.
bool BuildLogPathFrom(const char* directory, char out[260]);

// What became of an entry for the error log.
enum class LogResult {
  kWritten,
  kFull,         // the log holds 199999 bytes or more: no entry added
  kNoDirectory,  // the system directory cannot be determined
  kPathTooLong,  // the log's path in the system directory does not fit
  kCannotWrite,  // the log cannot be opened or written
};

// Appends the entry to the error log (created when missing) while the log
// holds at most 199998 bytes, opened and closed for this entry alone. An
// entry that cannot be added is said on standard error, with where and why,
// and the entry's own text.
LogResult AppendToErrorLog(const LogEntry& entry);
