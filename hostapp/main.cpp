// kaleido: the pack's host program. It loads a saver module by its full
// path, binds every entry point through GetAppAPI (checking the table
// against the module's named exports), hands the module its own handle and
// drives it through one of the host's commands.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/host_api.h"
#include "os/clock.h"
#include "os/dialogs.h"
#include "os/display.h"
#include "os/environment.h"
#include "os/headless/headless_display.h"
#include "os/libraries.h"
#include "os/picture_report.h"
#include "os/stop_requests.h"
#include "os/wake.h"
#include "os/window.h"
#include "os/window_target.h"
#include "replay.h"
#include "run_end.h"

// Modules this program loads read its clock, open their windows and
// displays on its screen, tell it when their next work is due (so that a
// run sleeps until then) and of every picture they make; the clip plug-in
// tells it of every clip frame it hands out.
HV_DEFINE_HOST_CLOCK()
HV_DEFINE_HOST_SCREEN()
HV_DEFINE_HOST_WAKE()
HV_DEFINE_HOST_PICTURE_REPORT(hostapp::OnPicture)
HV_DEFINE_HOST_CLIP_REPORT(hostapp::OnClip)

namespace {

enum Exit {
  kExitOk = 0,
  kExitFailed = 1,    // the module could not do what was asked
  kExitUsage = 2,     // a command line this program does not take, or a command not available here
  kExitNoModule = 3,  // the module could not be loaded or its table is not what it exports
};

constexpr int kShowNormal = 1;

const char kUsage[] =
    "usage: kaleido [--module PATH] COMMAND [OPTIONS]\n"
    "\n"
    "Commands:\n"
    "  run          Runs the screen saver full screen until a key press, a click\n"
    "               elsewhere, the end of --frames or --seconds, or a request to\n"
    "               stop (SIGTERM, SIGINT, SIGHUP; Ctrl+C), which ends it the same\n"
    "               way (a second one ends the program at once); a saver that\n"
    "               cannot start reports why. Stopped and continued (SIGSTOP or\n"
    "               SIGTSTP, then SIGCONT) it goes on where it was.\n"
    "  benchmark    Runs the saver as `run` does while it measures five seconds of\n"
    "               pictures, then prints the frame rate.\n"
    "  configure    Shows the saver's settings dialog; OK keeps the settings for\n"
    "               the next run. On Linux it needs a desktop (a display that\n"
    "               GTK opens: DISPLAY or WAYLAND_DISPLAY); without one it says\n"
    "               so and exits with 2. HV_DIALOGS=headless runs the dialog off\n"
    "               screen with the script in HV_DIALOG_SCRIPT.\n"
    "  video-setup  Shows the camera's setup dialog, as configure does.\n"
    "  preview      Plays the saver's little preview animation, a frame every\n"
    "               200 ms, in the window --window-id names (a settings program's\n"
    "               preview pane) until that window goes away, or in a window of\n"
    "               its own until it is closed or a key is pressed; a request to\n"
    "               stop ends it too.\n"
    "  replay CLIP  Runs the saver on a YUV4MPEG2 clip as fast as the machine can,\n"
    "               with a simulated clock that moves one clip frame per picture,\n"
    "               and prints one line per picture: its number, the XXH3-64 hash\n"
    "               (xxHash, seed 0, in 16 hex digits) of the motion mask's bytes,\n"
    "               the mask's moving pixels, the object's x, y, vx, vy, its share\n"
    "               over motion and the impact sound (or -). Two replays of a clip\n"
    "               print the same lines. A replay that did not play its clip, or\n"
    "               ended short of its pictures, says so and exits with 1.\n"
    "\n"
    "Options:\n"
    "  --module PATH  The saver module to load, by its full path; by default the\n"
    "                 module beside this program.\n"
    "  --no-logo      run, benchmark: without the start logo and the end message.\n"
    "  --frames N     run, benchmark: ends the run after N passes of the main loop;\n"
    "                 replay: after N pictures (default: the clip's length);\n"
    "                 preview: after N frames.\n"
    "  --seconds S    run, preview: ends it after S seconds.\n"
    "  --snapshot-every S  run, on the off-screen display: saves the screen as a\n"
    "                 PNG file every S seconds (and at the end) into --out.\n"
    "  --out DIR      run: where the snapshots go (created when missing).\n"
    "  --dump DIR     replay: also writes every camera picture as delivered\n"
    "                 (raw bytes, named by format and size) and its motion mask\n"
    "                 (PGM) into DIR.\n"
    "  --help         Shows this text.\n"
    "\n"
    "Where the saver shows, on an X display (the X screen savers' convention;\n"
    "run, benchmark; --window-id and --window also preview):\n"
    "  --root         On the window that XSCREENSAVER_WINDOW names (the screen-saver\n"
    "                 daemon's), else on the root window.\n"
    "  --window-id ID On the window ID of another program (decimal, or hex as\n"
    "                 0x...), following its size; its owner's input is its own.\n"
    "  --window       In a window of its own, which can be resized.\n"
    "  --fps          Shows the frame rate (\"FPS\" and the pictures of the last\n"
    "                 second) in the top left corner.\n"
    "  --visual V     Taken and passed over: the saver picks its own pixel form.\n"
    "  Without one of the three the saver runs full screen. Single-dash forms\n"
    "  (-root, -window-id ID, ...) are taken for every option.\n"
    "\n"
    "Settings for this run in place of the stored ones, which stay as they are\n"
    "(run, benchmark, replay):\n"
    "  --object NAME  globe, block, ball, chair, moon, clock, car, iron or head.\n"
    "  --sensitivity N  25 to 75: the motion that pushes the object (threshold\n"
    "                 80 - N).\n"
    "  --weight N     0 to 100: the object's fall.\n"
    "  --maximum-speed N  0 to 100: the object's speed limit.\n"
    "  --mute, --no-mute  Without or with the impact clicks.\n"
    "  --frequency N  10 to 600: the balance and gain frequency.\n"
    "\n"
    "Exit status: 0 done, 1 the saver could not do it, 2 a wrong command line or\n"
    "a command not available here, 3 the module could not be loaded.\n";

#if defined(_WIN32)
constexpr char kModuleFileName[] = "HVKRC.dll";
constexpr char kSeparator = '\\';
#else
constexpr char kModuleFileName[] = "libHVKRC.so";
constexpr char kSeparator = '/';
#endif

int Fail(int code, const std::string& message) {
  std::fprintf(stderr, "kaleido: %s\n", message.c_str());
  return code;
}

// The module beside this program.
std::string DefaultModulePath() {
  char self[4096];
  if (os::ModuleFilePath(os::ModuleOf(reinterpret_cast<const void*>(&DefaultModulePath)), self, sizeof self) == 0)
    return "";
  std::string path = self;
  const std::size_t slash = path.find_last_of("/\\");
  if (slash == std::string::npos) return "";
  return path.substr(0, slash + 1) + kModuleFileName;
}

struct Options {
  std::string module;
  std::string command;
  std::string clip;  // replay
  bool logos = true;
  long frames = 0;     // 0: no limit
  double seconds = 0;  // 0: no limit
  double snapshotEvery = 0;
  std::string out;
  std::string dump;
  // Where the saver shows (--root, --window-id, --window), and the option
  // that said so.
  os::WindowPlace place = os::WindowPlace::FullScreen;
  uintptr_t windowId = 0;
  std::string placeOption;
  bool fps = false;
  // Settings for this run: HV_OVERRIDE_* assignments for the module.
  std::vector<std::string> overrides;
};

// A bound module: its table, checked against its named exports.
struct Saver {
  os::LibraryHandle library = nullptr;
  HVAppAPI* api = nullptr;
};

int Bind(const std::string& path, Saver* saver) {
  saver->library = os::LoadLibraryByPath(path.c_str());
  if (saver->library == nullptr) return Fail(kExitNoModule, "cannot load the module " + path);
  auto getAppAPI = reinterpret_cast<GetAppAPIFn>(os::FindSymbol(saver->library, "GetAppAPI"));
  if (getAppAPI == nullptr) return Fail(kExitNoModule, path + " exports no GetAppAPI");
  getAppAPI(&saver->api);
  if (saver->api == nullptr) return Fail(kExitNoModule, path + " hands out no entry table");
  void* const* entries = reinterpret_cast<void* const*>(saver->api);
  for (int position = 1; position <= 20; ++position) {
    const char* name = kAppEntryNames[position];
    if (name == nullptr) continue;
    void* exported = os::FindSymbol(saver->library, name);
    if (exported == nullptr || exported != entries[position - 1]) {
      return Fail(kExitNoModule, std::string("entry ") + std::to_string(position) + " of the table of " + path +
                                     " is not its export " + name);
    }
  }
  HVAppAPI& api = *saver->api;
  api.AppSetInstance(os::ModuleOf(reinterpret_cast<const void*>(getAppAPI)));
  api.AppSavePrevInstance(nullptr);
  return kExitOk;
}

bool OnTheOffScreenDisplay() { return std::strcmp(os::CurrentScreen().name, "headless") == 0; }

// Saves the screen as <out>/snapshot-NNN.png.
void Snapshot(const std::string& out, int number) {
  char name[64];
  std::snprintf(name, sizeof name, "snapshot-%03d.png", number);
  const std::string path = out + kSeparator + name;
  if (!os::headless::HeadlessDisplay::SaveVisiblePng(path.c_str())) {
    std::fprintf(stderr, "kaleido: cannot write %s\n", path.c_str());
  }
}

// The longest a run sleeps between two passes, so that a request to stop is
// seen soon whatever the module said.
constexpr uint32_t kLongestWaitMs = 250;
// After a pass of a module that said nothing of its next work: the pause
// this host always made between two passes before modules said it.
constexpr uint32_t kUnsaidPauseMs = 1;

// Milliseconds from `elapsed` to `at` seconds of the run, rounded up so that
// a wait never ends just short of it; 0 once it has come.
uint32_t MillisecondsUntil(double at, double elapsed) {
  const double ms = std::ceil((at - elapsed) * 1000.0);
  if (!(ms > 0)) return 0;
  return ms >= kLongestWaitMs ? kLongestWaitMs : static_cast<uint32_t>(ms);
}

// Between two passes: sleeps until the module's next work is due (what it
// said during the pass), the run's own next moment (`limit`) or a window
// message, whichever comes first. Passes follow each other at once while
// frames move through the saver.
void WaitForWork(uint32_t limit) {
  uint32_t due = kUnsaidPauseMs;
  os::TakeWorkDue(&due);
  const uint32_t wait = due < limit ? due : limit;
  if (wait > 0) os::Windows().waitMessage(wait);
}

// A saver run: initialise, then passes with the messages dispatched in
// between until it is time to exit, sleeping between passes until there is
// work; the error report at the end.
int Run(HVAppAPI& api, const Options& options, bool benchmark) {
  const bool offScreen = OnTheOffScreenDisplay();
  const bool snapshots = options.snapshotEvery > 0 && !options.out.empty();
  if (snapshots && !offScreen) std::fprintf(stderr, "kaleido: snapshots are taken on the off-screen display only\n");
  if (snapshots && offScreen && !hostapp::MakeDirectory(options.out))
    return Fail(kExitUsage, "cannot create " + options.out);
  const int64_t logBefore = hostapp::ErrorLogSize();
  if (benchmark) api.AppDoBenchmark();
  api.AppInitVideoSettings();
  if (api.AppInitialize(1, options.logos ? 1 : 0) == 0) {
    api.AppReportError();
    return Fail(kExitFailed, "the saver could not start" + hostapp::ErrorLogNote(logBefore, false));
  }
  const uint32_t started = os::Milliseconds();
  const long picturesBefore = hostapp::PictureCount();
  long passes = 0;
  int taken = 0;
  bool completed = true;
  unsigned short fps = 0;
  for (;;) {
    while (api.AppWinMessageAvailable() != 0) api.AppDispatchWinMessage();
    if (api.AppMainLoop() == 0) {
      completed = false;
      break;
    }
    ++passes;
    const double elapsed = (os::Milliseconds() - started) / 1000.0;
    if (snapshots && offScreen && elapsed >= taken * options.snapshotEvery) Snapshot(options.out, ++taken);
    if (options.frames > 0 && passes >= options.frames) api.AppSetTimeToExit(1);
    if (options.seconds > 0 && elapsed >= options.seconds) api.AppSetTimeToExit(1);
    if (benchmark && api.AppGetBenchmarkFPS(&fps) != 0) api.AppSetTimeToExit(1);
    // SIGTERM and the like end the run as a key does.
    if (hostapp::StopRequested()) api.AppSetTimeToExit(1);
    if (api.AppGetTimeToExit() != 0) break;
    const double now = (os::Milliseconds() - started) / 1000.0;
    uint32_t limit = kLongestWaitMs;
    if (snapshots && offScreen) limit = std::min(limit, MillisecondsUntil(taken * options.snapshotEvery, now));
    if (options.seconds > 0) limit = std::min(limit, MillisecondsUntil(options.seconds, now));
    WaitForWork(limit);
  }
  const double seconds = (os::Milliseconds() - started) / 1000.0;
  const long pictures = hostapp::PictureCount() - picturesBefore;
  if (snapshots && offScreen) Snapshot(options.out, ++taken);
  api.AppTerminate(options.logos ? 1 : 0);
  api.AppReportError();
  std::printf("kaleido: the run ended after %ld passes\n", passes);
  std::printf("kaleido: %ld pictures in %.1f s: %.1f pictures per second\n", pictures, seconds,
              seconds > 0 ? pictures / seconds : 0.0);
  if (snapshots && offScreen) std::printf("kaleido: %d snapshots in %s\n", taken, options.out.c_str());
  if (!completed) return Fail(kExitFailed, "a pass of the saver failed" + hostapp::ErrorLogNote(logBefore, true));
  if (benchmark) {
    if (api.AppGetBenchmarkFPS(&fps) == 0) return Fail(kExitFailed, "the run ended before a frame rate was measured");
    std::printf("FPS %u\n", static_cast<unsigned>(fps));
  }
  return kExitOk;
}

// The settings dialog or the camera's: says what became of them.
int RunDialog(HVAppAPI& api, const std::string& command) {
  if (command == "configure") {
    const bool kept = api.AppDoConfigureDialog() != 0;
    std::printf("kaleido: %s\n", kept ? "the settings were saved" : "the settings were left as they were");
  } else {
    api.AppDoVideoSetupDialog(nullptr);
    std::printf("kaleido: the video setup dialog was closed\n");
  }
  return kExitOk;
}

// The objects by the words --object takes, in the rows of the object table.
const char* const kObjectWords[] = {"globe", "block", "ball", "chair", "moon", "clock", "car", "iron", "head"};

// A whole decimal number within [low, high]; false for anything else.
bool WholeNumber(const std::string& text, long low, long high, long* value) {
  if (text.empty() || text.size() > 9) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  *value = std::strtol(text.c_str(), nullptr, 10);
  return *value >= low && *value <= high;
}

// A window id as a command line or XSCREENSAVER_WINDOW carries it: decimal,
// or hex with 0x (or octal with a leading 0), the whole text, not 0.
bool WindowId(const std::string& text, uintptr_t* id) {
  if (text.empty() || text[0] == '-' || text[0] == '+' || text[0] == ' ') return false;
  char* end = nullptr;
  errno = 0;
  const unsigned long long value = std::strtoull(text.c_str(), &end, 0);
  if (errno != 0 || end == text.c_str() || *end != '\0' || value == 0 || value > UINTPTR_MAX) return false;
  *id = static_cast<uintptr_t>(value);
  return true;
}

int ParseOptions(int argc, char** argv, Options* options, std::string* commandLine) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (i > 1) *commandLine += ' ';
    *commandLine += arg;
    // The X screen savers' single-dash forms: -root is --root.
    if (arg.size() > 2 && arg[0] == '-' && arg[1] != '-') arg.insert(0, "-");
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      std::exit(kExitOk);
    } else if (arg == "--module" || arg == "--frames" || arg == "--seconds" || arg == "--snapshot-every" ||
               arg == "--out" || arg == "--dump" || arg == "--window-id" || arg == "--visual" || arg == "--object" ||
               arg == "--sensitivity" || arg == "--weight" || arg == "--maximum-speed" || arg == "--frequency") {
      if (i + 1 >= argc) return Fail(kExitUsage, arg + " needs a value");
      const std::string value = argv[++i];
      *commandLine += ' ' + value;
      long number = 0;
      if (arg == "--module") {
        options->module = value;
      } else if (arg == "--out") {
        options->out = value;
      } else if (arg == "--dump") {
        options->dump = value;
      } else if (arg == "--visual") {
        // The saver draws in buffers of its own, shown in any visual.
      } else if (arg == "--window-id") {
        if (!options->placeOption.empty())
          return Fail(kExitUsage, arg + " and " + options->placeOption + ": one place at a time");
        if (!WindowId(value, &options->windowId))
          return Fail(kExitUsage, "--window-id takes a window's id, decimal or hex (0x...), not " + value);
        options->place = os::WindowPlace::OtherWindow;
        options->placeOption = arg;
      } else if (arg == "--object") {
        int row = -1;
        for (int r = 0; r < 9; ++r) {
          std::string lower = value;
          for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
          if (lower == kObjectWords[r]) row = r;
        }
        if (row < 0)
          return Fail(kExitUsage,
                      "--object takes globe, block, ball, chair, moon, clock, car, iron or head, not " + value);
        options->overrides.push_back("HV_OVERRIDE_OBJECT=" + std::to_string(row));
      } else if (arg == "--sensitivity" || arg == "--weight" || arg == "--maximum-speed" || arg == "--frequency") {
        // The ranges of the settings dialog.
        const long low = arg == "--sensitivity" ? 25 : arg == "--frequency" ? 10 : 0;
        const long high = arg == "--sensitivity" ? 75 : arg == "--frequency" ? 600 : 100;
        if (!WholeNumber(value, low, high, &number)) {
          std::string message = arg;
          message += " takes a whole number from " + std::to_string(low);
          message += " to " + std::to_string(high);
          message += ", not " + value;
          return Fail(kExitUsage, message);
        }
        const char* variable = arg == "--sensitivity" ? "HV_OVERRIDE_SENSITIVITY"
                               : arg == "--weight"    ? "HV_OVERRIDE_WEIGHT"
                               : arg == "--frequency" ? "HV_OVERRIDE_FREQUENCY"
                                                      : "HV_OVERRIDE_MAXIMUM_SPEED";
        options->overrides.push_back(std::string(variable) + "=" + std::to_string(number));
      } else if (arg == "--seconds" || arg == "--snapshot-every") {
        char* end = nullptr;
        const double seconds = std::strtod(value.c_str(), &end);
        if (end == value.c_str() || *end != '\0' || !(seconds > 0) || seconds > 86400)
          return Fail(kExitUsage, arg + " takes a positive number of seconds");
        (arg == "--seconds" ? options->seconds : options->snapshotEvery) = seconds;
      } else {
        char* end = nullptr;
        options->frames = std::strtol(value.c_str(), &end, 10);
        if (end == value.c_str() || *end != '\0' || options->frames <= 0)
          return Fail(kExitUsage, "--frames takes a positive number");
      }
    } else if (arg == "--no-logo") {
      options->logos = false;
    } else if (arg == "--root" || arg == "--window") {
      if (!options->placeOption.empty())
        return Fail(kExitUsage, arg + " and " + options->placeOption + ": one place at a time");
      options->place = arg == "--root" ? os::WindowPlace::RootWindow : os::WindowPlace::OwnWindow;
      options->placeOption = arg;
    } else if (arg == "--fps") {
      options->fps = true;
    } else if (arg == "--mute" || arg == "--no-mute") {
      options->overrides.push_back(arg == "--mute" ? "HV_OVERRIDE_MUTE=1" : "HV_OVERRIDE_MUTE=0");
    } else if (!arg.empty() && arg[0] == '-') {
      return Fail(kExitUsage, "unknown option " + std::string(argv[i]) + " (see --help)");
    } else if (options->command.empty()) {
      options->command = arg;
    } else if (options->command == "replay" && options->clip.empty()) {
      options->clip = arg;
    } else {
      return Fail(kExitUsage, "one command at a time (see --help)");
    }
  }
  if (options->command.empty()) {
    std::fputs(kUsage, stderr);
    return kExitUsage;
  }
  return kExitOk;
}

