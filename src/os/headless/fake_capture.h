// A capture driver list that tests fill: a name and a version per index.
// Installed by a test in its own module, or chosen for a whole process with
// HV_CAPTURE=headless, when it starts out as $HV_CAPTURE_DRIVERS says:
// entries separated by ';', each "name" or "name|version", an empty entry
// leaving its index unknown ("Cam A;;Cam C|1.0" knows 0 and 2).
#pragma once

#include "os/capture.h"

namespace os::headless {

class FakeCaptureDrivers {
 public:
  // Makes the fake list this module's, empty, until Uninstall.
  static void Install();
  static void Uninstall();

  // Index 0..9; other indices are ignored.
  static void Set(unsigned index, const char* name, const char* version = "");
  static void Remove(unsigned index);
  static void Clear();

  static const CaptureBackend& Backend();
};

}  // namespace os::headless
