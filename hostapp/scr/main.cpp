// Kaleido.scr: the pack's screen-saver host on Windows. The system (or the
// display settings) starts it with the screen-saver command line; it loads
// the saver module beside itself by its full path, binds every entry point
// through GetAppAPI and drives the module: the full-screen run with the
// message pump, the settings, or the little preview inside a window of the
// display settings. It lends the module (and the plug-ins it loads) only
// its record of when their next work is due, so that the full-screen run
// sleeps between passes until then; the module uses the real screen, clock
// and sound of the machine.
#include <cstdint>
#include <string>

#include "command_line.h"
#include "host/host_api.h"
#include "os/clock.h"
#include "os/dialogs.h"
#include "os/host_window.h"
#include "os/libraries.h"
#include "os/wake.h"

HV_DEFINE_HOST_WAKE()

namespace {

enum Exit {
  kExitOk = 0,
  kExitFailed = 1,    // the saver could not start, or a pass of it failed
  kExitUsage = 2,     // the preview's window does not exist
  kExitNoModule = 3,  // the module could not be loaded or does not hand out its table
};

constexpr char kModuleFileName[] = "HVKRC.dll";
constexpr char kCaption[] = "Ricochet";
constexpr int kShowNormal = 1;
// The preview shows the next frame of its little animation this often.
constexpr uint32_t kPreviewIntervalMs = 200;
constexpr uintptr_t kPreviewTimer = 1;
constexpr char kPreviewClass[] = "HVKaleidoPreview";

// The module beside this program, as a full path ("" when unknown).
std::string ModuleBesideThisProgram() {
  char self[1024];
  if (os::ModuleFilePath(os::ModuleOf(reinterpret_cast<const void*>(&ModuleBesideThisProgram)), self, sizeof self) == 0)
    return "";
  const std::string path = self;
  const std::size_t slash = path.find_last_of("/\\");
  if (slash == std::string::npos) return "";
  return path.substr(0, slash + 1) + kModuleFileName;
}

// The module, bound through its table; each entry of the table checked
// against the module's export of that name.
struct Saver {
  os::LibraryHandle library = nullptr;
  HVAppAPI* api = nullptr;
  ~Saver() {
    if (library != nullptr) os::FreeLibrary(library);
  }
};

bool Bind(const std::string& path, Saver* saver) {
  if (!os::IsAbsolutePath(path.c_str())) return false;
  saver->library = os::LoadLibraryByPath(path.c_str());
  if (saver->library == nullptr) return false;
  auto getAppAPI = reinterpret_cast<GetAppAPIFn>(os::FindSymbol(saver->library, "GetAppAPI"));
  if (getAppAPI == nullptr) return false;
  HVAppAPI* api = nullptr;
  getAppAPI(&api);
  if (api == nullptr) return false;
  void* const* entries = reinterpret_cast<void* const*>(api);
  for (int position = 1; position <= 20; ++position) {
    const char* name = kAppEntryNames[position];
    if (name != nullptr && os::FindSymbol(saver->library, name) != entries[position - 1]) return false;
  }
  saver->api = api;
  api->AppSetInstance(os::ModuleOf(reinterpret_cast<const void*>(getAppAPI)));
  api->AppSavePrevInstance(nullptr);
  return true;
}

void ShowBox(HWND owner, const std::string& text) {
  os::ShowMessageBox(owner, text.c_str(), kCaption, os::kMessageBoxOk);
}

// The longest the run sleeps between two passes whatever the module said.
constexpr uint32_t kLongestWaitMs = 250;
// After a pass of a module that said nothing of its next work: a pause of
// a millisecond, rather than none at all.
constexpr uint32_t kUnsaidPauseMs = 1;

// A queue seen empty this recently is not looked at again before a pass
// that follows at once: under Wine every look is a trip to the wineserver,
// and a frame takes a few passes in a row through the saver.
constexpr uint32_t kQuietQueueMs = 10;

// The full-screen run: initialise, then passes with the waiting messages
// dispatched before each, until it is time to exit; between two passes
// the run sleeps until the module's next work is due (what it said during
// the pass) or a message arrives, whichever comes first, and passes follow
// each other at once while frames move through the saver. The queue is
// looked at before a pass unless it was seen empty less than kQuietQueueMs
// ago (by the last look, or by a sleep that ran out without a message), so
// that a message waits at most that long and the passes of one frame look
// once. The error report at the end.
int RunSaver(HVAppAPI& api) {
  api.AppInitVideoSettings();
  if (api.AppInitialize(1, 1) == 0) {
    api.AppReportError();
    return kExitFailed;
  }
  int result = kExitOk;
  os::host::BeginFineTimer();
  bool quiet = false;  // the queue was seen empty at quietSince
  uint32_t quietSince = 0;
  for (;;) {
    if (!quiet || os::Milliseconds() - quietSince >= kQuietQueueMs) {
      while (api.AppWinMessageAvailable() != 0) api.AppDispatchWinMessage();
      quiet = true;
      quietSince = os::Milliseconds();
    }
    if (api.AppMainLoop() == 0) {
      result = kExitFailed;  // the crash report is in the error log
      break;
    }
    if (api.AppGetTimeToExit() != 0) break;
    uint32_t due = kUnsaidPauseMs;
    os::TakeWorkDue(&due);
    if (due > kLongestWaitMs) due = kLongestWaitMs;
    if (due > 0) {
      quiet = !os::host::WaitForMessage(due);
      quietSince = os::Milliseconds();
    }
  }
  os::host::EndFineTimer();
  api.AppTerminate(1);
  api.AppReportError();
  return result;
}

// The settings dialog. The module owns it to the window active on this
// thread; the window of the display settings (/c:<window>), which belongs
// to another program, lends its place through a stand-in of ours, and takes
// no input while the dialog is open, as a dialog's owner does.
int Configure(HVAppAPI& api, HWND owner) {
  HWND standIn = nullptr;
  if (owner != nullptr) {
    standIn = os::host::CreateOwnerStandIn(owner, os::ThisModule());
    os::host::EnableHostWindow(owner, false);
  }
  api.AppDoConfigureDialog();
  if (owner != nullptr) {
    os::host::EnableHostWindow(owner, true);
    if (standIn != nullptr) os::host::DestroyHostWindow(standIn);
  }
  return kExitOk;
}

// The preview: a child window covering the given window, a frame of the
// animation on every tick, until the window (or ours inside it) goes away.
HVAppAPI* gPreviewApi = nullptr;
HWND gPreviewParent = nullptr;

intptr_t PreviewProcedure(HWND window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  switch (message) {
    case os::host::kHostTimer:
      if (wParam == kPreviewTimer) {
        if (!os::host::WindowExists(gPreviewParent)) {
          os::host::DestroyHostWindow(window);
        } else if (gPreviewApi != nullptr) {
          gPreviewApi->AppPreview();
        }
        return 0;
      }
      break;
    case os::host::kHostDestroy:
      os::host::StopTimer(window, kPreviewTimer);
      os::host::PostQuit(0);
      return 0;
    default:
      break;
  }
  return os::host::DefaultProcedure(window, message, wParam, lParam);
}

int Preview(HVAppAPI& api, HWND parent) {
  if (!os::host::WindowExists(parent)) return kExitUsage;
  gPreviewApi = &api;
  gPreviewParent = parent;
  HWND child = os::host::CreateChildWindow(parent, os::ThisModule(), kPreviewClass, PreviewProcedure);
  if (child == nullptr) return kExitFailed;
  api.AppPreviewInit(child);
  api.AppPreview();
  if (!os::host::StartTimer(child, kPreviewTimer, kPreviewIntervalMs)) {
    os::host::DestroyHostWindow(child);
    return kExitFailed;
  }
  const int code = os::host::RunMessageLoop();
  gPreviewApi = nullptr;
  return code == 0 ? kExitOk : kExitFailed;
}

}  // namespace

