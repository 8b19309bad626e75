// Library backend on POSIX: dlopen by full path. A module's handle is its
// load address, as on Windows.
#include <dlfcn.h>
#include <unistd.h>

#include <cstring>

#include "os/libraries.h"

namespace os {

bool IsAbsolutePath(const char* path) { return path != nullptr && path[0] == '/'; }

LibraryHandle LoadLibraryByPath(const char* fullPath) {
  if (!IsAbsolutePath(fullPath)) return nullptr;
  return dlopen(fullPath, RTLD_NOW | RTLD_LOCAL);
}

void* FindSymbol(LibraryHandle library, const char* name) {
  return library != nullptr ? dlsym(library, name) : nullptr;
}

void FreeLibrary(LibraryHandle library) {
  if (library != nullptr) dlclose(library);
}

void* FindMainProgramSymbol(const char* name) {
  // The program's global scope: the program itself and what it linked.
  void* program = dlopen(nullptr, RTLD_NOW);
  if (program == nullptr) return nullptr;
  void* symbol = dlsym(program, name);
  dlclose(program);
  return symbol;
}

HINSTANCE ModuleOf(const void* address) {
  Dl_info info;
  if (dladdr(address, &info) == 0) return nullptr;
  return static_cast<HINSTANCE>(info.dli_fbase);
}

HINSTANCE ThisModule() { return ModuleOf(reinterpret_cast<const void*>(&ThisModule)); }

std::size_t ModuleFilePath(HINSTANCE module, char* buffer, std::size_t size) {
  if (size == 0 || module == nullptr) return 0;
  buffer[0] = '\0';
  Dl_info info;
  // The load address lies inside the module's first mapped segment.
  if (dladdr(module, &info) == 0 || info.dli_fbase != static_cast<void*>(module) || info.dli_fname == nullptr) return 0;
  const char* name = info.dli_fname;
  char resolved[4096];
  if (name[0] != '/') {
    // The main program is reported by the name it was started with.
    const ssize_t n = readlink("/proc/self/exe", resolved, sizeof resolved - 1);
    if (n <= 0) return 0;
    resolved[n] = '\0';
    name = resolved;
  }
  std::size_t length = std::strlen(name);
  if (length > size - 1) length = size - 1;
  std::memcpy(buffer, name, length);
  buffer[length] = '\0';
  return length;
}

}  // namespace os
