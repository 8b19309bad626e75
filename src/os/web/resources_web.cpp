// Resource backend of a WebAssembly image: the tables the build generates
// into each module (cmake/HvResources.cmake), found as on Linux: tables
// registered under a module's handle, else the one its HvResourceTable
// export hands out (a library's record in the image lists it).
#include "os/libraries.h"
#include "os/resources.h"

namespace os {
namespace {

struct Registered {
  const ResourceTable* table;
  HINSTANCE module;
};
constexpr int kMaxTables = 32;
Registered gTables[kMaxTables];  // constant-initialised: safe for static constructors

bool Search(const ResourceTable* table, ResourceType type, uint16_t id, ResourceBytes* out) {
  if (table == nullptr || table->magic != ResourceTable::kMagic || table->entries == nullptr) return false;
  for (uint32_t i = 0; i < table->count; ++i) {
    const ResourceEntry& e = table->entries[i];
    if (e.type == static_cast<uint32_t>(type) && e.id == id && e.begin != nullptr && e.end >= e.begin) {
      out->data = e.begin;
      out->size = static_cast<std::size_t>(e.end - e.begin);
      return true;
    }
  }
  return false;
}

const ResourceTable* ExportedTable(HINSTANCE module) {
  void* symbol = FindSymbol(module, HV_RESOURCE_TABLE_SYMBOL);
  return symbol != nullptr ? reinterpret_cast<ResourceTableFunction>(symbol)() : nullptr;
}

}  // namespace

void RegisterResourceTable(const ResourceTable* table) {
  if (table == nullptr) return;
  for (Registered& r : gTables) {
    if (r.table == table) return;
  }
  for (Registered& r : gTables) {
    if (r.table == nullptr) {
      r.table = table;
      r.module = ModuleOf(table);
      return;
    }
  }
}

void UnregisterResourceTable(const ResourceTable* table) {
  for (Registered& r : gTables) {
    if (r.table == table) r = Registered{};
  }
}

bool FindResourceInModule(HINSTANCE module, ResourceType type, uint16_t id, ResourceBytes* out) {
  for (const Registered& r : gTables) {
    if (r.table != nullptr && r.module == module && Search(r.table, type, id, out)) return true;
  }
  return Search(ExportedTable(module), type, id, out);
}

}  // namespace os