// What the options ask of the process before the module is loaded: the
// settings for this run and the frame rate's display go into the
// environment the module reads at its load; the place of the saver's
// window is set on the screen. A command that takes no such option is told.
int PrepareTheRun(const Options& options) {
  const std::string& command = options.command;
  const bool shows = command == "run" || command == "benchmark";
  if (!options.overrides.empty() && !shows && command != "replay")
    return Fail(kExitUsage, "the settings options are for run, benchmark and replay, not " + command);
  if (options.fps && !shows) return Fail(kExitUsage, "--fps is for run and benchmark, not " + command);
  if (!options.placeOption.empty() && !shows && command != "preview")
    return Fail(kExitUsage, options.placeOption + " is for run, benchmark and preview, not " + command);
  if (command == "preview" && options.place == os::WindowPlace::RootWindow)
    return Fail(kExitUsage, "preview: --root is for run and benchmark; preview takes --window-id or --window");
  for (const std::string& assignment : options.overrides) os::PutEnvironment(assignment.c_str());
  if (options.fps) os::PutEnvironment("HVBenchmarkType=1SecondMoving");
  if (!shows) return kExitOk;
  // --root: the daemon's window, which it names in XSCREENSAVER_WINDOW.
  os::WindowPlace place = options.place;
  uintptr_t id = options.windowId;
  std::string where = options.placeOption;
  char named[64];
  if (place == os::WindowPlace::RootWindow && os::GetEnvironment("XSCREENSAVER_WINDOW", named, sizeof named)) {
    if (!WindowId(named, &id))
      return Fail(kExitUsage, std::string("--root: XSCREENSAVER_WINDOW holds ") + named + ", not a window's id");
    place = os::WindowPlace::OtherWindow;
    where = std::string("--root (XSCREENSAVER_WINDOW=") + named + ")";
  }
  char why[256] = "";
  if (!os::PlaceWindows(place, id, why, sizeof why)) return Fail(kExitUsage, where + ": " + why);
  // The saver's clock leaves out the time the process is stopped.
  os::SetClockBackend(&os::StoppedTimeLeftOut(os::PlatformClock()));
  return kExitOk;
}

