/*
 * Tries candidate plug-in libraries one after another until one opens and starts the camera
 * described by the driver record. OpenVideoDevice builds the candidate paths and passes each
 * through Attempt to TryVideoLibrary, which rejects relative, previously faulted and refused files
 * before RunTrial makes the calls into the library under the fault guard. A successful attempt
 * leaves its library, table and device handle in the record, and ReleaseVideoDevice later needs
 * them there to stop, close and free in that order. Faulted and refused files are remembered
 * between searches, so a file that faulted once is skipped later.
 */
#include "video/video_device_search.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "diagnostics/crash_report.h"
#include "diagnostics/log_file.h"
#include "diagnostics/pending_error.h"
#include "os/environment.h"
#include "os/fault_guard.h"
#include "os/files.h"
#include "os/libraries.h"
#include "settings/text.h"
#include "video/capture_devices.h"

#if !defined(_WIN32) && !defined(HV_INSTALLED_PLUGIN_DIR)
#error "HV_INSTALLED_PLUGIN_DIR names the installed plug-in directory (set by the build)"
#endif

namespace {

constexpr size_t kPathSize = PluginDirectories::kPathSize;

// directory + separator + name, when it fits.
bool JoinPath(char* out, size_t size, const char* directory, const char* name) {
  const size_t n = std::strlen(directory);
#if defined(_WIN32)
  const char* separator = n > 0 && (directory[n - 1] == '\\' || directory[n - 1] == '/') ? "" : "\\";
#else
  const char* separator = n > 0 && directory[n - 1] == '/' ? "" : "/";
#endif
  const int written = std::snprintf(out, size, "%s%s%s", directory, separator, name);
  // snprintf returns the length it wanted, so a result equal to size means the terminator did not
  // fit: with size 1024, 1023 characters pass and 1024 fail.
  return written > 0 && static_cast<size_t>(written) < size;
}

bool SamePath(const char* a, const char* b) {
#if defined(_WIN32)
  return SameIgnoringCase(a, b);
#else
  return std::strcmp(a, b) == 0;
#endif
}

// FNV-1a of a path, letter case ignored where the file system ignores it.
uint64_t PathKey(const char* path) {
  uint64_t hash = 14695981039346656037ull;
  for (const char* p = path; *p != '\0'; ++p) {
#if defined(_WIN32)
    const char c = *p == '/' ? '\\' : LowerAscii(*p);
#else
    const char c = *p;
#endif
    // The cast keeps a byte above 127 from being sign-extended over the upper bits of the hash
    // where char is signed.
    hash = (hash ^ static_cast<uint8_t>(c)) * 1099511628211ull;
  }
  return hash;
}

// A few values remembered (once full, further ones are not).
template <typename T>
struct SmallSet {
  static constexpr int kMax = 32;
  T items[kMax];
  int count = 0;
  bool Has(T value) const {
    for (int i = 0; i < count; ++i)
      if (items[i] == value) return true;
    return false;
  }
  // True when the value is new here.
  bool Add(T value) {
    if (Has(value)) return false;
    if (count < kMax) items[count++] = value;
    return true;
  }
};

// What the search knows of plug-in files for as long as the process runs:
// a library that faulted stays loaded in the process, broken, and is never
// called again; a refused file is said once.
struct PluginRecord {
  SmallSet<uint64_t> faultedFiles;
  SmallSet<os::LibraryHandle> faultedLibraries;
  SmallSet<uint64_t> refusedFiles;
};

PluginRecord& Record() {
  static PluginRecord record;
  return record;
}

void NoteFault(const char* path, os::LibraryHandle library) {
  if (path != nullptr) Record().faultedFiles.Add(PathKey(path));
  if (library != nullptr) Record().faultedLibraries.Add(library);
}

// Standard error and an entry of the error log (its time line, then the
// text, as the error report writes its entries).
void SayRefused(const char* path, const char* why) {
  std::fprintf(stderr, "video plug-in refused: %s: %s\n", path, why);
  LogEntry entry;
  entry.LocalTime();
  entry.Text("    Video plug-in refused: ");
  entry.Text(path);
  entry.Text(": ");
  entry.Text(why);
  entry.Text("\r\n");
  AppendToErrorLog(entry);
}

bool MayLoad(const char* path) {
  char why[2 * kPathSize];
  // Checked again on every call: refusedFiles only silences a repeated message, so a file that
  // passes the check later is loaded.
  if (os::IsSafeToLoad(path, why, sizeof why)) return true;
  if (Record().refusedFiles.Add(PathKey(path))) SayRefused(path, why);
  return false;
}

bool HasEverySlot(const VideoDeviceAPI& api) {
  return api.Probe != nullptr && api.Open != nullptr && api.Start != nullptr && api.IsFrameReady != nullptr &&
         api.GetFrame != nullptr && api.Stop != nullptr && api.Close != nullptr;
}

// One attempt as the guarded stretch runs it. What it leaves behind lives
// here, so that it can be read after a fault ended the stretch anywhere.
struct Trial {
  const char* path;
  CVideoDriverInfo* info;
  os::LibraryHandle library;
  bool mapperSelected;
  int result;
};

void RunTrial(void* context) {
  Trial* trial = static_cast<Trial*>(context);
  CVideoDriverInfo* info = trial->info;
  // Takes the handle out of the trial before freeing it, so that TryVideoLibrary never copies a
  // freed handle into info->module.
  const auto fail = [trial](int result) {
    const os::LibraryHandle library = trial->library;
    trial->library = nullptr;
    trial->result = result;
    os::FreeLibrary(library);
  };
  trial->library = os::LoadLibraryByPath(trial->path);
  if (trial->library == nullptr) return fail(kLibraryNotLoaded);
  // Loaded again after it faulted: only the count of its loads goes up.
  if (Record().faultedLibraries.Has(trial->library)) return fail(kLibraryFaulted);
  auto entry = reinterpret_cast<GetHVVideoDeviceAPIFn>(os::FindSymbol(trial->library, kVideoDeviceEntryPoint));
  if (entry == nullptr) return fail(kLibraryNotPlugin);
  VideoDeviceAPI* api = nullptr;
  uint32_t version = 0;
  entry(&api, &version);
  // The version is tested first, because the layout of the table is known only for this version;
  // the slots are read after that and after the null test.
  if (version != kVideoDeviceApiVersion || api == nullptr || !HasEverySlot(*api)) return fail(kLibraryWrongVersion);
  if (api->Probe(info->deviceIndex, &info->format) == 0) return fail(kLibraryNotPlugin);
  // From here a failure counts as fatal in Attempt, because the plug-in has claimed the device.
  info->probed = 1;
  info->api = api;
  // Set before the selection is made, so that a fault there or in the calls below still lets
  // TryVideoLibrary withdraw it.
  trial->mapperSelected = info->wdmDriverName[0] != '\0' && IsWindows98OrLater() &&
                          IsWdmMapperDriver(info->deviceIndex);
  if (trial->mapperSelected) SelectWdmDevice(info->wdmDriverName);
  VideoDeviceHandle device = 0;
  int32_t result = api->Open(info->instance, info->deviceIndex, &device);
  if (result == 0) {
    info->device = device;
    result = api->Start(device, &info->format);
    if (result != 0) api->Close(device);
  }
  // The selection spans just Open and Start and is withdrawn on success and failure alike;
  // clearing the flag keeps TryVideoLibrary from withdrawing it again if freeing the library
  // faults.
  if (trial->mapperSelected) ClearWdmDeviceSelection();
  trial->mapperSelected = false;
  if (result == 0) {
    trial->result = 0;
    return;
  }
  CPendingError::Instance().RaiseDeviceError(result);
  fail(result);
}

void RunRelease(void* context) {
  CVideoDriverInfo* info = static_cast<CVideoDriverInfo*>(context);
  if (info->api != nullptr) {
    info->api->Stop(info->device);
    info->api->Close(info->device);
  }
  os::FreeLibrary(info->module);
  info->module = nullptr;
}

// Silently skips an empty or overlong directory, one already listed, and any beyond the third. The
// length test leaves room for the terminator: 1023 characters fit the 1024-byte entry, 1024 do
// not.
void AddDirectory(PluginDirectories* out, const char* directory) {
  if (directory[0] == '\0' || std::strlen(directory) >= PluginDirectories::kPathSize ||
      out->count >= PluginDirectories::kMax)
    return;
  for (int i = 0; i < out->count; ++i)
    if (SamePath(out->path[i], directory)) return;
  std::strcpy(out->path[out->count++], directory);
}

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
  // Attempt depends on probed as TryVideoLibrary leaves it: when Probe accepts and Open then
  // returns 1, probed is 1 and the failure is fatal; when Probe refuses, the result is 18, probed
  // stays 0 and the search may go on. A fault also resets probed, so it is not fatal.
  const int result = TryVideoLibrary(path, info);
  info->opened = result == 0;
  *fatal = result != 0 && info->probed != 0;
  return result;
}

