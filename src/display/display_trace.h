// The display-mode trace that the mode choice writes: off by default. A
// test can catch the lines with a sink; with the environment variable
// HV_DISPLAY_TRACE present they are appended to HVDISPLAY.TXT in the system
// directory, beside the error log.
#pragma once

#include <cstdint>

#include "os/files.h"

class CDisplayTrace {
 public:
  using Sink = void (*)(const char* text, void* context);
  // Where every trace goes from now on (null: back to the default).
  static void SetSink(Sink sink, void* context);

  // One trace: opens the debug log when it is on, closes it at the end.
  CDisplayTrace();
  ~CDisplayTrace();
  CDisplayTrace(const CDisplayTrace&) = delete;
  CDisplayTrace& operator=(const CDisplayTrace&) = delete;

  // Text exactly as given (lines end with carriage return and line feed).
  void Text(const char* text);
  void Number(uint32_t value);  // decimal

 private:
  os::FileHandle file = os::kInvalidFile;
};
