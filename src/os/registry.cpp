// Dispatch to the registry store in force.
#include "os/registry.h"

namespace os {
namespace {
const RegistryBackend* gRegistry = nullptr;
// Asked afresh on each call, so a change of store takes effect with the next one. A handle does
// not tell which store it came from: a key opened before a change would be closed in the new
// store, so close keys before switching.
const RegistryBackend& Current() { return gRegistry ? *gRegistry : PlatformRegistry(); }
}  // namespace

bool OpenRegistryRoot(RegistryAccess access, RegistryKey* out) { return Current().openRoot(access, out); }
bool OpenRegistryKey(RegistryKey parent, const char* name, RegistryAccess access, RegistryKey* out) {
  return Current().openKey(parent, name, access, out);
}
bool CreateRegistryKey(RegistryKey parent, const char* name, RegistryKey* out) {
  return Current().createKey(parent, name, out);
}
void CloseRegistryKey(RegistryKey key) { Current().closeKey(key); }
bool QueryRegistryValue(RegistryKey key, const char* name, uint32_t* type, void* data, uint32_t* size) {
  return Current().queryValue(key, name, type, data, size);
}
bool SetRegistryValue(RegistryKey key, const char* name, uint32_t type, const void* data, uint32_t size) {
  return Current().setValue(key, name, type, data, size);
}
bool DeleteRegistryValue(RegistryKey key, const char* name) { return Current().deleteValue(key, name); }
bool DeleteRegistryKey(RegistryKey parent, const char* name) { return Current().deleteKey(parent, name); }

// Keeps the pointer, not a copy, so the record must outlive its use. Passing the returned pointer
// back, null included, restores the store that was in force.
const RegistryBackend* SetRegistryBackend(const RegistryBackend* backend) {
  const RegistryBackend* previous = gRegistry;
  gRegistry = backend;
  return previous;
}

}  // namespace os
