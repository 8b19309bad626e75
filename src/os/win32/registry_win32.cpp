// Registry backend on Windows: the real registry below HKEY_LOCAL_MACHINE.
#include <windows.h>

#include "os/registry.h"

namespace os {
namespace {

// Implements the registry operations of a RegistryBackend with the Win32 registry calls and hands
// them out as one constant table. A walk starts at Win32OpenRoot and goes down through
// Win32OpenKey or Win32CreateKey; the value functions then work on the key reached. RegistryKey is
// an HKEY under another type, so the key handles need Win32CloseKey.
HKEY FromHandle(RegistryKey key) { return reinterpret_cast<HKEY>(key); }
RegistryKey ToHandle(HKEY key) { return reinterpret_cast<RegistryKey>(key); }

REGSAM Rights(RegistryAccess access) {
  switch (access) {
    case RegistryAccess::Query:
      return KEY_QUERY_VALUE;
    case RegistryAccess::SetValue:
      return KEY_SET_VALUE;
    case RegistryAccess::Create:
      return KEY_CREATE_SUB_KEY;
  }
  // A value outside the enumeration falls back to reading only.
  return KEY_QUERY_VALUE;
}

bool Win32OpenRoot(RegistryAccess access, RegistryKey* out) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, nullptr, 0, Rights(access), &key) != ERROR_SUCCESS) return false;
  *out = ToHandle(key);
  return true;
}

bool Win32OpenKey(RegistryKey parent, const char* name, RegistryAccess access, RegistryKey* out) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(FromHandle(parent), name, 0, Rights(access), &key) != ERROR_SUCCESS) return false;
  *out = ToHandle(key);
  return true;
}

bool Win32CreateKey(RegistryKey parent, const char* name, RegistryKey* out) {
  HKEY key = nullptr;
  // The class parameter points to non-const characters, so it gets an array rather than a literal.
  // An existing key is opened, not replaced.
  char noClass[1] = "";
  // Creating the next component of a walk needs the right to create sub-keys
  // as well as to set values.
  if (RegCreateKeyExA(FromHandle(parent), name, 0, noClass, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE | KEY_CREATE_SUB_KEY,
                      nullptr, &key, nullptr) != ERROR_SUCCESS)
    return false;
  *out = ToHandle(key);
  return true;
}

void Win32CloseKey(RegistryKey key) { RegCloseKey(FromHandle(key)); }

bool Win32QueryValue(RegistryKey key, const char* name, uint32_t* type, void* data, uint32_t* size) {
  DWORD t = 0;
  // size goes in as the capacity of data and comes out as the bytes stored. On failure it keeps
  // its old value, so a buffer that is too small looks like any other error.
  DWORD n = *size;
  if (RegQueryValueExA(FromHandle(key), name, nullptr, &t, static_cast<BYTE*>(data), &n) != ERROR_SUCCESS) return false;
  *size = n;
  if (type != nullptr) *type = t;
  return true;
}

bool Win32SetValue(RegistryKey key, const char* name, uint32_t type, const void* data, uint32_t size) {
  return RegSetValueExA(FromHandle(key), name, 0, type, static_cast<const BYTE*>(data), size) == ERROR_SUCCESS;
}

bool Win32DeleteValue(RegistryKey key, const char* name) {
  return RegDeleteValueA(FromHandle(key), name) == ERROR_SUCCESS;
}

bool Win32DeleteKey(RegistryKey parent, const char* name) {
  // RegDeleteKeyA refuses a key that still has sub-keys, so a tree has to be removed from the
  // leaves up.
  return RegDeleteKeyA(FromHandle(parent), name) == ERROR_SUCCESS;
}

// The entries are matched by position. Win32DeleteValue and Win32DeleteKey have the same
// signature, so swapping them would still compile.
const RegistryBackend kWin32Registry = {"win32",         Win32OpenRoot, Win32OpenKey,     Win32CreateKey, Win32CloseKey,
                                        Win32QueryValue, Win32SetValue, Win32DeleteValue, Win32DeleteKey};

}  // namespace

const RegistryBackend& PlatformRegistry() { return kWin32Registry; }

}  // namespace os
