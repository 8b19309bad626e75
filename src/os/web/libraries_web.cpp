// Library backend of a WebAssembly image: the libraries linked into the
// image (built_in_libraries.h), loaded by the full path of their file and
// addressed by the record's address as their handle.
#include <emscripten.h>
#include <errno.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "os/files.h"
#include "os/libraries.h"
#include "os/web/built_in_libraries.h"

// Every lookup runs over one registered image record: its libraries, its own record and its main
// program. SetBuiltInImage has to come first; until then loads, symbol searches and module queries
// find nothing. InstallLibraryFiles puts a small text file for each library below the image
// directory, and LoadLibraryByPath then wants both a regular file at the path and a listed library
// of the same base name. The handle is checked by FromHandle against the known records before
// FindSymbol or ModuleFilePath reads through it. The directory is the host's hvImageDirectory,
// else the script's real directory under node, else a fixed default.
EM_JS(int, hv_web_image_directory, (char* buffer, int size), {
  var directory = Module['hvImageDirectory'];
  if (!directory && typeof process !== 'undefined' && process.versions && process.versions.node &&
      typeof __dirname !== 'undefined') {
    directory = require('fs').realpathSync(__dirname);
  }
  if (!directory) directory = '/halvard';
  return stringToUTF8(directory, buffer, size);
});

namespace os {
namespace web {
namespace {

// Borrowed, not copied or freed here: the record and the libraries it points to must outlive the
// handles given out.
const BuiltInImage* gImage = nullptr;

const char* BaseName(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash != nullptr ? slash + 1 : path;
}

// Compares addresses before any field is read, so a foreign pointer gives null instead of being
// followed.
const BuiltInLibrary* FromHandle(const void* handle) {
  if (gImage == nullptr || handle == nullptr) return nullptr;
  if (handle == gImage->self || handle == gImage->mainProgram) return static_cast<const BuiltInLibrary*>(handle);
  for (std::size_t i = 0; i < gImage->libraryCount; ++i) {
    if (handle == gImage->libraries[i]) return gImage->libraries[i];
  }
  return nullptr;
}

// Only the exact address of a listed symbol matches, not one further inside the same function or
// data.
bool Lists(const BuiltInLibrary* library, const void* address) {
  if (library == nullptr) return false;
  for (std::size_t i = 0; i < library->symbolCount; ++i) {
    if (library->symbols[i].address == address) return true;
  }
  return false;
}

// The library of the file at `path`: a regular file below any directory
// whose name is that of a listed library's file.
const BuiltInLibrary* ByFile(const char* path) {
  if (gImage == nullptr) return nullptr;
  for (std::size_t i = 0; i < gImage->libraryCount; ++i) {
    const BuiltInLibrary* library = gImage->libraries[i];
    // Both sides are cut to their base name, so a library listed as "plugins/a.so" matches
    // "/x/a.so". Of two libraries with the same base name the first listed wins.
    if (std::strcmp(BaseName(library->file), BaseName(path)) == 0) return library;
  }
  return nullptr;
}

}  // namespace

void SetBuiltInImage(const BuiltInImage* image) { gImage = image; }

HINSTANCE HandleOf(const BuiltInLibrary* library) {
  return reinterpret_cast<HINSTANCE>(const_cast<BuiltInLibrary*>(library));
}

// Returns the length without the terminator, and 0 when there is no room or no text.
std::size_t ImageDirectory(char* buffer, std::size_t size) {
  if (size == 0) return 0;
  buffer[0] = '\0';
  const int n = hv_web_image_directory(buffer, static_cast<int>(size));
  return n > 0 ? static_cast<std::size_t>(n) : 0;
}

// A failure makes the result false but does not end the loop, so the remaining libraries still get
// their files.
bool InstallLibraryFiles() {
  if (gImage == nullptr) return false;
  char directory[1024];
  if (ImageDirectory(directory, sizeof directory) == 0) return false;
  // An existing directory is as good as a new one, which lets this run again.
  bool ok = mkdir(directory, 0755) == 0 || errno == EEXIST;
  for (std::size_t i = 0; i < gImage->libraryCount; ++i) {
    const BuiltInLibrary* library = gImage->libraries[i];
    char path[1200];
    const int n = std::snprintf(path, sizeof path, "%s/%s", directory, library->file);
    // snprintf returns the length the whole path needs, so 1200 or more means it was cut; a cut
    // path would name another file.
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof path) {
      ok = false;
      continue;
    }
    // A file already there keeps its content and its mode.
    if (FileExists(path)) continue;
    // The directories on the way ("plugins/").
    for (char* p = path + std::strlen(directory) + 1; *p != '\0'; ++p) {
      // The path is ended at each slash for one mkdir: with "/halvard/plugins/a.so" it is briefly
      // "/halvard/plugins", then the slash returns.
      if (*p != '/') continue;
      *p = '\0';
      if (mkdir(path, 0755) != 0 && errno != EEXIST) ok = false;
      *p = '/';
    }
    const FileHandle file = OpenFile(path, OpenMode::ReadWriteTruncate);
    char text[160];
    const int length = std::snprintf(text, sizeof text, "built into this image: %s\n", BaseName(library->file));
    // ok stands last so that an earlier failure does not short-circuit the write.
    ok = file != kInvalidFile && length > 0 && WriteFile(file, text, static_cast<std::size_t>(length)) == length && ok;
    CloseFile(file);
    // Only this user may change what is loaded (the plug-in search refuses others' files).
    if (chmod(path, 0644) != 0) ok = false;
  }
  return ok;
}

}  // namespace web

