// When the saver next has work, so that its host can sleep between passes
// instead of asking every millisecond. During a pass the scene, its elements
// and the video-device plug-ins say how soon they will have work again (at
// once while frames move through the chain; when the device's next frame is
// due; when a flip still on its way is worth asking about again); after the
// pass the host takes the earliest of what was said and sleeps that long,
// or until a window message arrives (WindowBackend::waitMessage in
// os/window.h, os::host::WaitForMessage for the Windows screen-saver host).
//
// The host lends its record to every module and plug-in it loads
// (HVHostWake, see HV_DEFINE_HOST_WAKE), as it lends its clock. Without a
// host that lends one, what a module says goes into the module's own
// record, which nothing waits on (and which in-process tests read).
#pragma once

#include <cstdint>

#include "os/types.h"

namespace os {

// The record of what was said, one per process that lends it.
struct WakeService {
  // Work is due `ms` milliseconds from now (0: at once). Of everything said
  // between two takes the earliest time counts.
  void (*workDueIn)(uint32_t ms);
  // How many times workDueIn was called so far (wrapping): a caller compares
  // two readings to learn whether the code it called in between said anything.
  uint32_t (*statements)();
  // The earliest time said since the last take, in milliseconds from now (0
  // once it has come), and forgets it; false when nothing was said since.
  bool (*takeWorkDue)(uint32_t* ms);
};

// Said during a pass by whoever knows when its next work is due; the times
// are read on this module's clock (os/clock.h).
void WorkDueIn(uint32_t ms);
uint32_t WorkStatements();
// Taken by the host after a pass.
bool TakeWorkDue(uint32_t* ms);

// The record this module uses: the main program's when it exports
// HVHostWake (never this module's own export), else the module's own.
const WakeService& CurrentWake();
// The module's own record, never looking at the main program: what a host lends.
const WakeService& OwnWake();

}  // namespace os

// Put once into a host program (or test program) to lend its record of the
// work due to every module and plug-in it loads, so that what they say is
// what the host waits for. The program must export its symbols (CMake:
// ENABLE_EXPORTS; on Windows the dllexport is enough).
#define HV_DEFINE_HOST_WAKE() \
  extern "C" HV_EXPORT const ::os::WakeService* HVHostWake() { return &::os::OwnWake(); }
