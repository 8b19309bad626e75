// The checks every resource lookup makes before the backend is asked.
#include "os/resources.h"

namespace os {

bool FindModuleResource(HINSTANCE module, ResourceType type, uint32_t id, ResourceBytes* out) {
  if (out == nullptr) return false;
  out->data = nullptr;
  out->size = 0;
  // Windows takes integer ids as 16-bit values; anything larger would be
  // read as the address of a resource name.
  if (module == nullptr || id == 0 || id > 0xFFFFu) return false;
  if (type != ResourceType::Bitmap && type != ResourceType::Dialog && type != ResourceType::Wave) return false;
  if (!FindResourceInModule(module, type, static_cast<uint16_t>(id), out)) {
    out->data = nullptr;
    out->size = 0;
    return false;
  }
  return true;
}

}  // namespace os