// "HVCapVideo" and the like: in the module's plug-in directory, and on
// Windows, when not there, in the system directory.
bool FindNamedPlugin(const char* base, char* path, size_t size) {
  char name[64];
  std::snprintf(name, sizeof name, "%s%s", base, PluginFileEnding());
  char directory[kPathSize];
  if (ModulePluginDirectory(directory, sizeof directory) > 0 && JoinPath(path, size, directory, name) &&
      os::FileExists(path))
    return true;
#if defined(_WIN32)
  if (os::SystemDirectory(directory, sizeof directory) > 0 && JoinPath(path, size, directory, name) &&
      os::FileExists(path))
    return true;
#endif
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
  // Short names are handled by the order of the tests, as a terminator fails one before the next
  // character is read. The length test demands something between prefix and ending: HV_.so has 6
  // characters and fails, HV_a.so has 7 and passes.
  return (fileName[0] == 'H' || fileName[0] == 'h') && (fileName[1] == 'V' || fileName[1] == 'v') &&
         fileName[2] == '_' && EndsWithIgnoringCase(fileName, PluginFileEnding()) &&
         std::strlen(fileName) > 3 + std::strlen(PluginFileEnding());
}

size_t ModulePluginDirectory(char* out, size_t size) {
  if (size == 0) return 0;
  out[0] = '\0';
  char path[kPathSize];
  if (os::ModuleFilePath(os::ThisModule(), path, sizeof path) == 0) return 0;
  // The last separator ends the directory: outside Windows a module at /opt/pack/saver.so gives
  // /opt/pack/plugins.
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

void SharedPluginDirectories(PluginDirectories* out) {
  out->count = 0;
  char directory[kPathSize + 1];
#if defined(_WIN32)
  if (os::SystemDirectory(directory, sizeof directory) > 0) AddDirectory(out, directory);
#else
  if (os::GetEnvironment("HV_PLUGIN_DIR", directory, sizeof directory)) AddDirectory(out, directory);
  AddDirectory(out, HV_INSTALLED_PLUGIN_DIR);
#endif
  if (ModulePluginDirectory(directory, sizeof directory) > 0) AddDirectory(out, directory);
}

int TryVideoLibrary(const char* path, CVideoDriverInfo* info) {
  info->probed = 0;
  info->module = nullptr;
  if (!os::IsAbsolutePath(path)) return kLibraryNotLoaded;
  if (Record().faultedFiles.Has(PathKey(path))) return kLibraryFaulted;
  if (!MayLoad(path)) return kLibraryRefused;
  Trial trial{path, info, nullptr, false, kLibraryNotLoaded};
  os::FaultInfo fault{0, 0};
  if (!os::RunGuarded(RunTrial, &trial, &fault)) {
    WriteCrashReport(fault.code, fault.address);
    if (trial.mapperSelected) ClearWdmDeviceSelection();
    NoteFault(path, trial.library);
    info->probed = 0;
    return kLibraryFaulted;
  }
  // Null unless the attempt succeeded, because each failure path in RunTrial clears the handle.
  info->module = trial.library;
  return trial.result;
}

void ReleaseVideoDevice(CVideoDriverInfo* info) {
  info->opened = 0;
  // Kept aside because RunRelease clears info->module; NoteFault needs the handle, by which
  // RunTrial recognises the library if it is loaded again.
  const os::LibraryHandle library = info->module;
  os::FaultInfo fault{0, 0};
  if (!os::RunGuarded(RunRelease, info, &fault)) {
    WriteCrashReport(fault.code, fault.address);
    NoteFault(nullptr, library);
  }
  info->module = nullptr;
}

int OpenVideoDevice(CVideoDriverInfo* info, int allowNull) {
  char path[kPathSize];
  bool fatal = false;

  // 1. The pack's shared plug-ins.
  PluginDirectories dirs;
  SharedPluginDirectories(&dirs);
  for (int d = 0; d < dirs.count; ++d) {
    SharedPlugins found;
    os::ListDirectoryStartingWith(dirs.path[d], "HV_", CollectShared, &found);
    for (int i = 0; i < found.count; ++i) {
      if (!JoinPath(path, sizeof path, dirs.path[d], found.names[i])) continue;
      if (Attempt(path, info, &fatal) == 0) return 1;
    }
  }
  // 2. The capture and streaming plug-ins.
  fatal = false;
  if (FindNamedPlugin("HVCapVideo", path, sizeof path) && Attempt(path, info, &fatal) == 0) return 1;
  // The flag is still false when HVCapVideo was not found, so a missing file leads on to
  // HVStreamVideo; it is true when HVCapVideo took the device and then failed.
  if (!fatal && FindNamedPlugin("HVStreamVideo", path, sizeof path) && Attempt(path, info, &fatal) == 0) return 1;
  // Needed when no candidate was found at all, since then Attempt never ran to set it.
  info->opened = 0;
  if (allowNull == 0) return 0;
  // 3. The null device.
  fatal = false;
  if (FindNamedPlugin("HVNullVideo", path, sizeof path) && Attempt(path, info, &fatal) == 0) {
    info->nullDevice = 1;
    return 1;
  }
  info->opened = 0;
  if (fatal) return 0;
  // An error raised by an earlier attempt is kept, as it says more than the absence of a device.
  if (!CPendingError::Instance().IsPending()) CPendingError::Instance().RaiseDeviceError(kVideoErrorNoDevice);
  return 1;
}
