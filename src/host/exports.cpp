// The module's exported entry points: thin forwarders to the application
// object. No C++ exception leaves them: whatever escapes an operation ends
// it with the entry's failure result.
#include "app/app.h"
#include "host/host_api.h"
#include "os/display.h"
#include "os/environment.h"
#include "os/window.h"

namespace {

// Runs the body only if an application object exists; otherwise the call silently does nothing.
// Swallowing every exception matters because the callers use a C interface, and one escaping a
// noexcept function would end the process.
template <typename Body>
void Forward(Body body) noexcept {
  try {
    if (CApp* app = CApp::GetApplication()) body(*app);
  } catch (...) {
  }
}

// Like Forward, but with a result: the caller gets `failure` both when there is no application
// object and when the body throws.
template <typename Result, typename Body>
Result Answer(Result failure, Body body) noexcept {
  try {
    if (CApp* app = CApp::GetApplication()) return body(*app);
  } catch (...) {
  }
  return failure;
}

}  // namespace

extern "C" {

HV_EXPORT void AppSetInstance(HINSTANCE instance) {
  Forward([&](CApp& app) { app.instance = instance; });
}

HV_EXPORT void AppSavePrevInstance(HINSTANCE previous) {
  Forward([&](CApp& app) { app.previousInstance = previous; });
}

HV_EXPORT void AppSaveCmdLine(const char* commandLine) {
  Forward([&](CApp& app) { app.SaveCommandLine(commandLine); });
}

HV_EXPORT void AppSaveCmdShow(int showCommand) {
  Forward([&](CApp& app) { app.showCommand = showCommand; });
}

HV_EXPORT void AppDoBenchmark() {
  Forward([](CApp& app) { app.benchmark.SetKind(CBenchmark::kFiveSeconds); });
}

HV_EXPORT int AppGetBenchmarkFPS(unsigned short* fps) {
  return Answer(0, [&](CApp& app) { return app.benchmark.GetFPS(fps); });
}

HV_EXPORT int AppInitialize(int runningExe, int showInitLogo) {
  return Answer(0, [&](CApp& app) {
    // Unlike the logo switch below, this variable is not reset when the call ends.
    if (runningExe != 0) os::PutEnvironment("HVRunningEXE=TRUE");
    if (showInitLogo == 0) os::PutEnvironment("HVDoNotShowInitLogo=TRUE");
    int result = 0;
    // Caught here rather than left to Answer, so that the logo switch is reset even after a failed
    // start. ShowStartLogo reads that switch from the environment, which is why it must be set
    // before Initialize runs.
    try {
      result = app.Initialize();
    } catch (...) {
      result = 0;
    }
    if (showInitLogo == 0) os::PutEnvironment("HVDoNotShowInitLogo=");
    return result;
  });
}

HV_EXPORT void AppTerminate(int showTermLogo) {
  Forward([&](CApp& app) {
    if (showTermLogo == 0) os::PutEnvironment("HVDoNotShowTermLogo=TRUE");
    // The inner catch again makes sure that the reset after it runs; a switch left set would also
    // affect a later termination in the same process.
    try {
      app.Terminate();
    } catch (...) {
    }
    if (showTermLogo == 0) os::PutEnvironment("HVDoNotShowTermLogo=");
  });
}

HV_EXPORT int AppWinMessageAvailable() {
  // The message entries have their own try blocks because they need no application object, which
  // Forward and Answer require.
  try {
    return os::Windows().peekMessage() ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

HV_EXPORT void AppDispatchWinMessage() {
  try {
    const os::WindowBackend& windows = os::Windows();
    os::WindowMessage message;
    // Neither the quit message (0) nor a failed retrieval (-1) is dispatched.
    if (windows.getMessage(&message) <= 0) return;
    windows.translateMessage(message);
    windows.dispatchMessage(message);
  } catch (...) {
  }
}

HV_EXPORT int AppGetTimeToExit() {
  // A result of 0 can also mean that there is no application object.
  return Answer(0, [](CApp& app) { return static_cast<int>(app.timeToExit); });
}

HV_EXPORT void AppSetTimeToExit(int value) {
  Forward([&](CApp& app) { app.timeToExit = value; });
}

HV_EXPORT int AppMainLoop() {
  return Answer(0, [](CApp& app) { return app.MainLoop(); });
}

HV_EXPORT int AppDoConfigureDialog() {
  return Answer(0, [](CApp& app) { return app.DoConfigureDialog(); });
}

HV_EXPORT int AppInitVideoSettings() {
  return Answer(0, [](CApp& app) { return app.InitVideoSettings(); });
}

HV_EXPORT int AppDoVideoSetupDialog(HWND parent) {
  // The failure result is 1 here, while the other entries answer 0.
  return Answer(1, [&](CApp& app) { return app.DoVideoSetupDialog(parent); });
}

HV_EXPORT void AppPreviewInit(HWND previewWindow) {
  Forward([&](CApp& app) { app.PreviewInit(previewWindow); });
}

HV_EXPORT void AppPreview() {
  Forward([](CApp& app) { app.Preview(); });
}

HV_EXPORT void AppReportError() {
  Forward([](CApp& app) { app.ReportError(); });
}

}  // extern "C"

namespace {

// Position 7: no operation is defined for it; calling it does nothing.
void AppReserved() {}

// Filled by position, so the order must match the members of HVAppAPI. The compiler would not
// notice a swap of entries with equal signatures, such as AppPreview and AppReportError.
const HVAppAPI kAppAPI = {
    AppSetInstance,        AppSavePrevInstance,   AppSaveCmdLine,   AppSaveCmdShow, AppDoBenchmark,
    AppGetBenchmarkFPS,    AppReserved,           AppInitialize,    AppTerminate,   AppWinMessageAvailable,
    AppDispatchWinMessage, AppGetTimeToExit,      AppSetTimeToExit, AppMainLoop,    AppDoConfigureDialog,
    AppInitVideoSettings,  AppDoVideoSetupDialog, AppPreviewInit,   AppPreview,     AppReportError,
};

}  // namespace

// Hands out the address of the one shared table, not a copy. The table is constant despite the
// cast, so callers must not write to it; `table` itself must not be null.
extern "C" HV_EXPORT void GetAppAPI(HVAppAPI** table) { *table = const_cast<HVAppAPI*>(&kAppAPI); }
