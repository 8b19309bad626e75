// The configuration store below HKEY_LOCAL_MACHINE: keys opened one path
// component at a time, and named values read, written and deleted in them.
// The registry helpers (settings/registry_key.h) walk their paths through it;
// nothing else in the saver calls it.
//
// Windows: the real registry. POSIX: one text file in the REGEDIT4 form
// ($HV_REGISTRY_FILE, else $XDG_CONFIG_HOME/halvard/registry.reg, else
// ~/.config/halvard/registry.reg), parsed again whenever it changed and
// replaced atomically under a lock by every change (through a link, its
// target; in the file's own mode). A file that is not a regular file, or one
// the user may not write, is never replaced. Key and value names compare
// without regard to letter case on both.
#pragma once

#include <cstddef>
#include <cstdint>

namespace os {

// An open key. Every handle that an open or create hands out is closed
// exactly once with CloseRegistryKey.
using RegistryKey = std::uintptr_t;

// Value types, with the registry's own numbers.
enum RegistryType : uint32_t {
  kRegistryString = 1,  // REG_SZ: the text and its terminating zero
  kRegistryBinary = 3,  // REG_BINARY
  kRegistryDword = 4,   // REG_DWORD: 4 bytes, little-endian
};

enum class RegistryAccess {
  Query,     // read values
  SetValue,  // write and delete values
  Create,    // create sub-keys (the root, before a create walk)
};

// One record per store: the platform's, or one a test puts in front of it.
struct RegistryBackend {
  const char* name;
  // HKEY_LOCAL_MACHINE itself.
  bool (*openRoot)(RegistryAccess access, RegistryKey* out);
  // An existing sub-key of `parent`; `name` is one path component (an
  // empty name opens `parent` again).
  bool (*openKey)(RegistryKey parent, const char* name, RegistryAccess access, RegistryKey* out);
  // A sub-key of `parent`, created when missing, open for setting values
  // and creating sub-keys of its own.
  bool (*createKey)(RegistryKey parent, const char* name, RegistryKey* out);
  void (*closeKey)(RegistryKey key);
  // Reads a value (name "" is the key's default value) into data, which
  // holds *size bytes; on success *size is the value's length and *type its
  // type. A value longer than *size fails and leaves data unspecified.
  bool (*queryValue)(RegistryKey key, const char* name, uint32_t* type, void* data, uint32_t* size);
  bool (*setValue)(RegistryKey key, const char* name, uint32_t type, const void* data, uint32_t size);
  // False when the value does not exist.
  bool (*deleteValue)(RegistryKey key, const char* name);
  // Deletes an empty sub-key of `parent` (one without sub-keys of its own).
  bool (*deleteKey)(RegistryKey parent, const char* name);
};

bool OpenRegistryRoot(RegistryAccess access, RegistryKey* out);
bool OpenRegistryKey(RegistryKey parent, const char* name, RegistryAccess access, RegistryKey* out);
bool CreateRegistryKey(RegistryKey parent, const char* name, RegistryKey* out);
void CloseRegistryKey(RegistryKey key);
bool QueryRegistryValue(RegistryKey key, const char* name, uint32_t* type, void* data, uint32_t* size);
bool SetRegistryValue(RegistryKey key, const char* name, uint32_t type, const void* data, uint32_t size);
bool DeleteRegistryValue(RegistryKey key, const char* name);
bool DeleteRegistryKey(RegistryKey parent, const char* name);

// The platform's store.
const RegistryBackend& PlatformRegistry();

// Makes `backend` the store of this module and returns the previous one
// (null: the platform's). Tests put a record in front of the platform's to
// count handles or to make chosen writes fail.
const RegistryBackend* SetRegistryBackend(const RegistryBackend* backend);

#if !defined(_WIN32)
// The registry file in use (cut, always terminated); 0 when no location is
// known (no $HV_REGISTRY_FILE, $XDG_CONFIG_HOME or $HOME).
std::size_t RegistryFilePath(char* buffer, std::size_t size);
#endif

}  // namespace os
