// Files: the system directory, the raw file handle under the log writer, and
// directory listings for the plug-in search.
//
// Handles are binary: the log writer applies its own text-mode rule so that
// the bytes on disk are the same on every platform. Paths may use '\' or '/'
// as the separator on every platform.
#pragma once

#include <cstddef>
#include <cstdint>

namespace os {

// The directory that holds the error log and the pack's shared plug-ins.
// (Win32 names such as GetSystemDirectory are macros there; ours avoid them.)
// Windows: GetSystemDirectoryA. POSIX: $HV_SYSTEM_DIR, else
// $XDG_STATE_HOME/halvard, else ~/.local/state/halvard, created when missing.
// Returns the length written, or 0 with an empty buffer when the directory
// cannot be determined or created, or does not fit in size - 1 characters
// (it is never cut).
std::size_t SystemDirectory(char* buffer, std::size_t size);

using FileHandle = std::intptr_t;
constexpr FileHandle kInvalidFile = -1;

enum class OpenMode {
  Read,               // read only; the file must exist
  ReadWriteAppend,    // read and write, created when missing, every write at the end
  ReadWriteTruncate,  // read and write, created when missing, cut to length 0
};

// Opens a file. New files get read and write permission for the user.
FileHandle OpenFile(const char* path, OpenMode mode);
void CloseFile(FileHandle file);
// Bytes written, or -1 on failure.
long WriteFile(FileHandle file, const void* data, std::size_t length);
// Bytes read (0 at the end), or -1 on failure.
long ReadFile(FileHandle file, void* data, std::size_t length);
// The file's length in bytes, or -1; leaves the position at the start.
int64_t FileSizeAndRewind(FileHandle file);
// Moves the position to `offset` bytes from the start; false on failure.
bool SeekFile(FileHandle file, int64_t offset);

// What a path names, as found when it is opened.
enum class FileKind {
  Missing,  // nothing that can be opened (absent, or not allowed)
  Regular,
  Directory,
  Fifo,    // a FIFO (named pipe)
  Device,  // a character or block device (/dev/zero; NUL, CON on Windows)
  Other,   // a socket or anything else
};
// Opens an existing regular file for reading, for the clip reader. The open
// itself never waits: a FIFO without a writer or a device is looked at and
// refused at once. kInvalidFile for anything but a regular file, with
// *kind (when not null) saying what the path named.
FileHandle OpenRegularFile(const char* path, FileKind* kind);
// The file's length in bytes now (the position stays), or -1.
int64_t FileLength(FileHandle file);

bool RemoveFile(const char* path);
bool FileExists(const char* path);
// The path as the platform itself writes it, for messages (on POSIX every
// '\' becomes '/'); false, with an empty text, when it does not fit.
bool PlatformPath(const char* path, char* out, std::size_t size);

// Calls each(name, context) for every regular file in `directory` (names
// only, in the platform's listing order); false when the directory cannot be read.
bool ListDirectory(const char* directory, void (*each)(const char* name, void* context), void* context);
// The same for the regular files whose names start with `start` (ASCII
// letters compared ignoring case; "" lists every file). The others are left
// out before the platform looks at them, which in a large directory is most
// of the work (Windows matches a FindFirstFileA pattern; Wine then reads the
// attributes of the matching files only). False, and nothing called, when
// `start` holds a wildcard ('*' or '?') or the directory cannot be read.
bool ListDirectoryStartingWith(const char* directory, const char* start, void (*each)(const char* name, void* context),
                               void* context);
// Whether `name` starts with `start`, ASCII letters compared ignoring case.
inline bool NameStartsWith(const char* name, const char* start) {
  for (; *start != '\0'; ++name, ++start) {
    const char a = (*name >= 'A' && *name <= 'Z') ? static_cast<char>(*name - 'A' + 'a') : *name;
    const char b = (*start >= 'A' && *start <= 'Z') ? static_cast<char>(*start - 'A' + 'a') : *start;
    if (a != b) return false;  // also at the end of `name`
  }
  return true;
}

// Whether the library at `path` may be loaded as code, asked by the plug-in
// search before each load. POSIX: not when the file, the directory that holds
// it or, for a link, the directory of the file it leads to is writable by
// group or others or belongs to another user than root and this process's
// (the way ssh treats key files); then false with the reason in `why` (cut,
// always terminated). A file that does not exist is no objection (loading it
// fails). Windows has no such modes: always true there.
bool IsSafeToLoad(const char* path, char* why, std::size_t size);

}  // namespace os
