// Loads a built plug-in by full path from beside the test program and hands
// out its table, as the video source does.
#pragma once

#include <string>

#include "os/libraries.h"
#include "video/video_device_api.h"

namespace hvtest {

// What the plug-ins said of their next frame since the last call (os/wake.h):
// in how many milliseconds it is due, -1 when nothing was said.
int64_t SaidDue();

class PluginLibrary {
 public:
  explicit PluginLibrary(const char* relativeName);
  ~PluginLibrary();
  bool ok() const { return api_ != nullptr; }
  const VideoDeviceAPI& api() const { return *api_; }
  uint32_t version() const { return version_; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  os::LibraryHandle library_ = nullptr;
  VideoDeviceAPI* api_ = nullptr;
  uint32_t version_ = 0;
};

// The directory of the running test program, with a trailing separator.
std::string ProgramDirectory();

VideoFormatBlock Format(PixelFormatType out, int32_t width, int32_t height, uint16_t rate);

}  // namespace hvtest