// The preview's own window: closing it or a key ends the preview.
bool gPreviewClosed = false;

intptr_t PreviewProcedure(HWND window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (message == os::kWmClose || message == os::kWmKeyDown || message == os::kWmSysKeyDown) {
    gPreviewClosed = true;
    return 0;
  }
  return os::Windows().defaultProcedure(window, message, wParam, lParam);
}

// The preview animation, a frame every 200 ms as the screen-saver host on
// Windows plays it, in another program's window or in one of its own.
int RunPreview(HVAppAPI& api, const Options& options) {
  constexpr uint32_t kFrameMs = 200;
  constexpr char kClass[] = "KaleidoPreview";
  const os::WindowBackend& windows = os::Windows();
  HWND window = nullptr;
  char why[256] = "";
  bool registered = false;
  if (options.place == os::WindowPlace::OtherWindow) {
    window = os::AdoptWindow(options.windowId, why, sizeof why);
    if (window == nullptr) return Fail(kExitUsage, "preview: --window-id: " + std::string(why));
  } else {
    // (Resizable where the screen can say so.)
    os::PlaceWindows(os::WindowPlace::OwnWindow, 0, why, sizeof why);
    const HINSTANCE self = os::ModuleOf(reinterpret_cast<const void*>(&PreviewProcedure));
    registered = windows.registerClass(os::WindowClassInfo{kClass, nullptr, self, PreviewProcedure,
                                                           os::WindowClassInfo::kRedrawOnResize, true, true, true});
    // Twice the size of a frame of the animation.
    if (registered) {
      window = windows.createWindow(
          os::WindowCreateInfo{kClass, "Ricochet", os::WindowCreateInfo::kOverlapped, 306, 228, self});
    }
    if (window == nullptr) {
      if (registered) windows.unregisterClass(kClass, self);
      return Fail(kExitFailed, "preview: the screen has no window for it");
    }
    windows.setClientSize(window, 306, 228);
    windows.showWindow(window, true);
  }
  api.AppPreviewInit(window);
  const uint32_t started = os::Milliseconds();
  long frames = 0;
  uint32_t next = started;
  bool gone = false;
  while (!gPreviewClosed && !hostapp::StopRequested()) {
    while (windows.peekMessage()) {
      os::WindowMessage message;
      if (windows.getMessage(&message) != 1) break;
      windows.translateMessage(message);
      windows.dispatchMessage(message);
    }
    os::WindowRectangle rect;
    if (!windows.getWindowRect(window, &rect)) {
      gone = true;
      break;
    }
    const uint32_t now = os::Milliseconds();
    if (options.seconds > 0 && now - started >= options.seconds * 1000) break;
    if (static_cast<int32_t>(now - next) >= 0) {
      if (options.frames > 0 && frames >= options.frames) break;
      api.AppPreview();
      ++frames;
      next += kFrameMs;
    }
    os::SleepMilliseconds(10);
  }
  windows.destroyWindow(window);
  if (registered) windows.unregisterClass(kClass, os::ModuleOf(reinterpret_cast<const void*>(&PreviewProcedure)));
  std::printf("kaleido: the preview showed %ld frames%s\n", frames, gone ? " until its window went away" : "");
  return kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  std::string commandLine;
  if (int code = ParseOptions(argc, argv, &options, &commandLine)) return code;

  const std::string& command = options.command;
  const bool runs = command == "run" || command == "benchmark" || command == "replay";
  const bool preview = command == "preview";
  if (!runs && command != "configure" && command != "video-setup" && !preview)
    return Fail(kExitUsage, "unknown command " + command + " (see --help)");
  const bool dialog = command == "configure" || command == "video-setup";
  if (dialog && !os::ModalDialogsAvailable())
    return Fail(kExitUsage, command +
                                ": not available here: there is no desktop to show the dialog on "
                                "(no display that GTK opens; HV_DIALOGS=headless runs it off screen)");
  if (preview && std::strcmp(os::CurrentScreen().name, "headless") == 0)
    return Fail(kExitUsage, "preview: the off-screen display has no window to show it in (it needs a desktop)");
  if (command == "replay" && options.clip.empty()) return Fail(kExitUsage, "replay needs a clip (see --help)");
  // From here on a request to stop ends a run or a preview normally (a
  // second one ends the process at once). A dialog keeps the default: the
  // request ends the process, as it ends any other desktop program.
  if (runs || preview) os::CatchStopRequests();
  if (int code = PrepareTheRun(options)) return code;
  if (preview) os::SetClockBackend(&os::StoppedTimeLeftOut(os::PlatformClock()));
  // A replay plays its clip as the camera, on a clock of its own, off screen.
  hostapp::Replay replay;
  if (command == "replay") {
    if (int code = replay.Prepare(options.clip, options.dump, options.frames)) return code;
  }

  std::string path = options.module.empty() ? DefaultModulePath() : options.module;
  for (char& c : path) {
    if (c == '/' || c == '\\') c = kSeparator;
  }
  // Never looked for anywhere: the module is loaded by its full path.
  if (!os::IsAbsolutePath(path.c_str())) return Fail(kExitUsage, "give the module's full path, not " + path);

  Saver saver;
  if (int code = Bind(path, &saver)) return code;
  saver.api->AppSaveCmdLine(commandLine.c_str());
  saver.api->AppSaveCmdShow(kShowNormal);
  const int result = command == "replay" ? replay.Run(*saver.api)
                     : dialog            ? RunDialog(*saver.api, command)
                     : preview           ? RunPreview(*saver.api, options)
                                         : Run(*saver.api, options, command == "benchmark");
  os::FreeLibrary(saver.library);
  return result;
}
