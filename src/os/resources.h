// A module's resources: the bytes of a bitmap, wave or dialog template by
// type and integer id. Read by the sprite and preview loaders, the sounds
// and the dialogs.
//
// Windows: FindResourceA / LoadResource / LockResource on the module.
// POSIX: a table that the build generates into each module from its resource
// script (cmake/HvResources.cmake); the module's handle is its load address.
// Either way the bytes of a bitmap are those of a .bmp file without its
// 14-byte file header (the info header, the colour table, the pixels).
#pragma once

#include <cstddef>
#include <cstdint>

#include "os/types.h"

namespace os {

// Resource types; the numbers are the Windows ones (a wave is the custom
// type named "WAVE", which has no number there).
enum class ResourceType : uint32_t {
  Bitmap = 2,   // RT_BITMAP
  Dialog = 5,   // RT_DIALOG
  Wave = 0x100  // "WAVE"
};

// The bytes of one resource. They stay valid while the module is loaded.
struct ResourceBytes {
  const uint8_t* data;
  std::size_t size;
};

// Finds resource `id` (1..65535) of `type` in `module`. False, with `out`
// cleared, when the module is null, the id is out of range or the module
// carries no such resource.
bool FindModuleResource(HINSTANCE module, ResourceType type, uint32_t id, ResourceBytes* out);

// The table generated into a module on POSIX. One entry per resource line
// of the module's resource scripts.
struct ResourceEntry {
  uint32_t type;  // a ResourceType value
  uint32_t id;
  const uint8_t* begin;
  const uint8_t* end;
};
struct ResourceTable {
  static constexpr uint32_t kMagic = 0x48565254u;  // "TRVH"
  uint32_t magic;
  uint32_t count;
  const ResourceEntry* entries;
};
// The function (const ResourceTable* HvResourceTable()) through which a
// shared library hands its table to other modules. A function, not the table
// itself, so that no module's data symbol can stand in for another's.
#define HV_RESOURCE_TABLE_SYMBOL "HvResourceTable"
using ResourceTableFunction = const ResourceTable* (*)();

// Called by the generated code's static constructor and destructor: the
// table answers for the module that contains it. Up to 32 tables per copy of
// this layer; nothing on Windows, where the system keeps the resources.
void RegisterResourceTable(const ResourceTable* table);
void UnregisterResourceTable(const ResourceTable* table);

// The backend's lookup, after FindModuleResource checked its arguments.
bool FindResourceInModule(HINSTANCE module, ResourceType type, uint16_t id, ResourceBytes* out);

}  // namespace os
