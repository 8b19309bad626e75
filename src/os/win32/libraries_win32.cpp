// Library backend on Windows: LoadLibraryExA by full path, with the
// library's own directory searched for what it imports.
#include <windows.h>

#include <cstring>

#include "os/libraries.h"

namespace os {

// Loads shared libraries, looks up their symbols and finds the module and file behind an address.
// LoadLibraryByPath accepts only what IsAbsolutePath allows; its handle serves FindSymbol until
// FreeLibrary gives it back. The handles from ModuleOf and ThisModule are borrowed and must not be
// freed.
bool IsAbsolutePath(const char* path) {
  if (path == nullptr) return false;
  const auto slash = [](char c) { return c == '\\' || c == '/'; };
  if (slash(path[0]) && slash(path[1])) return true;  // \\server\share\...
  const char d = path[0];
  // "C:name" is refused because it depends on the drive's current directory. The tests run left to
  // right, so a short string such as "C" is never read past its terminator.
  return ((d >= 'A' && d <= 'Z') || (d >= 'a' && d <= 'z')) && path[1] == ':' && slash(path[2]);
}

LibraryHandle LoadLibraryByPath(const char* fullPath) {
  if (!IsAbsolutePath(fullPath)) return nullptr;
  // No error box for a library that cannot be loaded; the caller reports it.
  const UINT previous = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  // The altered search order is defined only for absolute paths, hence the check above.
  HMODULE module = LoadLibraryExA(fullPath, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  SetErrorMode(previous);
  return reinterpret_cast<LibraryHandle>(module);
}

void* FindSymbol(LibraryHandle library, const char* name) {
  if (library == nullptr) return nullptr;
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void FreeLibrary(LibraryHandle library) {
  // Without the leading :: the name would find this function instead of the Win32 one.
  if (library != nullptr) ::FreeLibrary(static_cast<HMODULE>(library));
}

void* FindMainProgramSymbol(const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA(nullptr), name));
}

HINSTANCE ModuleOf(const void* address) {
  HMODULE module = nullptr;
  if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          static_cast<LPCSTR>(address), &module))
    return nullptr;
  return module;
}

// Its own address identifies the module containing this code, which may be a DLL rather than the
// main program.
HINSTANCE ThisModule() { return ModuleOf(reinterpret_cast<const void*>(&ThisModule)); }

std::size_t ModuleFilePath(HINSTANCE module, char* buffer, std::size_t size) {
  if (size == 0 || module == nullptr) return 0;
  buffer[0] = '\0';
  char path[MAX_PATH + 1];
  const DWORD n = GetModuleFileNameA(module, path, sizeof path);
  if (n == 0 || n >= sizeof path) return 0;
  std::size_t length = n;
  // A long path is cut to fit: size 5 keeps 4 characters and the terminator.
  if (length > size - 1) length = size - 1;
  std::memcpy(buffer, path, length);
  buffer[length] = '\0';
  return length;
}

}  // namespace os
