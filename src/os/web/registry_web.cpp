// The registry in the browser: the same REGEDIT4 text as the Linux file
// (os/registry_text.h), kept in the page's localStorage under
// "halvard/registry.reg", one byte a character, so that the page can hand it
// out as a file and take one in. Each change reads the text again, applies
// itself and stores the whole text with one setItem. A text that cannot be
// read as a registry is kept under "halvard/registry.reg.bad" before a new
// one is started, as the file backend keeps "registry.reg.bad". Without
// localStorage (node, a page that forbids it) the text lives in memory for
// as long as the image runs, unless the host set Module.hvSettingsStore
// ({read() -> string or null, write(text) -> bool}).
#include <emscripten.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "os/registry.h"
#include "os/registry_text.h"

EM_JS(char*, hv_web_settings_read, (int* length), {
  var text = null;
  var store = Module['hvSettingsStore'];
  try {
    if (store) {
      text = store.read();
    } else if (typeof localStorage !== 'undefined') {
      text = localStorage.getItem('halvard/registry.reg');
    } else {
      text = Module['hvSettingsText'] || null;
    }
  } catch (e) {
    text = null;
  }
  if (text === null || text === undefined) {
    HEAP32[length >> 2] = -1;
    return 0;
  }
  var bytes = _malloc(text.length + 1);
  if (!bytes) {
    HEAP32[length >> 2] = -2;
    return 0;
  }
  for (var i = 0; i < text.length; ++i) HEAPU8[bytes + i] = text.charCodeAt(i) & 0xFF;
  HEAPU8[bytes + text.length] = 0;
  HEAP32[length >> 2] = text.length;
  return bytes;
});

EM_JS(int, hv_web_settings_write, (const char* bytes, int length, int bad), {
  var text = "";
  for (var i = 0; i < length; i += 8192) {
    text += String.fromCharCode.apply(null, HEAPU8.subarray(bytes + i, bytes + Math.min(length, i + 8192)));
  }
  var store = Module['hvSettingsStore'];
  try {
    if (bad) {
      if (store && store.keep) store.keep(text);
      else if (!store && typeof localStorage !== 'undefined') localStorage.setItem('halvard/registry.reg.bad', text);
      return 1;
    }
    if (store) return store.write(text) ? 1 : 0;
    if (typeof localStorage !== 'undefined') {
      localStorage.setItem('halvard/registry.reg', text);
    } else {
      Module['hvSettingsText'] = text;
    }
    return 1;
  } catch (e) {
    return 0;  // the storage is full or forbidden
  }
});

