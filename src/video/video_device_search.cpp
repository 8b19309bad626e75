#include "video/video_device_search.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "diagnostics/pending_error.h"
#include "os/files.h"
#include "os/libraries.h"
#include "platform/text.h"
#include "video/capture_devices.h"

namespace {

constexpr size_t kPathSize = 1024;

// directory + separator + name, when it fits.
bool JoinPath(char* out, size_t size, const char* directory, const char* name) {
  const size_t n = std::strlen(directory);
#if defined(_WIN32)
  const char* separator = n > 0 && (directory[n - 1] == '\\' || directory[n - 1] == '/') ? "" : "\\";
#else
  const char* separator = n > 0 && directory[n - 1] == '/' ? "" : "/";
#endif
  const int written = std::snprintf(out, size, "%s%s%s", directory, separator, name);
  return written > 0 && static_cast<size_t>(written) < size;
}

// The plug-in directories, without repeats: the system directory first.
struct SearchDirectories {
  char system[kPathSize] = "";
  char module[kPathSize] = "";
  SearchDirectories() {
    os::SystemDirectory(system, sizeof system);
    ModulePluginDirectory(module, sizeof module);
    if (SameIgnoringCase(system, module)) module[0] = '\0';
  }
};

struct SharedPlugins {
  static constexpr int kMax = 64;
  char names[kMax][260];
  int count = 0;
};

void CollectShared(const char* name, void* context) {
  auto* found = static_cast<SharedPlugins*>(context);
  if (found->count < SharedPlugins::kMax && IsSharedPluginName(name) && std::strlen(name) < sizeof found->names[0]) {
    std::strcpy(found->names[found->count++], name);
  }
}

// One attempt, keeping `opened` and noting whether the failure was fatal.
int Attempt(const char* path, CVideoDriverInfo* info, bool* fatal) {
  const int result = TryVideoLibrary(path, info);
  info->opened = result == 0;
  *fatal = result != 0 && info->probed != 0;
  return result;
}

// "HVCapVideo" and the like: on Windows beside the module, else in the
// system directory; elsewhere in the module's plug-in directory.
bool FindNamedPlugin(const SearchDirectories& dirs, const char* base, char* path, size_t size) {
  char name[64];
  std::snprintf(name, sizeof name, "%s%s", base, PluginFileEnding());
  const char* candidates[2] = {dirs.module[0] != '\0' ? dirs.module : dirs.system, nullptr};
#if defined(_WIN32)
  candidates[1] = dirs.module[0] != '\0' ? dirs.system : nullptr;
#endif
  for (const char* directory : candidates) {
    if (directory == nullptr || directory[0] == '\0') continue;
    if (JoinPath(path, size, directory, name) && os::FileExists(path)) return true;
  }
  return false;
}

}  // namespace

const char* PluginFileEnding() {
#if defined(_WIN32)
  return ".DLL";
#else
  return ".so";
#endif
}

bool IsSharedPluginName(const char* fileName) {
  return (fileName[0] == 'H' || fileName[0] == 'h') && (fileName[1] == 'V' || fileName[1] == 'v') &&
         fileName[2] == '_' && EndsWithIgnoringCase(fileName, PluginFileEnding()) &&
         std::strlen(fileName) > 3 + std::strlen(PluginFileEnding());
}

size_t ModulePluginDirectory(char* out, size_t size) {
  if (size == 0) return 0;
  out[0] = '\0';
  char path[kPathSize];
  if (os::ModuleFilePath(os::ThisModule(), path, sizeof path) == 0) return 0;
  char* slash = std::strrchr(path, '/');
#if defined(_WIN32)
  char* backslash = std::strrchr(path, '\\');
  if (backslash != nullptr && (slash == nullptr || backslash > slash)) slash = backslash;
#endif
  if (slash == nullptr) return 0;
  *slash = '\0';
#if defined(_WIN32)
  const int n = std::snprintf(out, size, "%s", path);
#else
  const int n = std::snprintf(out, size, "%s/plugins", path);
#endif
  if (n <= 0 || static_cast<size_t>(n) >= size) {
    out[0] = '\0';
    return 0;
  }
  return static_cast<size_t>(n);
}

int TryVideoLibrary(const char* path, CVideoDriverInfo* info) {
  info->probed = 0;
  info->module = os::LoadLibraryByPath(path);
  if (info->module == nullptr) return kLibraryNotLoaded;
  const auto fail = [info](int result) {
    os::FreeLibrary(info->module);
    info->module = nullptr;
    return result;
  };
  auto entry = reinterpret_cast<GetHVVideoDeviceAPIFn>(os::FindSymbol(info->module, kVideoDeviceEntryPoint));
  if (entry == nullptr) return fail(kLibraryNotPlugin);
  VideoDeviceAPI* api = nullptr;
  uint32_t version = 0;
  entry(&api, &version);
  if (version != kVideoDeviceApiVersion || api == nullptr) return fail(kLibraryWrongVersion);
  if (api->Probe == nullptr || api->Probe(info->deviceIndex, &info->format) == 0) return fail(kLibraryNotPlugin);
  info->probed = 1;
  info->api = api;
  const bool mapper = info->wdmDriverName[0] != '\0' && IsWindows98OrLater() && IsWdmMapperDriver(info->deviceIndex);
  if (mapper) SelectWdmDevice(info->wdmDriverName);
  VideoDeviceHandle device = 0;
  int32_t result = api->Open(info->instance, info->deviceIndex, &device);
  if (result == 0) {
    info->device = device;
    result = api->Start(device, &info->format);
    if (result != 0) api->Close(device);
  }
  if (mapper) ClearWdmDeviceSelection();
  if (result == 0) return 0;
  CPendingError::Instance().RaiseDeviceError(result);
  return fail(result);
}

int OpenVideoDevice(CVideoDriverInfo* info, int allowNull) {
  SearchDirectories dirs;
  char path[kPathSize];
  bool fatal = false;

  // 1. The pack's shared plug-ins.
  for (const char* directory : {dirs.system, dirs.module}) {
    if (directory[0] == '\0') continue;
    SharedPlugins found;
    os::ListDirectory(directory, CollectShared, &found);
    for (int i = 0; i < found.count; ++i) {
      if (!JoinPath(path, sizeof path, directory, found.names[i])) continue;
      if (Attempt(path, info, &fatal) == 0) return 1;
    }
  }
  // 2. The capture and streaming plug-ins.
  fatal = false;
  if (FindNamedPlugin(dirs, "HVCapVideo", path, sizeof path) && Attempt(path, info, &fatal) == 0) return 1;
  if (!fatal && FindNamedPlugin(dirs, "HVStreamVideo", path, sizeof path) && Attempt(path, info, &fatal) == 0)
    return 1;
  info->opened = 0;
  if (allowNull == 0) return 0;
  // 3. The null device.
  fatal = false;
  if (FindNamedPlugin(dirs, "HVNullVideo", path, sizeof path) && Attempt(path, info, &fatal) == 0) {
    info->nullDevice = 1;
    return 1;
  }
  info->opened = 0;
  if (fatal) return 0;
  if (!CPendingError::Instance().IsPending()) CPendingError::Instance().RaiseDeviceError(kVideoErrorNoDevice);
  return 1;
}
