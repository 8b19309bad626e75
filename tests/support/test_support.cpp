/*
 * File and path helpers for the tests: a scratch directory that lives as long as its object,
 * whole-file reading and writing, and the places of the log and the shared plug-ins. Paths follow
 * the platform's separator and the directories configured when the call is made.
 */
#include "support/test_support.h"

#include <cstdio>
#include <filesystem>
#include <random>

#include "os/environment.h"
#include "os/files.h"

namespace hvtest {

// Tries up to 100 random names; path_ stays empty if none could be created.
ScratchDir::ScratchDir() {
  std::random_device seed;
  std::mt19937_64 random(seed());
  const auto base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    char name[40];
    std::snprintf(name, sizeof name, "hvtest-%016llx", static_cast<unsigned long long>(random()));
    std::error_code error;
    // True only for a newly made directory, so the destructor never deletes one that was there
    // before.
    if (std::filesystem::create_directory(base / name, error)) {
      path_ = (base / name).string();
      return;
    }
  }
}

ScratchDir::~ScratchDir() {
  std::error_code error;
  if (!path_.empty()) std::filesystem::remove_all(path_, error);
}

std::string ScratchDir::File(const std::string& name) const {
#if defined(_WIN32)
  return path_ + "\\" + name;
#else
  return path_ + "/" + name;
#endif
}

// A file that cannot be opened gives the same empty result as an empty one.
std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::vector<uint8_t> bytes;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    uint8_t buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(f);
  }
  return bytes;
}

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose stands first so that the file is closed even after a short write; its result also
  // catches errors on the final flush.
  return std::fclose(f) == 0 && ok;
}

std::string ReadText(const std::string& path) {
  const auto bytes = ReadBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

std::string LogPath() {
  char dir[260];
  os::SystemDirectory(dir, sizeof dir);
  std::string path = dir;
#if defined(_WIN32)
  if (path.empty() || (path.back() != '\\' && path.back() != '/')) path += '\\';
#else
  if (path.empty() || path.back() != '/') path += '/';
#endif
  return path + "HVERRORS.TXT";
}

void RemoveLog() { std::remove(LogPath().c_str()); }

// A file already missing counts as removed. One that cannot be deleted, such as a DLL still loaded
// on Windows, is renamed to free its name.
void RemovePlugin(const std::string& path) {
  std::error_code error;
  if (std::filesystem::remove(path, error) || !std::filesystem::exists(path, error)) return;
  std::filesystem::rename(path, path + ".gone", error);
}

std::string SharedPluginPath(const std::string& fileName) {
  char dir[1024] = "";
#if defined(_WIN32)
  os::SystemDirectory(dir, sizeof dir);
  return std::string(dir) + "\\" + fileName;
#else
  os::GetEnvironment("HV_PLUGIN_DIR", dir, sizeof dir);
  return std::string(dir) + "/" + fileName;
#endif
}

// Returns only lines ended by a newline: "a\r\n\nb" gives "a" and "", and the unfinished "b" is
// dropped.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (char c : text) {
    if (c == '\r') continue;
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  return lines;
}

}  // namespace hvtest
