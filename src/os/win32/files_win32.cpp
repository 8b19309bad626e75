// Files backend on Windows: the system directory, CRT file handles in binary
// mode, FindFirstFileA listings.
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cstring>

#include "os/files.h"

namespace os {

// Gives the rest of the program files, paths and directory listings through CRT descriptors and
// Win32 calls. OpenFile and OpenRegularFile hand out a descriptor as a FileHandle; the read,
// write, seek and length functions take it, and CloseFile ends it. The position belongs to the
// descriptor, so reads, writes and seeks on one handle affect each other. Failure comes back as
// kInvalidFile, -1, 0 or false, and the functions that take a handle accept kInvalidFile.
std::size_t SystemDirectory(char* buffer, std::size_t size) {
  if (size == 0) return 0;
  buffer[0] = '\0';
  char path[MAX_PATH + 1];
  const UINT n = GetSystemDirectoryA(path, sizeof path);
  // A result of sizeof path or more is the size the system would need, not a length; path holds no
  // usable name then.
  if (n == 0 || n >= sizeof path) return 0;
  // A directory that does not fit is refused, never cut into another name.
  const std::size_t length = n;
  // size is at least 1 here, so size - 1 cannot wrap. A directory of 19 characters needs a size of
  // 20: 19 > 19 is false and the terminator lands in buffer[19].
  if (length > size - 1) return 0;
  std::memcpy(buffer, path, length);
  buffer[length] = '\0';
  return length;
}

FileHandle OpenFile(const char* path, OpenMode mode) {
  if (path == nullptr) return kInvalidFile;
  // Binary mode keeps the CRT from turning \n into \r\n and from taking Ctrl+Z as the end of the
  // file. _O_NOINHERIT keeps the descriptor out of child processes.
  int flags = _O_BINARY | _O_NOINHERIT;
  switch (mode) {
    case OpenMode::Read:
      flags |= _O_RDONLY;
      break;
    case OpenMode::ReadWriteAppend:
      // _O_APPEND moves to the end before each write, so SeekFile on such a handle steers reads
      // but not writes.
      flags |= _O_RDWR | _O_CREAT | _O_APPEND;
      break;
    case OpenMode::ReadWriteTruncate:
      flags |= _O_RDWR | _O_CREAT | _O_TRUNC;
      break;
  }
  const int fd = _open(path, flags, _S_IREAD | _S_IWRITE);
  return fd < 0 ? kInvalidFile : static_cast<FileHandle>(fd);
}

void CloseFile(FileHandle file) {
  if (file != kInvalidFile) _close(static_cast<int>(file));
}

long WriteFile(FileHandle file, const void* data, std::size_t length) {
  if (file == kInvalidFile) return -1;
  const char* p = static_cast<const char*>(data);
  std::size_t done = 0;
  while (done < length) {
    // Pieces are at most 65536 bytes, and a short write resumes at done. With full writes, 150000
    // bytes go out as 65536, 65536 and 18928.
    const std::size_t chunk = length - done > 0x10000 ? 0x10000 : length - done;
    const int n = _write(static_cast<int>(file), p + done, static_cast<unsigned>(chunk));
    // Zero counts as failure too, or the loop would never end. Earlier pieces may already be in
    // the file when -1 is returned.
    if (n <= 0) return -1;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<long>(done);
}

long ReadFile(FileHandle file, void* data, std::size_t length) {
  if (file == kInvalidFile) return -1;
  // _read refuses counts above INT_MAX. The result may be less than asked for, and 0 means the end
  // of the file.
  if (length > 0x7fffffff) length = 0x7fffffff;
  return _read(static_cast<int>(file), data, static_cast<unsigned>(length));
}

int64_t FileSizeAndRewind(FileHandle file) {
  if (file == kInvalidFile) return -1;
  const __int64 end = _lseeki64(static_cast<int>(file), 0, SEEK_END);
  if (end < 0) return -1;
  _lseeki64(static_cast<int>(file), 0, SEEK_SET);
  return static_cast<int64_t>(end);
}

bool SeekFile(FileHandle file, int64_t offset) {
  return file != kInvalidFile && offset >= 0 && _lseeki64(static_cast<int>(file), offset, SEEK_SET) == offset;
}

FileHandle OpenRegularFile(const char* path, FileKind* kind) {
  // Missing also stands for a file that exists but cannot be opened; only Regular comes with a
  // valid handle.
  FileKind found = FileKind::Missing;
  int fd = -1;
  const DWORD attributes = path != nullptr ? GetFileAttributesA(path) : INVALID_FILE_ATTRIBUTES;
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    found = FileKind::Directory;
  } else if (path != nullptr) {
    // Others may go on writing, truncating or removing the file meanwhile.
    HANDLE handle = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      switch (GetFileType(handle)) {
        case FILE_TYPE_DISK:
          found = FileKind::Regular;
          break;
        case FILE_TYPE_CHAR:
          found = FileKind::Device;
          break;
        case FILE_TYPE_PIPE:
          found = FileKind::Fifo;
          break;
        default:
          found = FileKind::Other;
          break;
      }
      if (found == FileKind::Regular) {
        // On success the descriptor owns the Win32 handle, and CloseFile closes both. That is why
        // CloseHandle below runs only while fd is negative.
        fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
        if (fd < 0) found = FileKind::Missing;
      }
      if (fd < 0) CloseHandle(handle);
    }
  }
  if (kind != nullptr) *kind = found;
  return fd < 0 ? kInvalidFile : static_cast<FileHandle>(fd);
}

