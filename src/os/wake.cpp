// The record of the work due, and the choice between the host's and our own.
#include "os/wake.h"

#include "os/clock.h"
#include "os/libraries.h"

namespace os {
namespace {

// The earliest moment said since the last take, on this module's clock.
struct Record {
  bool said;
  uint32_t due;
  uint32_t statements;
};

Record gRecord = {false, 0, 0};

void OwnWorkDueIn(uint32_t ms) {
  const uint32_t due = Milliseconds() + ms;
  ++gRecord.statements;
  // Compared as a difference, so that the wrap of the clock does not matter.
  if (!gRecord.said || static_cast<int32_t>(due - gRecord.due) < 0) gRecord.due = due;
  gRecord.said = true;
}

uint32_t OwnStatements() { return gRecord.statements; }

bool OwnTakeWorkDue(uint32_t* ms) {
  if (!gRecord.said) return false;
  gRecord.said = false;
  const int32_t left = static_cast<int32_t>(gRecord.due - Milliseconds());
  if (ms != nullptr) *ms = left > 0 ? static_cast<uint32_t>(left) : 0;
  return true;
}

const WakeService kOwnWake = {OwnWorkDueIn, OwnStatements, OwnTakeWorkDue};

using HostWakeFn = const WakeService* (*)();

// The main program's HVHostWake, looked up once; never our own.
HostWakeFn HostWake() {
  static bool resolved = false;
  static HostWakeFn host = nullptr;
  if (!resolved) {
    resolved = true;
    void* symbol = FindMainProgramSymbol("HVHostWake");
    if (symbol != nullptr && ModuleOf(symbol) != ThisModule()) host = reinterpret_cast<HostWakeFn>(symbol);
  }
  return host;
}

}  // namespace

const WakeService& OwnWake() { return kOwnWake; }

const WakeService& CurrentWake() {
  if (HostWakeFn host = HostWake()) {
    if (const WakeService* lent = host()) return *lent;
  }
  return kOwnWake;
}

void WorkDueIn(uint32_t ms) { CurrentWake().workDueIn(ms); }
uint32_t WorkStatements() { return CurrentWake().statements(); }
bool TakeWorkDue(uint32_t* ms) { return CurrentWake().takeWorkDue(ms); }

}  // namespace os
