// Resource backend on POSIX: the tables the build generates into modules.
// A module's own tables are registered here by their static constructors;
// another module's table is found through the symbol it exports.
#include <dlfcn.h>

#include "os/resources.h"

namespace os {
namespace {

struct Registered {
  const ResourceTable* table;
  HINSTANCE module;
};
constexpr int kMaxTables = 32;
Registered gTables[kMaxTables];  // constant-initialised: safe for static constructors

HINSTANCE ModuleOfAddress(const void* address) {
  Dl_info info;
  if (dladdr(address, &info) == 0) return nullptr;
  return static_cast<HINSTANCE>(info.dli_fbase);
}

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

// The table that a loaded shared library exports, when `module` is the load
// address of one.
const ResourceTable* ExportedTable(HINSTANCE module) {
  Dl_info info;
  if (dladdr(module, &info) == 0 || info.dli_fbase != static_cast<void*>(module) || info.dli_fname == nullptr ||
      info.dli_fname[0] != '/')
    return nullptr;
  // RTLD_NOLOAD: only a library that is already loaded; nothing new is mapped.
  void* handle = dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
  if (handle == nullptr) return nullptr;
  void* symbol = dlsym(handle, HV_RESOURCE_TABLE_SYMBOL);
  const ResourceTable* table = nullptr;
  // The symbol may have come from one of the library's dependencies.
  if (symbol != nullptr && ModuleOfAddress(symbol) == module) {
    table = reinterpret_cast<ResourceTableFunction>(symbol)();
    if (table != nullptr && ModuleOfAddress(table) != module) table = nullptr;
  }
  dlclose(handle);  // drops the reference NOLOAD took; the library stays loaded
  return table;
}

}  // namespace

void RegisterResourceTable(const ResourceTable* table) {
  if (table == nullptr) return;
  const HINSTANCE module = ModuleOfAddress(table);
  for (Registered& r : gTables) {
    if (r.table == table) return;
  }
  for (Registered& r : gTables) {
    if (r.table == nullptr) {
      r.table = table;
      r.module = module;
      return;
    }
  }
}

void UnregisterResourceTable(const ResourceTable* table) {
  for (Registered& r : gTables) {
    if (r.table == table) {
      r.table = nullptr;
      r.module = nullptr;
    }
  }
}

bool FindResourceInModule(HINSTANCE module, ResourceType type, uint16_t id, ResourceBytes* out) {
  for (const Registered& r : gTables) {
    if (r.table != nullptr && r.module == module && Search(r.table, type, id, out)) return true;
  }
  return Search(ExportedTable(module), type, id, out);
}

}  // namespace os
