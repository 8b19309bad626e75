// The error report behind AppReportError: one entry in the error log and a
// message box with the pending error's explanation.
#include "diagnostics/log_file.h"
#include "diagnostics/pending_error.h"
#include "localization/localization.h"
#include "os/dialogs.h"

void CPendingError::Report() const {
  if (code == kNone) return;
  char title[256] = "";
  char message[256] = "";
  GetString(kTextLogTitle, title, sizeof title);
  GetString(static_cast<unsigned int>(code), message, sizeof message);
  LogEntry entry;
  entry.LocalTime();
  entry.Text("    ");
  entry.Text(title);
  entry.Text(" ");
  entry.Text(message);
  entry.Text("\r\n");
  // A log that is full or cannot be written takes no entry (said on
  // standard error); the box comes all the same.
  AppendToErrorLog(entry);
  os::ShowMessageBox(nullptr, message, nullptr, os::kMessageBoxOk);
}
