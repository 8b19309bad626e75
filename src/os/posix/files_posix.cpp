// Files backend on POSIX. The system directory is a per-user state directory.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "os/files.h"

namespace os {
namespace {

// Paths built by the core may use '\' between components; on POSIX that is '/'.
bool NativePath(const char* path, char* out, std::size_t size) {
  const std::size_t n = std::strlen(path);
  // The terminator counts: 4095 characters fit a buffer of 4096, while 4096 are refused with
  // nothing written to out.
  if (n + 1 > size) return false;
  for (std::size_t i = 0; i <= n; ++i) out[i] = path[i] == '\\' ? '/' : path[i];
  return true;
}

// mkdir -p for an absolute path.
bool MakeDirectories(const char* path) {
  char buffer[4096];
  if (!NativePath(path, buffer, sizeof buffer)) return false;
  // Starting behind the leading '/' keeps the root from reaching mkdir as an empty string. For
  // "/a/b" the loop makes "/a" and the call after it makes "/a/b".
  for (char* p = buffer + 1; *p != '\0'; ++p) {
    if (*p != '/') continue;
    *p = '\0';
    // A component that is there already is no failure and keeps its mode; 0700 goes only to the
    // ones made here.
    if (mkdir(buffer, 0700) != 0 && errno != EEXIST) return false;
    *p = '/';
  }
  return mkdir(buffer, 0700) == 0 || errno == EEXIST;
}

bool NonEmpty(const char* s) { return s != nullptr && s[0] != '\0'; }

}  // namespace

std::size_t SystemDirectory(char* buffer, std::size_t size) {
  if (size == 0) return 0;
  // From here on each failure leaves the caller an empty string beside the 0.
  buffer[0] = '\0';
  char path[4096];
  const char* overridden = getenv("HV_SYSTEM_DIR");
  const char* state = getenv("XDG_STATE_HOME");
  const char* home = getenv("HOME");
  int n;
  // The first usable variable wins, and one that is set but empty counts as unset. A relative
  // XDG_STATE_HOME is passed over in favour of HOME.
  if (NonEmpty(overridden)) {
    n = snprintf(path, sizeof path, "%s", overridden);
  } else if (NonEmpty(state) && state[0] == '/') {
    n = snprintf(path, sizeof path, "%s/halvard", state);
  } else if (NonEmpty(home)) {
    n = snprintf(path, sizeof path, "%s/.local/state/halvard", home);
  } else {
    return 0;
  }
  // snprintf returns the length it wanted to write, so sizeof path or more means that the path was
  // cut.
  if (n <= 0 || static_cast<std::size_t>(n) >= sizeof path) return 0;
  // A directory that does not fit is refused, never cut into another name.
  const std::size_t length = static_cast<std::size_t>(n);
  // Tested before MakeDirectories, so a buffer that is too small creates nothing on disk. A path
  // of 20 characters needs a size of 21.
  if (length > size - 1) return 0;
  if (!MakeDirectories(path)) return 0;
  std::memcpy(buffer, path, length);
  buffer[length] = '\0';
  return length;
}

FileHandle OpenFile(const char* path, OpenMode mode) {
  char native[4096];
  if (path == nullptr || !NativePath(path, native, sizeof native)) return kInvalidFile;
  // Close-on-exec keeps the descriptor out of programs this process starts.
  int flags = O_CLOEXEC;
  switch (mode) {
    case OpenMode::Read:
      flags |= O_RDONLY;
      break;
    case OpenMode::ReadWriteAppend:
      // With O_APPEND each write goes to the end of the file, wherever SeekFile has put the
      // offset; reads do follow the offset.
      flags |= O_RDWR | O_CREAT | O_APPEND;
      break;
    case OpenMode::ReadWriteTruncate:
      flags |= O_RDWR | O_CREAT | O_TRUNC;
      break;
  }
  int fd;
  do {
    // The mode matters only when the file is created, and the process's umask narrows it.
    fd = open(native, flags, 0666);
  } while (fd < 0 && errno == EINTR);
  return fd < 0 ? kInvalidFile : static_cast<FileHandle>(fd);
}

void CloseFile(FileHandle file) {
  if (file != kInvalidFile) close(static_cast<int>(file));
}

// Returns the full length or -1, never a part. When write takes 600 of 1000 bytes, the next turn
// offers the remaining 400 from p + 600. After -1, some of the data may already be in the file.
long WriteFile(FileHandle file, const void* data, std::size_t length) {
  if (file == kInvalidFile) return -1;
  const char* p = static_cast<const char*>(data);
  std::size_t done = 0;
  while (done < length) {
    const ssize_t n = write(static_cast<int>(file), p + done, length - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    done += static_cast<std::size_t>(n);
  }
  return static_cast<long>(done);
}

// Unlike WriteFile this makes one successful read at most, so the result can be shorter than
// length; 0 is the end of the file and -1 an error.
long ReadFile(FileHandle file, void* data, std::size_t length) {
  if (file == kInvalidFile) return -1;
  ssize_t n;
  do {
    n = read(static_cast<int>(file), data, length);
  } while (n < 0 && errno == EINTR);
  return static_cast<long>(n);
}

// The size is found by moving the offset, so the caller loses its place; FileLength asks without
// moving it. A pipe cannot seek and gives -1.
int64_t FileSizeAndRewind(FileHandle file) {
  if (file == kInvalidFile) return -1;
  const off_t end = lseek(static_cast<int>(file), 0, SEEK_END);
  if (end < 0) return -1;
  lseek(static_cast<int>(file), 0, SEEK_SET);
  return static_cast<int64_t>(end);
}

bool SeekFile(FileHandle file, int64_t offset) {
  // lseek accepts an offset behind the end of the file, so true does not mean that there is data
  // to read.
  return file != kInvalidFile && offset >= 0 &&
         lseek(static_cast<int>(file), static_cast<off_t>(offset), SEEK_SET) == offset;
}

// The kind is read from the open descriptor, not from the path, so it describes the very file the
// caller will read even if the name is replaced meanwhile. Missing stands for each failure to open
// as well, such as a refused permission.
FileHandle OpenRegularFile(const char* path, FileKind* kind) {
  FileKind found = FileKind::Missing;
  char native[4096];
  int fd = -1;
  if (path != nullptr && NativePath(path, native, sizeof native)) {
    // Without O_NONBLOCK a FIFO's open waits for a writer, and some devices
    // wait too; the flag is cleared again for the reads.
    do {
      // O_NOCTTY keeps a terminal opened by this name from becoming the process's controlling
      // terminal.
      fd = open(native, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
  }
  struct stat st;
  if (fd >= 0 && fstat(fd, &st) == 0) {
    if (S_ISREG(st.st_mode)) {
      found = FileKind::Regular;
    } else if (S_ISDIR(st.st_mode)) {
      found = FileKind::Directory;
    } else if (S_ISFIFO(st.st_mode)) {
      found = FileKind::Fifo;
    } else if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) {
      found = FileKind::Device;
    } else {
      found = FileKind::Other;
    }
  }
  if (found == FileKind::Regular) {
    // The current flags are fetched first so that only O_NONBLOCK changes. If that fails, the file
    // is reported as Missing and closed below.
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) found = FileKind::Missing;
  }
  if (kind != nullptr) *kind = found;
  // Only a regular file is handed over, and the caller then has to close it; a descriptor of
  // another kind is closed here.
  if (found == FileKind::Regular) return static_cast<FileHandle>(fd);
  if (fd >= 0) close(fd);
  return kInvalidFile;
}

int64_t FileLength(FileHandle file) {
  struct stat st;
  if (file == kInvalidFile || fstat(static_cast<int>(file), &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

bool RemoveFile(const char* path) {
  char native[4096];
  // unlink removes a symbolic link itself, not its target, and fails on a directory.
  return path != nullptr && NativePath(path, native, sizeof native) && unlink(native) == 0;
}

bool FileExists(const char* path) {
  char native[4096];
  struct stat st;
  // stat follows links: a directory counts as existing, a link whose target is gone does not.
  return path != nullptr && NativePath(path, native, sizeof native) && stat(native, &st) == 0;
}

bool PlatformPath(const char* path, char* out, std::size_t size) {
  if (path != nullptr && NativePath(path, out, size)) return true;
  // On failure the caller gets an empty string, provided there is room for its terminator.
  if (size > 0) out[0] = '\0';
  return false;
}

bool ListDirectoryStartingWith(const char* directory, const char* start, void (*each)(const char* name, void* context),
                               void* context) {
  char native[4096];
  // A start with '*' or '?' is refused, not taken as a pattern.
  if (directory == nullptr || start == nullptr || strpbrk(start, "*?") != nullptr ||
      !NativePath(directory, native, sizeof native))
    return false;
  DIR* dir = opendir(native);
  if (dir == nullptr) return false;
  // This descriptor belongs to dir, and closedir closes it too.
  const int dirFd = dirfd(dir);
  while (const dirent* entry = readdir(dir)) {
    if (!NameStartsWith(entry->d_name, start)) continue;
    struct stat st;
    // The name is looked up relative to the open directory, so no path has to be joined. Links are
    // followed, so a link to a regular file is listed; "." and ".." drop out as directories, and
    // an entry that has vanished is skipped.
    if (fstatat(dirFd, entry->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode)) continue;
    // The name lies in readdir's storage, so a callback that wants to keep it has to copy it.
    // Names come in the directory's own order, unsorted.
    each(entry->d_name, context);
  }
  closedir(dir);
  // True means that the directory was opened, even when no name matched.
  return true;
}

bool ListDirectory(const char* directory, void (*each)(const char* name, void* context), void* context) {
  return ListDirectoryStartingWith(directory, "", each, context);
}

namespace {

// The directory part of an absolute path ("/" for a file at the root).
void ParentOf(const char* path, char* out, std::size_t size) {
  snprintf(out, size, "%s", path);
  // "/x/y.so" gives "/x", "/y.so" gives "/", and a bare "y.so" gives ".".
  char* slash = strrchr(out, '/');
  if (slash == nullptr) {
    snprintf(out, size, ".");
  } else if (slash == out) {
    out[1] = '\0';
  } else {
    *slash = '\0';
  }
}

// One file or directory: its owner must be root or this user, and neither
// its group nor others may write to it. Missing is no objection.
bool OwnedAndClosed(const char* what, const char* path, char* why, std::size_t size) {
  struct stat st;
  if (stat(path, &st) != 0) return true;
  // The effective user is compared, the one whose rights the process acts with.
  const uid_t me = geteuid();
  if (st.st_uid != 0 && st.st_uid != me) {
    snprintf(why, size, "%s %s belongs to user %u, neither root nor this user (%u)", what, path,
             static_cast<unsigned>(st.st_uid), static_cast<unsigned>(me));
    return false;
  }
  // Mode 0755 passes, while 0775 is refused for its group write bit (0020).
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    snprintf(why, size, "%s %s is writable by group or others (mode %04o)", what, path,
             static_cast<unsigned>(st.st_mode & 07777));
    return false;
  }
  return true;
}

}  // namespace

bool IsSafeToLoad(const char* path, char* why, std::size_t size) {
  char unused[1];
  // With size 0 the reason goes to a one-byte buffer, where each message is cut to its terminator,
  // so why may then be null.
  if (size == 0) {
    why = unused;
    size = sizeof unused;
  }
  why[0] = '\0';
  char native[4096];
  if (path == nullptr || !NativePath(path, native, sizeof native)) return true;
  // Whoever may write to the directory a name is in may put another file there.
  char directory[4096];
  ParentOf(native, directory, sizeof directory);
  if (!OwnedAndClosed("its directory", directory, why, size)) return false;
  char real[PATH_MAX];
  // realpath follows each link, so the checks below look at the file that would really be loaded.
  if (realpath(native, real) == nullptr) return true;
  if (!OwnedAndClosed("the file", real, why, size)) return false;
  char realDirectory[4096];
  ParentOf(real, realDirectory, sizeof realDirectory);
  // When "/a/y.so" links to "/b/y.so", "/a" was checked above and "/b" is checked here. Without a
  // link the two names agree, and the second check is left out.
  if (strcmp(realDirectory, directory) != 0 && !OwnedAndClosed("the directory", realDirectory, why, size)) return false;
  return true;
}

}  // namespace os
