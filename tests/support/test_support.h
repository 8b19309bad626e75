// Small helpers shared by the tests: scratch directories and whole-file reads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace hvtest {

// A fresh, empty directory under the system's temporary directory, removed
// (with what it holds) when the object goes.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::string& path() const { return path_; }
  // path() joined with a file name by the platform's separator.
  std::string File(const std::string& name) const;

 private:
  std::string path_;
};

std::vector<uint8_t> ReadBytes(const std::string& path);
bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);
std::string ReadText(const std::string& path);
// The lines of a text that each end in a line feed, carriage returns dropped.
std::vector<std::string> Lines(const std::string& text);

// The error log's path as the diagnostics build it, and removing it.
std::string LogPath();
void RemoveLog();

// Where a test puts a shared HV_* plug-in for the module to find: the system
// directory on Windows, the directory $HV_PLUGIN_DIR names elsewhere (the
// test main gives every program one).
std::string SharedPluginPath(const std::string& fileName);
// Removes a plug-in a test put somewhere. Windows keeps a loaded library's
// file (one that faulted stays loaded): that one is renamed out of the
// search's way instead ("<name>.gone").
void RemovePlugin(const std::string& path);

}  // namespace hvtest
