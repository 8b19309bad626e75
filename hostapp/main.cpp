// kaleido: the pack's host program. It loads a saver module by its full
// path, binds every entry point through GetAppAPI (checking the table
// against the module's named exports), hands the module its own handle and
// drives it through one of the host's commands.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/host_api.h"
#include "os/clock.h"
#include "os/dialogs.h"
#include "os/display.h"
#include "os/environment.h"
#include "os/headless/headless_display.h"
#include "os/libraries.h"
#include "os/picture_report.h"
#include "os/stop_requests.h"
#include "replay.h"
#include "run_end.h"

// Modules this program loads read its clock, open their windows and
// displays on its screen, and tell it of every picture they make; the clip
// plug-in tells it of every clip frame it hands out.
HV_DEFINE_HOST_CLOCK()
HV_DEFINE_HOST_SCREEN()
HV_DEFINE_HOST_PICTURE_REPORT(hostapp::OnPicture)
HV_DEFINE_HOST_CLIP_REPORT(hostapp::OnClip)

namespace {

enum Exit {
  kExitOk = 0,
  kExitFailed = 1,       // the module could not do what was asked
  kExitUsage = 2,        // a command line this program does not take, or a command not available (yet, or here)
  kExitNoModule = 3,     // the module could not be loaded or its table is not what it exports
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
    "               cannot start reports why.\n"
    "  benchmark    Runs the saver as `run` does while it measures five seconds of\n"
    "               pictures, then prints the frame rate.\n"
    "  configure    Shows the saver's settings dialog; OK keeps the settings for\n"
    "               the next run. On Linux it needs a desktop (a display that\n"
    "               GTK opens: DISPLAY or WAYLAND_DISPLAY); without one it says\n"
    "               so and exits with 2. HV_DIALOGS=headless runs the dialog off\n"
    "               screen with the script in HV_DIALOG_SCRIPT.\n"
    "  video-setup  Shows the camera's setup dialog, as configure does.\n"
    "  preview      Plays the saver's little preview animation in a window (not\n"
    "               available yet).\n"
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
    "                 replay: after N pictures (default: the clip's length).\n"
    "  --seconds S    run: ends the run after S seconds.\n"
    "  --snapshot-every S  run, on the off-screen display: saves the screen as a\n"
    "                 PNG file every S seconds (and at the end) into --out.\n"
    "  --out DIR      run: where the snapshots go (created when missing).\n"
    "  --dump DIR     replay: also writes every camera picture as delivered\n"
    "                 (raw bytes, named by format and size) and its motion mask\n"
    "                 (PGM) into DIR.\n"
    "  --help         Shows this text.\n"
    "\n"
    "Exit status: 0 done, 1 the saver could not do it, 2 a wrong command line or\n"
    "a command not available (yet, or here), 3 the module could not be loaded.\n";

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
  long frames = 0;  // 0: no limit
  double seconds = 0;  // 0: no limit
  double snapshotEvery = 0;
  std::string out;
  std::string dump;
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

// A saver run: initialise, then passes with the messages dispatched in
// between until it is time to exit; the error report at the end.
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
    const long picturesSoFar = hostapp::PictureCount();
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
    // Off screen nothing waits for a screen refresh; on the screen a picture
    // waited for one, but between two camera frames nothing waits: leave the
    // processor to others between such passes.
    if (offScreen || hostapp::PictureCount() == picturesSoFar) os::SleepMilliseconds(1);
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

int ParseOptions(int argc, char** argv, Options* options, std::string* commandLine) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i > 1) *commandLine += ' ';
    *commandLine += arg;
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      std::exit(kExitOk);
    } else if (arg == "--module" || arg == "--frames" || arg == "--seconds" || arg == "--snapshot-every" ||
               arg == "--out" || arg == "--dump") {
      if (i + 1 >= argc) return Fail(kExitUsage, arg + " needs a value");
      const std::string value = argv[++i];
      *commandLine += ' ' + value;
      if (arg == "--module") {
        options->module = value;
      } else if (arg == "--out") {
        options->out = value;
      } else if (arg == "--dump") {
        options->dump = value;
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
    } else if (!arg.empty() && arg[0] == '-') {
      return Fail(kExitUsage, "unknown option " + arg + " (see --help)");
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

}  // namespace

int main(int argc, char** argv) {
  // From here on a request to stop ends a run normally (a second one ends
  // the process at once).
  os::CatchStopRequests();
  Options options;
  std::string commandLine;
  if (int code = ParseOptions(argc, argv, &options, &commandLine)) return code;

  const std::string& command = options.command;
  const bool runs = command == "run" || command == "benchmark" || command == "replay";
  if (!runs && command != "configure" && command != "video-setup" && command != "preview")
    return Fail(kExitUsage, "unknown command " + command + " (see --help)");
  const bool dialog = command == "configure" || command == "video-setup";
  if (dialog && !os::ModalDialogsAvailable())
    return Fail(kExitUsage, command + ": not available here: there is no desktop to show the dialog on "
                                      "(no display that GTK opens; HV_DIALOGS=headless runs it off screen)");
  if (!runs && !dialog) return Fail(kExitUsage, command + ": not available yet in this version of the saver");
  if (command == "replay" && options.clip.empty()) return Fail(kExitUsage, "replay needs a clip (see --help)");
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
                                         : Run(*saver.api, options, command == "benchmark");
  os::FreeLibrary(saver.library);
  return result;
}
