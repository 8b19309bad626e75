/*
 * Explains a failed run to the user by how the error log's size changed. A caller takes
 * ErrorLogSize before the run and passes it to ErrorLogNote afterwards, which measures again and,
 * if the log did not grow, probes the file to find out why. Stop requests are handed on from the
 * os layer.
 */
#include "run_end.h"

#include "diagnostics/log_file.h"
#include "os/files.h"
#include "os/stop_requests.h"

namespace hostapp {

bool StopRequested() { return os::StopRequested(); }

int64_t ErrorLogSize() {
  char path[260];
  if (!BuildLogPath(path)) return -1;
  const os::FileHandle log = os::OpenFile(path, os::OpenMode::Read);
  const int64_t size = os::FileSizeAndRewind(log);
  os::CloseFile(log);
  return size;
}

std::string ErrorLogNote(int64_t before, bool expected) {
  char path[260];
  if (!BuildLogPath(path)) {
    char directory[4096];
    // Asking for the directory again tells the two causes of a missing path apart; the buffer is
    // larger than the path's, so an overlong directory can still be shown.
    if (os::SystemDirectory(directory, sizeof directory) == 0)
      return ", and no error log was written: the system directory cannot be determined or created";
    return std::string(", and no error log was written: its path in ") + directory + " does not fit in 259 characters";
  }
  char shown[260];
  os::PlatformPath(path, shown, sizeof shown);
  const int64_t after = ErrorLogSize();
  // A missing log (-1) counts as 0 bytes, so one that now exists but is empty (after = 0) does not
  // pass for an entry.
  if (after > (before > 0 ? before : 0)) return std::string("; the error log ") + shown + " has the details";
  // Nothing was added: try the log as the saver would, leaving no new file behind.
  const bool existed = os::FileExists(path);
  const os::FileHandle log = os::OpenFile(path, os::OpenMode::ReadWriteAppend);
  const bool writable = log != os::kInvalidFile;
  os::CloseFile(log);
  if (writable && !existed) os::RemoveFile(path);
  if (!writable) return std::string(", and its error log ") + shown + " cannot be written";
  if (after + 1 >= kLogSizeLimit)
    return std::string(", and its error log ") + shown + " is full (" + std::to_string(after) +
           " bytes): it took no entry";
  if (expected) return std::string(", and its error log ") + shown + " took no entry for it";
  return "";
}

}  // namespace hostapp
