#include "plugin_loader.h"

#include "os/wake.h"

// The plug-ins this program loads say into its record when their next frame
// is due, as into a host's.
HV_DEFINE_HOST_WAKE()

namespace hvtest {

int64_t SaidDue() {
  uint32_t ms = 0;
  return os::TakeWorkDue(&ms) ? static_cast<int64_t>(ms) : -1;
}

std::string ProgramDirectory() {
  char self[1024];
  os::ModuleFilePath(os::ModuleOf(reinterpret_cast<const void*>(&ProgramDirectory)), self, sizeof self);
  std::string path = self;
  return path.substr(0, path.find_last_of("/\\") + 1);
}

PluginLibrary::PluginLibrary(const char* relativeName) : path_(ProgramDirectory() + relativeName) {
  library_ = os::LoadLibraryByPath(path_.c_str());
  if (library_ == nullptr) return;
  auto entry = reinterpret_cast<GetHVVideoDeviceAPIFn>(os::FindSymbol(library_, kVideoDeviceEntryPoint));
  if (entry == nullptr) return;
  entry(&api_, &version_);
}

PluginLibrary::~PluginLibrary() { os::FreeLibrary(library_); }

VideoFormatBlock Format(PixelFormatType out, int32_t width, int32_t height, uint16_t rate) {
  return VideoFormatBlock{PF_RGB24, out, width, height, width, height, rate, 0};
}

}  // namespace hvtest