bool IsAbsolutePath(const char* path) { return path != nullptr && path[0] == '/'; }

LibraryHandle LoadLibraryByPath(const char* fullPath) {
  if (!IsAbsolutePath(fullPath)) return nullptr;
  const web::BuiltInLibrary* library = web::ByFile(fullPath);
  if (library == nullptr) return nullptr;
  FileKind kind = FileKind::Missing;
  // The file is opened only to learn its kind; its content plays no part, since the code is
  // already in the image.
  const FileHandle file = OpenRegularFile(fullPath, &kind);
  CloseFile(file);
  if (kind != FileKind::Regular) return nullptr;
  return const_cast<web::BuiltInLibrary*>(library);
}

void* FindSymbol(LibraryHandle handle, const char* name) {
  const web::BuiltInLibrary* library = web::FromHandle(handle);
  if (library == nullptr || name == nullptr) return nullptr;
  for (std::size_t i = 0; i < library->symbolCount; ++i) {
    if (std::strcmp(library->symbols[i].name, name) == 0) return library->symbols[i].address;
  }
  return nullptr;
}

// Linked into the image, a library stays for as long as the image does.
void FreeLibrary(LibraryHandle) {}

void* FindMainProgramSymbol(const char* name) {
  return web::gImage != nullptr && web::gImage->mainProgram != nullptr
             ? FindSymbol(const_cast<web::BuiltInLibrary*>(web::gImage->mainProgram), name)
             : nullptr;
}

// Record addresses and library symbols are tried first, then the main program's symbols. An
// address that no table lists is taken to belong to the image itself.
HINSTANCE ModuleOf(const void* address) {
  const web::BuiltInImage* image = web::gImage;
  if (image == nullptr) return nullptr;
  if (address == image->self || address == image->mainProgram)
    return web::HandleOf(static_cast<const web::BuiltInLibrary*>(address));
  for (std::size_t i = 0; i < image->libraryCount; ++i) {
    if (address == image->libraries[i] || web::Lists(image->libraries[i], address))
      return web::HandleOf(image->libraries[i]);
  }
  // Lists accepts null, so an image without a main program passes through here to the fallback.
  if (web::Lists(image->mainProgram, address)) return web::HandleOf(image->mainProgram);
  return web::HandleOf(image->self);
}

HINSTANCE ThisModule() { return web::gImage != nullptr ? web::HandleOf(web::gImage->self) : nullptr; }

std::size_t ModuleFilePath(HINSTANCE module, char* buffer, std::size_t size) {
  if (size == 0) return 0;
  buffer[0] = '\0';
  const web::BuiltInLibrary* library = web::FromHandle(module);
  if (library == nullptr) return 0;
  char directory[1024];
  if (web::ImageDirectory(directory, sizeof directory) == 0) return 0;
  const int n = std::snprintf(buffer, size, "%s/%s", directory, library->file);
  // The terminator needs a byte too: "/halvard/a.so" has 13 characters and fits only from size 14
  // on. A path that does not fit is emptied, never handed out cut.
  if (n <= 0 || static_cast<std::size_t>(n) >= size) {
    buffer[0] = '\0';
    return 0;
  }
  return static_cast<std::size_t>(n);
}

}  // namespace os