int64_t FileLength(FileHandle file) {
  struct _stati64 st;
  if (file == kInvalidFile || _fstati64(static_cast<int>(file), &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

bool RemoveFile(const char* path) { return path != nullptr && DeleteFileA(path) != 0; }

bool FileExists(const char* path) { return path != nullptr && GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES; }

bool PlatformPath(const char* path, char* out, std::size_t size) {
  const std::size_t n = path != nullptr ? std::strlen(path) : 0;
  if (path == nullptr || n + 1 > size) {
    if (size > 0) out[0] = '\0';
    return false;
  }
  std::memcpy(out, path, n + 1);
  return true;
}

bool ListDirectoryStartingWith(const char* directory, const char* start, void (*each)(const char* name, void* context),
                               void* context) {
  if (directory == nullptr || start == nullptr || std::strpbrk(start, "*?") != nullptr) return false;
  char pattern[MAX_PATH + 3];
  const std::size_t n = std::strlen(directory);
  const std::size_t s = std::strlen(start);
  // The 3 covers an added separator, the '*' and the terminator, so directory and start together
  // may have at most MAX_PATH characters.
  if (n + s + 3 > sizeof pattern) return false;
  std::memcpy(pattern, directory, n);
  std::size_t at = n;
  if (at == 0 || (pattern[at - 1] != '\\' && pattern[at - 1] != '/')) pattern[at++] = '\\';
  std::memcpy(pattern + at, start, s);
  at += s;
  pattern[at++] = '*';
  pattern[at] = '\0';
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(pattern, &found);
  // No match in an existing directory is a successful empty listing; a missing directory gives
  // another error and so false.
  if (search == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;
  do {
    // The pattern also matches by the short (8.3) name: the long one decides.
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 && NameStartsWith(found.cFileName, start))
      each(found.cFileName, context);
  } while (FindNextFileA(search, &found));
  FindClose(search);
  return true;
}

bool ListDirectory(const char* directory, void (*each)(const char* name, void* context), void* context) {
  return ListDirectoryStartingWith(directory, "", each, context);
}

// Windows keeps no owner-and-mode bits of the POSIX kind: nothing to check
// here (where plug-ins may be put is the installation's business).
bool IsSafeToLoad(const char*, char* why, std::size_t size) {
  if (size > 0) why[0] = '\0';
  return true;
}

}  // namespace os
