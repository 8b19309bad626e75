// Dispatch to the WDM device walk in force.
#include "os/wdm.h"

#include <cstring>

#include "os/environment.h"
#include "os/headless/fake_wdm.h"

namespace os {
namespace {

const WdmBackend* gWdm = nullptr;

const WdmBackend& Current() {
  // A backend set through SetWdmBackend wins over $HV_WDM, which is read afresh on each walk while
  // none is set; a name FindWdmBackend does not know falls through to the platform's walk.
  if (gWdm != nullptr) return *gWdm;
  char name[32];
  if (GetEnvironment("HV_WDM", name, sizeof name)) {
    if (const WdmBackend* chosen = FindWdmBackend(name)) return *chosen;
  }
  return PlatformWdm();
}

bool Ignore(WdmDeviceKind, const char*, void*) { return true; }

}  // namespace

WdmWalkResult WalkWdmDevices(WdmVisitor visit, void* context) {
  // A null visitor becomes Ignore, which returns true, so backends can call the visitor without
  // testing it.
  return Current().walk(visit != nullptr ? visit : Ignore, context);
}

const WdmBackend* FindWdmBackend(const char* name) {
  if (name == nullptr) return nullptr;
  if (std::strcmp(name, "platform") == 0) return &PlatformWdm();
  if (std::strcmp(name, "headless") == 0) return &headless::FakeWdmDevices::Backend();
  return nullptr;
}

const WdmBackend* SetWdmBackend(const WdmBackend* backend) {
  const WdmBackend* previous = gWdm;
  gWdm = backend;
  return previous;
}

}  // namespace os
