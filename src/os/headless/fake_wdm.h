// A WDM device list that tests set: devices of every kind the walk can meet
// (accepted with a name, or failing one of the property reads), and how the
// walk ends when it cannot start (no COM, no enumerator). Installed by a
// test in its own module; HV_WDM=headless chooses it for a whole process,
// where it starts out empty.
#pragma once

#include "os/wdm.h"

namespace os::headless {

class FakeWdmDevices {
 public:
  static constexpr int kMaxDevices = 16;

  // Makes the fake list this module's, empty, until Uninstall.
  static void Install();
  static void Uninstall();

  // No devices, the walk able to start, no walk counted.
  static void Clear();
  // A device at the end of the list (ignored once kMaxDevices are listed);
  // the name counts only for an accepted device.
  static void Add(WdmDeviceKind kind, const char* friendlyName = "");
  // The walk fails to start: kWdmWalkNoCom or kWdmWalkNoEnumerator; any
  // other value lets it start again.
  static void FailWalk(WdmWalkResult how);
  // Walks that ran since Clear (or the start).
  static int Walks();

  static const WdmBackend& Backend();
};

}  // namespace os::headless
