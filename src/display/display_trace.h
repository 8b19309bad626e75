// The display-mode trace that the mode choice writes: off by default. With
// the environment variable HV_DISPLAY_TRACE present its lines are appended
// to HVDISPLAY.TXT in the system directory, beside the error log; a display
// given a target with a sink (a test's) hands them to the sink instead.
#pragma once

#include <cstdint>

#include "os/files.h"

class DisplayTrace {
 public:
  using Sink = void (*)(const char* text, void* context);
  // Where a display's traces go: the sink with its context when one is
  // set, else the default above.
  struct Target {
    Sink sink = nullptr;
    void* context = nullptr;
  };

  // One trace to `target` (null: the default): opens the debug log when it
  // is on, closes it at the end.
  explicit DisplayTrace(const Target* target);
  ~DisplayTrace();
  DisplayTrace(const DisplayTrace&) = delete;
  DisplayTrace& operator=(const DisplayTrace&) = delete;

  // Text exactly as given (lines end with carriage return and line feed).
  void Text(const char* text);
  void Number(uint32_t value);  // decimal

 private:
  Sink sink_ = nullptr;
  void* context_ = nullptr;
  os::FileHandle file_ = os::kInvalidFile;
};
