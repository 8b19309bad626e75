/*
 * Walks a fixed list of devices that tests add, calling the visitor for each until it returns
 * false, or reports a failure set beforehand. Install empties the list and swaps the backend in,
 * and Uninstall puts the earlier one back.
 */
#include "os/headless/fake_wdm.h"

#include <cstring>

namespace os::headless {
namespace {

struct Device {
  WdmDeviceKind kind;
  char name[kWdmNameSize];
};

Device gDevices[FakeWdmDevices::kMaxDevices] = {};
int gCount = 0;
WdmWalkResult gFailure = kWdmWalkDone;  // kWdmWalkDone: the walk starts
int gWalks = 0;
const WdmBackend* gPrevious = nullptr;
bool gInstalled = false;

void Copy(char* out, std::size_t size, const char* text, std::size_t length) {
  if (length > size - 1) length = size - 1;
  std::memcpy(out, text, length);
  out[length] = '\0';
}

void Append(WdmDeviceKind kind, const char* name, std::size_t length) {
  if (gCount >= FakeWdmDevices::kMaxDevices) return;
  Device& d = gDevices[gCount++];
  d.kind = kind;
  // Other kinds get an empty name, whatever the caller passed.
  if (kind == kWdmDeviceAccepted) {
    Copy(d.name, sizeof d.name, name, length);
  } else {
    d.name[0] = '\0';
  }
}

WdmWalkResult FakeWalk(WdmVisitor visit, void* context) {
  // Counted first, so walks that fail or find nothing are included.
  ++gWalks;
  if (gFailure == kWdmWalkNoCom || gFailure == kWdmWalkNoEnumerator) return gFailure;
  if (gCount == 0) return kWdmWalkNoDevices;
  for (int i = 0; i < gCount; ++i) {
    // A visitor that stops the walk early still gets kWdmWalkDone as the result.
    if (!visit(gDevices[i].kind, gDevices[i].name, context)) break;
  }
  return kWdmWalkDone;
}

const WdmBackend kFakeWdm = {"headless", FakeWalk};

}  // namespace

void FakeWdmDevices::Install() {
  Clear();
  if (gInstalled) return;
  gPrevious = SetWdmBackend(&kFakeWdm);
  gInstalled = true;
}

void FakeWdmDevices::Uninstall() {
  if (!gInstalled) return;
  SetWdmBackend(gPrevious);
  gPrevious = nullptr;
  gInstalled = false;
}

void FakeWdmDevices::Clear() {
  // The entries stay in place; Append overwrites both fields before an entry counts again.
  gCount = 0;
  gFailure = kWdmWalkDone;
  gWalks = 0;
}

void FakeWdmDevices::Add(WdmDeviceKind kind, const char* friendlyName) {
  const char* name = friendlyName != nullptr ? friendlyName : "";
  Append(kind, name, std::strlen(name));
}

void FakeWdmDevices::FailWalk(WdmWalkResult how) { gFailure = how; }

int FakeWdmDevices::Walks() { return gWalks; }

const WdmBackend& FakeWdmDevices::Backend() { return kFakeWdm; }

}  // namespace os::headless
