// Resource backend on Windows: the module's own resource section.
#include <windows.h>

#include "os/resources.h"

namespace os {

bool FindResourceInModule(HINSTANCE module, ResourceType type, uint16_t id, ResourceBytes* out) {
  LPCSTR typeName = nullptr;
  switch (type) {
    case ResourceType::Bitmap:
      typeName = MAKEINTRESOURCEA(2);
      break;  // RT_BITMAP
    case ResourceType::Dialog:
      typeName = MAKEINTRESOURCEA(5);
      break;  // RT_DIALOG
    case ResourceType::Wave:
      typeName = "WAVE";
      break;
  }
  // Only the base of a loaded module: FindResourceA would read the headers
  // at any address it is given.
  HMODULE loaded = nullptr;
  if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          reinterpret_cast<LPCSTR>(module), &loaded) ||
      loaded != module)
    return false;
  HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(id), typeName);
  if (found == nullptr) return false;
  const DWORD size = SizeofResource(module, found);
  HGLOBAL resource = LoadResource(module, found);
  if (resource == nullptr) return false;
  const void* data = LockResource(resource);
  if (data == nullptr) return false;
  out->data = static_cast<const uint8_t*>(data);
  out->size = size;
  return true;
}

// The system keeps the resources of every module; there is no table.
void RegisterResourceTable(const ResourceTable*) {}
void UnregisterResourceTable(const ResourceTable*) {}

}  // namespace os