namespace os {
namespace {

constexpr std::size_t kMaxTextBytes = 16u << 20;

struct Key {
  std::string path;
  bool canSet;
  bool canCreate;
};

Key* FromHandle(RegistryKey key) { return reinterpret_cast<Key*>(key); }

bool NewHandle(std::string path, bool canSet, bool canCreate, RegistryKey* out) {
  Key* key = new (std::nothrow) Key{std::move(path), canSet, canCreate};
  if (key == nullptr) return false;
  *out = reinterpret_cast<RegistryKey>(key);
  return true;
}

// Names the text form can hold: no line breaks; components without '\'.
bool Representable(const char* name) { return std::strpbrk(name, "\r\n") == nullptr; }
bool ValidComponent(const char* name) { return Representable(name) && std::strchr(name, '\\') == nullptr; }

std::string Child(const Key& parent, const char* name) {
  return name[0] == '\0' ? parent.path : parent.path + "\\" + name;
}

enum class Read { Missing, Parsed, Corrupt, Failed };

// The stored text, parsed (kept while the text stays the same).
struct Cache {
  std::string text;
  bool valid = false;
  Read state = Read::Missing;
  RegistryText document;
};

Cache& TheCache() {
  static Cache cache;
  return cache;
}

Read Load(Cache& c, std::string* raw = nullptr) {
  int length = 0;
  char* bytes = hv_web_settings_read(&length);
  if (length == -1) {
    c.text.clear();
    c.valid = true;
    c.document.Clear();
    return c.state = Read::Missing;
  }
  if (bytes == nullptr) return Read::Failed;
  std::string text(bytes, static_cast<std::size_t>(length));
  std::free(bytes);
  if (raw != nullptr) *raw = text;
  if (c.valid && c.state != Read::Missing && text == c.text) return c.state;
  c.text = std::move(text);
  c.valid = true;
  const bool parsed = c.text.size() <= kMaxTextBytes && c.document.Parse(c.text.data(), c.text.size());
  if (!parsed) c.document.Clear();
  return c.state = parsed ? Read::Parsed : Read::Corrupt;
}

template <typename Use>
auto WithDocument(Use use) {
  Cache& c = TheCache();
  const Read read = Load(c);
  if (read == Read::Failed) c.document.Clear();
  return use(static_cast<const RegistryText&>(c.document));
}

// One change: apply(document, &changed) on the text as it is stored now; it
// is stored again only when something changed.
template <typename Apply>
bool Change(Apply apply) {
  Cache& c = TheCache();
  std::string raw;
  const Read read = Load(c, &raw);
  if (read == Read::Failed) return false;
  bool changed = false;
  if (!apply(c.document, &changed)) return false;
  if (!changed) return true;
  if (read == Read::Corrupt && !hv_web_settings_write(raw.data(), static_cast<int>(raw.size()), 1)) {
    c.valid = false;
    return false;
  }
  std::string text = c.document.Format();
  if (!hv_web_settings_write(text.data(), static_cast<int>(text.size()), 0)) {
    c.valid = false;  // the document changed but the store did not take it
    return false;
  }
  c.text = std::move(text);
  c.state = Read::Parsed;
  return true;
}

bool WebOpenRoot(RegistryAccess access, RegistryKey* out) {
  return NewHandle(RegistryText::kRoot, access == RegistryAccess::SetValue, access == RegistryAccess::Create, out);
}

bool WebOpenKey(RegistryKey parent, const char* name, RegistryAccess access, RegistryKey* out) {
  const Key* from = FromHandle(parent);
  if (from == nullptr || name == nullptr || !ValidComponent(name)) return false;
  std::string path = Child(*from, name);
  if (!WithDocument([&](const RegistryText& document) { return document.KeyExists(path); })) return false;
  return NewHandle(std::move(path), access == RegistryAccess::SetValue, access == RegistryAccess::Create, out);
}

bool WebCreateKey(RegistryKey parent, const char* name, RegistryKey* out) {
  const Key* from = FromHandle(parent);
  if (from == nullptr || name == nullptr || !from->canCreate || !ValidComponent(name)) return false;
  std::string path = Child(*from, name);
  const bool ok = Change([&](RegistryText& document, bool* changed) {
    if (!document.KeyExists(path)) {
      document.AddKey(path);
      *changed = true;
    }
    return true;
  });
  return ok && NewHandle(std::move(path), true, true, out);
}

void WebCloseKey(RegistryKey key) { delete FromHandle(key); }

bool WebQueryValue(RegistryKey key, const char* name, uint32_t* type, void* data, uint32_t* size) {
  const Key* from = FromHandle(key);
  if (from == nullptr || name == nullptr || size == nullptr) return false;
  return WithDocument([&](const RegistryText& document) {
    const RegistryTextKey* entry = document.FindKey(from->path);
    if (entry == nullptr) return false;
    const RegistryTextValue* value = RegistryText::FindValue(*entry, name);
    if (value == nullptr) return false;
    if (data != nullptr) {
      if (value->data.size() > *size) return false;
      if (!value->data.empty()) std::memcpy(data, value->data.data(), value->data.size());
    }
    *size = static_cast<uint32_t>(value->data.size());
    if (type != nullptr) *type = value->type;
    return true;
  });
}

bool WebSetValue(RegistryKey key, const char* name, uint32_t type, const void* data, uint32_t size) {
  const Key* from = FromHandle(key);
  if (from == nullptr || name == nullptr || !from->canSet || !Representable(name) || (data == nullptr && size != 0))
    return false;
  return Change([&](RegistryText& document, bool* changed) {
    RegistryText::SetValue(document.AddKey(from->path), name, type, static_cast<const uint8_t*>(data), size);
    *changed = true;
    return true;
  });
}

bool WebDeleteValue(RegistryKey key, const char* name) {
  const Key* from = FromHandle(key);
  if (from == nullptr || name == nullptr || !from->canSet) return false;
  return Change([&](RegistryText& document, bool* changed) {
    RegistryTextKey* entry = document.FindKey(from->path);
    if (entry == nullptr || !RegistryText::RemoveValue(*entry, name)) return false;
    *changed = true;
    return true;
  });
}

bool WebDeleteKey(RegistryKey parent, const char* name) {
  const Key* from = FromHandle(parent);
  if (from == nullptr || name == nullptr || name[0] == '\0' || !ValidComponent(name)) return false;
  const std::string path = Child(*from, name);
  return Change([&](RegistryText& document, bool* changed) {
    if (!document.RemoveKey(path)) return false;
    *changed = true;
    return true;
  });
}

const RegistryBackend kWebRegistry = {"localStorage", WebOpenRoot, WebOpenKey,     WebCreateKey, WebCloseKey,
                                      WebQueryValue,  WebSetValue, WebDeleteValue, WebDeleteKey};

}  // namespace

const RegistryBackend& PlatformRegistry() { return kWebRegistry; }

// There is no registry file in the browser.
std::size_t RegistryFilePath(char* buffer, std::size_t size) {
  if (size > 0) buffer[0] = '\0';
  return 0;
}

}  // namespace os
