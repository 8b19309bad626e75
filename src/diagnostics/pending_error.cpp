/*
 * Holds the module's one pending error in a file-local object and maps video device results to
 * text ids.
 */
#include "diagnostics/pending_error.h"

namespace {
CPendingError gPendingError;
}

CPendingError& CPendingError::Instance() { return gPendingError; }

void CPendingError::RaiseDeviceError(int32_t result) {
  switch (result) {
    case 0:
      Set(kNone, 0);
      break;
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
    case 8:
    case 9:
      // Result 3, for example, is recorded as code 7 with detail 3.
      Set(result + 4, result);
      break;
    case 10:
      Set(27, 10);
      break;
    case 11:
      Set(22, 11);
      break;
    case 12:
      Set(19, 12);
      break;
    case 13:
      Set(21, 13);
      break;
    case 14:
      Set(20, 14);
      break;
    default:
      break;
  }
}
