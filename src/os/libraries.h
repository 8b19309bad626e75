// Shared libraries: the plug-ins, the localization library, and the handle
// of the module this code lives in.
#pragma once

#include <cstddef>

#include "os/types.h"

namespace os {

using LibraryHandle = void*;

// True for a path that names a file independently of the current directory
// ("/x/y.so"; "C:\x\y.dll", "\\server\share\y.dll").
bool IsAbsolutePath(const char* path);

// Loads a library by its full path; a relative path or a bare file name is
// refused (null), so that nothing is ever picked up from the current directory.
LibraryHandle LoadLibraryByPath(const char* fullPath);
void* FindSymbol(LibraryHandle library, const char* name);
void FreeLibrary(LibraryHandle library);

// The module (executable or shared library) that contains `address`; with no
// argument, the module that contains this layer.
HINSTANCE ModuleOf(const void* address);
HINSTANCE ThisModule();

// A symbol the main program exports (on POSIX: its global scope), or null.
void* FindMainProgramSymbol(const char* name);

// Full path of a module's file (cut, always terminated); 0 on failure.
std::size_t ModuleFilePath(HINSTANCE module, char* buffer, std::size_t size);

}  // namespace os
