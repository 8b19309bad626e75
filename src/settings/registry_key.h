// Named values of a registry key below HKEY_LOCAL_MACHINE, addressed by a
// path: every setting of the saver (video settings, saver settings, the WDM
// mapper's selection, the pack's installation directory) is read and written
// through a CRegistryKey. Reads fall back to a default; writes create the
// keys they need.
#pragma once

#include <cstdint>

class CRegistryKey {
 public:
  static constexpr unsigned kPathSize = 256;        // path: at most 255 characters
  static constexpr unsigned kComposedSize = 512;    // path, '\' and sub-key, cut to 511
  static constexpr unsigned kComponentLength = 63;  // longer components are cut

  // The root of the product family.
  static constexpr const char* kRoot = "SOFTWARE\\Halvard";

  CRegistryKey() { SetRoot(); }

  // path = "SOFTWARE\Halvard".
  void SetRoot();
  // path = p, cut to 255 characters.
  void SetPath(const char* p);
  const char* GetPath() const { return path; }

  // Every operation addresses `path`, or with a sub-key `path\subKey`; it
  // opens what it needs and closes it again. 1 on success, 0 on failure.

  // Reads up to 4 bytes of the value; on failure *out = defaultValue.
  int ReadDword(const char* name, uint32_t defaultValue, uint32_t* out, const char* subKey = nullptr) const;
  int ReadInt(const char* name, int32_t defaultValue, int32_t* out, const char* subKey = nullptr) const;
  // Up to 4 bytes into a 32-bit value (the default zero-extended); keeps its low 16 bits.
  int ReadWord(const char* name, uint16_t defaultValue, uint16_t* out, const char* subKey = nullptr) const;
  // Up to size bytes, always terminated within them: a value that does not
  // fit with its terminating zero fails. On failure `out` receives the
  // default, cut to size - 1 characters (the default may be `out` itself).
  int ReadString(const char* name, const char* defaultValue, char* out, uint16_t size,
                 const char* subKey = nullptr) const;

  int WriteDword(const char* name, uint32_t value, const char* subKey = nullptr) const;
  int WriteInt(const char* name, int32_t value, const char* subKey = nullptr) const;
  // A REG_SZ of the text and its terminating zero.
  int WriteString(const char* name, const char* value, const char* subKey = nullptr) const;

  // Deletes the value from an existing key (no key is created).
  int DeleteValue(const char* name, const char* subKey = nullptr) const;

 private:
  // Reads the raw value into data (*size bytes); *size becomes its length.
  int Query(const char* name, void* data, uint32_t* size, const char* subKey) const;
  int Write(const char* name, uint32_t type, const void* data, uint32_t size, const char* subKey) const;

  char path[kPathSize];
};

// The pack's installation directory: "InstallDir" of
// "SOFTWARE\Halvard\Halvard Kaleido" ("" when missing). 1 when it was read.
int GetInstallDir(char* out, uint16_t size);

// The pack's help file "Kaleido.HLP" in the installation directory, for the
// help viewer of the two dialogs: the directory, a '\' unless it already
// ends in '\' or '/' (an empty directory gets one too), then the name, all
// cut to the buffer (the callers pass 260 characters).
void GetHelpFilePath(char* buffer, uint16_t size);