int main(int argc, char** argv) {
  const scr::SaverRequest request = scr::ParseSaverCommandLine(argc, argv);
  // The saver keeps no password: nothing to change.
  if (request.command == scr::SaverCommand::ChangePassword) return kExitOk;
  const HWND window = request.hasWindow ? os::host::WindowFromNumber(request.window) : nullptr;
  if (request.command == scr::SaverCommand::Preview && !os::host::WindowExists(window)) return kExitUsage;

  const std::string path = ModuleBesideThisProgram();
  Saver saver;
  if (!Bind(path, &saver)) {
    // Inside the display settings' little window there is no room for a box.
    if (request.command != scr::SaverCommand::Preview)
      ShowBox(os::host::WindowExists(window) ? window : nullptr,
              "Ricochet cannot start: the saver module " + (path.empty() ? std::string(kModuleFileName) : path) +
                  " is missing or damaged. Installing the screen saver again puts it back.");
    return kExitNoModule;
  }
  std::string commandLine;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) commandLine += ' ';
    commandLine += argv[i];
  }
  HVAppAPI& api = *saver.api;
  api.AppSaveCmdLine(commandLine.c_str());
  api.AppSaveCmdShow(kShowNormal);

  switch (request.command) {
    case scr::SaverCommand::Run:
      return RunSaver(api);
    case scr::SaverCommand::Preview:
      return Preview(api, window);
    default:
      return Configure(api, os::host::WindowExists(window) ? window : nullptr);
  }
}
