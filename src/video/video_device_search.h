// Finding the video-device plug-in that takes a camera: each candidate
// library is loaded by full path from the directories we name (never
// through the current directory), asked through its entry point, probed,
// and left open on the device when it takes it.
#pragma once

#include <cstddef>

#include "video/video_driver_info.h"

// Failure numbers of one attempt before the plug-in took the device.
enum VideoLibraryFailure : int {
  kLibraryNotLoaded = 17,     // the file is not a library that loads
  kLibraryNotPlugin = 18,     // no entry point, or Probe refused the device
  kLibraryWrongVersion = 19,  // another interface version, or a slot the saver calls is empty
  kLibraryFaulted = 20,       // it faulted or aborted, now or before (see TryVideoLibrary)
  kLibraryRefused = 21,       // others than root and this user could have changed it
};

// One attempt with the library at `path` (a full path): 0 when it opened and
// started the device (info's module, api and device then set); otherwise a
// failure number (17 to 21, or the plug-in's error when it took the device
// and then failed, which is also recorded as the pending error and counts as
// fatal, see info.probed). Any failure frees the library, but for a fault.
//
// A file that others could have changed (os::IsSafeToLoad) is not loaded,
// and the first refusal of each file is said on standard error and in the
// error log. Every call into the library, its loading included, runs under
// the fault guard: a fault or abort() there writes the crash report's line
// and fails with 20; the library stays loaded but is never called again,
// and later attempts with the same file or library fail with 20 at once.
int TryVideoLibrary(const char* path, CVideoDriverInfo* info);

// Ends the device a successful attempt opened: the plug-in's Stop and Close,
// then the library freed, all under the fault guard as in TryVideoLibrary
// (after a fault, the crash report's line; the library is kept and never
// called again). info's opened becomes 0 and module null.
void ReleaseVideoDevice(CVideoDriverInfo* info);

// Searches the plug-ins in this order, each attempt setting info.opened to
// its success: every "HV_*" library (any letter case, the platform's
// ending) in the shared plug-in directories (SharedPluginDirectories), in
// listing order, the first success ending the search; then
// "HVCapVideo" and, unless that failure was fatal, "HVStreamVideo"; then,
// only with allowNull, "HVNullVideo", which sets info.nullDevice. Returns 1
// when a device opened. With allowNull the null attempt decides: 0 after a
// fatal failure; after any other failure error 27 is recorded (when no
// error is pending) and the result is 1 with no device open.
int OpenVideoDevice(CVideoDriverInfo* info, int allowNull);

// Where plug-ins are looked for. The module's plug-in directory is the
// module's own directory on Windows and its "plugins" subdirectory
// elsewhere. Returns the length written (0 when unknown).
size_t ModulePluginDirectory(char* out, size_t size);
// The directories of the shared "HV_*" plug-ins, in search order and
// without repeats: on Windows the system directory; elsewhere the directory
// $HV_PLUGIN_DIR names, when set, and the installed plug-in directory
// (<install prefix>/lib/halvard/plugins, fixed at build time), never the
// user's state directory; last the module's plug-in directory.
struct PluginDirectories {
  static constexpr int kMax = 3;
  static constexpr size_t kPathSize = 1024;
  char path[kMax][kPathSize];
  int count = 0;
};
void SharedPluginDirectories(PluginDirectories* out);
// The platform's ending of a plug-in file name (".DLL" / ".so").
const char* PluginFileEnding();
// "HV_" at the start and the platform's ending, both without regard to case.
bool IsSharedPluginName(const char* fileName);
