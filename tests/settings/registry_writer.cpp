// A second process for the registry file test: writes "<prefix> <i>" = i
// for i below the count, checking after every write that the file still
// parses and holds the value. Exits 0 when every check held.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "os/registry.h"
#include "os/registry_text.h"
#include "settings/registry_key.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: registry_writer PREFIX COUNT\n");
    return 2;
  }
  const std::string prefix = argv[1];
  const int count = std::atoi(argv[2]);
  char path[1024];
  if (os::RegistryFilePath(path, sizeof path) == 0) return 3;
  CRegistryKey key;
  key.SetPath("SOFTWARE\\HalvardTests\\Concurrency");
  for (int i = 0; i < count; ++i) {
    const std::string name = prefix + " " + std::to_string(i);
    if (key.WriteDword(name.c_str(), static_cast<uint32_t>(i)) != 1) {
      std::fprintf(stderr, "registry_writer: write %s failed\n", name.c_str());
      return 1;
    }
    std::ifstream file(path, std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    const std::string text = bytes.str();
    os::RegistryText document;
    if (!document.Parse(text.data(), text.size())) {
      std::fprintf(stderr, "registry_writer: the file did not parse after %s\n", name.c_str());
      return 1;
    }
    uint32_t value = 0;
    if (key.ReadDword(name.c_str(), 0xFFFFFFFFu, &value) != 1 || value != static_cast<uint32_t>(i)) {
      std::fprintf(stderr, "registry_writer: %s did not read back\n", name.c_str());
      return 1;
    }
  }
  return 0;
}
