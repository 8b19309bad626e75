// The WDM device walk on POSIX: there is no WDM mapper and no system device
// enumerator, so the category is always empty. (Cameras are listed by the
// capture driver list, os/capture.h.)
#include "os/wdm.h"

namespace os {
namespace {

WdmWalkResult NoDevices(WdmVisitor, void*) { return kWdmWalkNoDevices; }

const WdmBackend kPosixWdm = {"posix", NoDevices};

}  // namespace

const WdmBackend& PlatformWdm() { return kPosixWdm; }

}  // namespace os
