// The error log's file writer, shared by the error report and the crash
// report: one local object per entry, opened, written and closed.
//
// Files are written in text mode by the writer's own rule, the same on every
// platform: every line feed written reaches the file as carriage return and
// line feed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "os/files.h"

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
  bool IsOpen() const { return handle != os::kInvalidFile; }

  // Writes `length` bytes (taken as 16-bit); returns how many of them were
  // written (line feeds count once), 0 when the write fails.
  uint16_t Write(const void* data, uint32_t length);
  uint16_t WriteText(const char* text);
  uint16_t WriteDecimal(uint64_t value);  // unsigned decimal digits
  uint16_t WriteHex(uint64_t value);      // "0x", lower-case digits, no leading zeros
  // The local time in the 24-character asctime form and a line feed.
  uint16_t WriteLocalTime();

  // The file's length in bytes (-1 when not open); rewinds to the start
  // (append-mode writes still go to the end).
  int64_t Size();

 private:
  os::FileHandle handle = os::kInvalidFile;
};

// The error log's path: the system directory, one backslash unless it
// already ends in '\' or '/' (an empty text gets one too), then
// "HVERRORS.TXT"; cut to 259 characters and a terminating zero.
void BuildLogPath(char out[260]);
// The same rule for a given directory text.
void BuildLogPathFrom(const char* directory, char out[260]);
