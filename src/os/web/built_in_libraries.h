// The libraries of a WebAssembly image. In the browser (and under node)
// nothing is loaded at run time: the module, the localization library and
// the video plug-ins are linked into the one image, and the program that
// makes the image lists them here, each with the symbols it exports. The
// libraries service (os/libraries.h) then loads them "by path" as the
// other platforms do: a library is there when its file is there (a small
// file that only names it, which the build and the page put in place), and
// its handle, symbols and resources are those of its record.
#pragma once

#include <cstddef>

#include "os/types.h"

namespace os::web {

struct BuiltInSymbol {
  const char* name;
  void* address;
};

struct BuiltInLibrary {
  // The library's file below the image's directory, with '/' between
  // components: "libHVKRC.so", "plugins/HVNullVideo.so".
  const char* file;
  const BuiltInSymbol* symbols;
  std::size_t symbolCount;
};

struct BuiltInImage {
  // The image itself: this layer and whatever has no record of its own
  // (the localization library). ThisModule() is its handle, and an address
  // that no record lists belongs to it.
  const BuiltInLibrary* self;
  // The host program: what it lends to the modules (HVHostClock, ...),
  // found by FindMainProgramSymbol.
  const BuiltInLibrary* mainProgram;
  // The libraries that are loaded by path.
  const BuiltInLibrary* const* libraries;
  std::size_t libraryCount;
};

// Called once by the program that makes the image, before anything is
// loaded (a static constructor of its table is fine).
void SetBuiltInImage(const BuiltInImage* image);

// The directory that holds the image's library files: the one the page
// named (Module.hvImageDirectory), else, under node, the directory of the
// program's .js file, else "/halvard". Cut and terminated; its length.
std::size_t ImageDirectory(char* buffer, std::size_t size);

// Writes the file of every listed library that is missing below the image's
// directory (the page's memory file system starts empty). False when one
// could not be written.
bool InstallLibraryFiles();

// The handle of a library record (null for null).
HINSTANCE HandleOf(const BuiltInLibrary* library);

}  // namespace os::web
