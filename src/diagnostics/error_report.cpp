// The error report behind AppReportError: one entry in the error log and a
// message box with the pending error's explanation.
#include "diagnostics/log_file.h"
#include "diagnostics/pending_error.h"
#include "os/dialogs.h"
#include "platform/localization.h"

namespace {

// A new entry is written while the log's size plus 1 is below this: the log
// takes entries while it holds at most 199998 bytes.
constexpr int64_t kLogLimit = 200000;

}  // namespace

void CPendingError::Report() const {
  if (code == kNone) return;
  char path[260];
  BuildLogPath(path);
  CLogFile log;
  log.Open(path, 1, 1);
  char title[256] = "";
  char message[256] = "";
  GetString(kTextLogTitle, title, sizeof title);
  GetString(static_cast<unsigned int>(code), message, sizeof message);
  // Size() is -1 when the log could not be opened; the writes then fail.
  if (log.Size() + 1 < kLogLimit) {
    log.WriteLocalTime();
    log.WriteText("    ");
    log.WriteText(title);
    log.WriteText(" ");
    log.WriteText(message);
    log.WriteText("\r\n");
  }
  os::ShowMessageBox(nullptr, message, nullptr, os::kMessageBoxOk);
  log.Close();
}
