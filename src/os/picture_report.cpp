/*
 * Keeps the result of the first lookup, found or not; a symbol that lies in this module itself
 * counts as no host.
 */
#include "os/picture_report.h"

#include "os/libraries.h"

namespace os {

PictureReportFn HostPictureReport() {
  static bool resolved = false;
  static PictureReportFn host = nullptr;
  if (!resolved) {
    resolved = true;
    void* symbol = FindMainProgramSymbol("HVHostPictureReport");
    if (symbol != nullptr && ModuleOf(symbol) != ThisModule()) host = reinterpret_cast<PictureReportFn>(symbol);
  }
  return host;
}

}  // namespace os
