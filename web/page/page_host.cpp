// The page's host: what ricochet.js calls to drive the module, as the
// pack's host programs do on the desktop (load it, bind GetAppAPI, run the
// passes between the messages), shaped for a page that must return to the
// browser after every refresh. It lends the module the canvas's screen and
// an ear for its pictures (the object's position, for the page and its
// tests), and reads and writes the configure dialog's settings for the
// page's form. Each run is a new instance of the image, as each run of the
// desktop saver loads the module anew.
#include <emscripten.h>

#include <cstdio>
#include <cstring>

#include "diagnostics/log_file.h"
#include "host/host_api.h"
#include "image/built_in_image.h"
#include "localization/localization.h"
#include "os/capture.h"
#include "os/display.h"
#include "os/headless/headless_windows.h"
#include "os/libraries.h"
#include "os/picture_report.h"
#include "os/web/web_screen.h"
#include "saver/saver_settings.h"
#include "video/video_settings.h"

namespace {

constexpr int kShowNormal = 1;

struct Run {
  HVAppAPI* api = nullptr;
  bool started = false;
  // The last picture's report.
  long pictures = 0;
  double x = 0, y = 0, vx = 0, vy = 0;
  int32_t motionPercent = 0, soundIndex = -1;
  long sounds = 0;
  // The pictures with motion under the object (the pushes), the latest kPushes.
  static constexpr int kPushes = 64;
  struct Push {
    double picture, x, y, vx, vy, motionPercent;
  } pushes[kPushes] = {};
  long pushCount = 0;
};

Run& TheRun() {
  static Run run;
  return run;
}

}  // namespace

extern "C" {

HV_EXPORT const os::ScreenBackend* HVHostScreen() { return &os::web::kWebScreen; }

HV_EXPORT void HVHostPictureReport(const os::PictureReport* report) {
  Run& run = TheRun();
  if (report == nullptr) return;
  ++run.pictures;
  run.x = report->x;
  run.y = report->y;
  run.vx = report->vx;
  run.vy = report->vy;
  run.motionPercent = report->motionPercent;
  run.soundIndex = report->soundIndex;
  if (report->soundIndex >= 0) ++run.sounds;
  if (report->motionPercent > 0) {
    run.pushes[run.pushCount % Run::kPushes] = {
        static_cast<double>(run.pictures),         report->x, report->y, report->vx, report->vy,
        static_cast<double>(report->motionPercent)};
    ++run.pushCount;
  }
}

}  // extern "C"

namespace {

const os::web::BuiltInSymbol kHostSymbols[] = {
    {"HVHostScreen", reinterpret_cast<void*>(&HVHostScreen)},
    {"HVHostPictureReport", reinterpret_cast<void*>(&HVHostPictureReport)},
};
const os::web::BuiltInLibrary kHost = {"index.html", kHostSymbols, sizeof kHostSymbols / sizeof kHostSymbols[0]};

struct Registration {
  Registration() { web::UseImage(&kHost); }
} gRegistration __attribute__((init_priority(101)));

HWND SaverWindow() { return os::headless::HeadlessWindows::FindWindowOfClass("Halvard"); }

}  // namespace

extern "C" {

// Loads the module (libHVKRC.so beside the image) for a screen of
// width x height and hands it its handle. 1 on success; 0 when the module
// or its table cannot be found.
EMSCRIPTEN_KEEPALIVE int hv_page_load(int width, int height) {
  Run& run = TheRun();
  if (run.api != nullptr) return 1;
  if (width <= 0 || height <= 0) return 0;
  os::web::SetCanvasSize(static_cast<uint32_t>(width), static_cast<uint32_t>(height));
  if (!os::web::InstallLibraryFiles()) return 0;
  char directory[1024], path[1100];
  if (os::web::ImageDirectory(directory, sizeof directory) == 0) return 0;
  std::snprintf(path, sizeof path, "%s/libHVKRC.so", directory);
  os::LibraryHandle module = os::LoadLibraryByPath(path);
  auto getAppAPI = reinterpret_cast<GetAppAPIFn>(os::FindSymbol(module, "GetAppAPI"));
  if (getAppAPI == nullptr) return 0;
  getAppAPI(&run.api);
  if (run.api == nullptr) return 0;
  run.api->AppSetInstance(os::ModuleOf(reinterpret_cast<const void*>(getAppAPI)));
  run.api->AppSavePrevInstance(nullptr);
  run.api->AppSaveCmdLine("");
  run.api->AppSaveCmdShow(kShowNormal);
  return 1;
}

// Starts the saver: its scene, the screen, the start logo (queued for the
// page to play). 1 when it runs; 0 when it could not start (its report is
// made: the message box, the error log).
EMSCRIPTEN_KEEPALIVE int hv_page_start(int showLogo) {
  Run& run = TheRun();
  if (run.api == nullptr || run.started) return 0;
  os::web::SetPicturesQueued(true);
  run.api->AppInitVideoSettings();
  const int started = run.api->AppInitialize(1, showLogo);
  os::web::SetPicturesQueued(false);
  if (started == 0) {
    run.api->AppReportError();
    return 0;
  }
  run.started = true;
  return 1;
}

// One refresh's work: the waiting messages, then passes until a picture
// waits for the screen or `maxPasses` ran. 1 while the saver runs, 0 once it
// is time to exit, -1 when a pass failed.
EMSCRIPTEN_KEEPALIVE int hv_page_tick(int maxPasses) {
  Run& run = TheRun();
  if (!run.started) return 0;
  HVAppAPI& api = *run.api;
  for (int pass = 0; pass < maxPasses; ++pass) {
    while (api.AppWinMessageAvailable() != 0) api.AppDispatchWinMessage();
    if (api.AppGetTimeToExit() != 0) return 0;
    if (api.AppMainLoop() == 0) return -1;
    if (api.AppGetTimeToExit() != 0) return 0;
    if (os::web::WaitingRefreshes() > 0) break;
  }
  return 1;
}

// Ends the run: the end message (queued for the page), the report of what
// is pending. showLogo 0 skips the end message.
EMSCRIPTEN_KEEPALIVE void hv_page_terminate(int showLogo) {
  Run& run = TheRun();
  if (run.api == nullptr || !run.started) return;
  os::web::SetPicturesQueued(true);
  run.api->AppTerminate(showLogo);
  os::web::SetPicturesQueued(false);
  run.api->AppReportError();
  run.started = false;
}

EMSCRIPTEN_KEEPALIVE void hv_page_set_time_to_exit() {
  if (TheRun().api != nullptr) TheRun().api->AppSetTimeToExit(1);
}

// The page's events, as the saver's window receives them.
EMSCRIPTEN_KEEPALIVE int hv_page_key(int virtualKey, int alt) {
  HWND window = SaverWindow();
  if (window == nullptr) return 0;
  return alt ? os::headless::HeadlessWindows::PostSysKeyDown(window, static_cast<uint32_t>(virtualKey))
             : os::headless::HeadlessWindows::PostKeyDown(window, static_cast<uint32_t>(virtualKey));
}
EMSCRIPTEN_KEEPALIVE int hv_page_mouse_down(int x, int y) {
  HWND window = SaverWindow();
  const intptr_t position = static_cast<intptr_t>((static_cast<uint32_t>(y) & 0xFFFF) << 16 | (x & 0xFFFF));
  return window != nullptr && os::headless::HeadlessWindows::Post(window, os::kWmLButtonDown, 1, position);
}
EMSCRIPTEN_KEEPALIVE int hv_page_deactivate() {
  HWND window = SaverWindow();
  return window != nullptr && os::headless::HeadlessWindows::PostActivateApp(window, false);
}
EMSCRIPTEN_KEEPALIVE int hv_page_cursor_hidden() { return os::headless::HeadlessWindows::CursorHidden() ? 1 : 0; }

// The next picture for the canvas (os/web/web_screen.h): 1 and its size in
// size[0], size[1] when one was written into rgba.
EMSCRIPTEN_KEEPALIVE int hv_page_present(uint8_t* rgba, int capacity, uint32_t* size) {
  return os::web::PresentNext(rgba, capacity > 0 ? static_cast<size_t>(capacity) : 0, &size[0], &size[1]) ? 1 : 0;
}
EMSCRIPTEN_KEEPALIVE int hv_page_waiting() { return static_cast<int>(os::web::WaitingRefreshes()); }
EMSCRIPTEN_KEEPALIVE int hv_page_presented() { return static_cast<int>(os::web::PresentedCount()); }

// What the saver last told of a picture: [pictures, x, y, vx, vy, motion %, sound, sounds].
EMSCRIPTEN_KEEPALIVE void hv_page_report(double* out) {
  const Run& run = TheRun();
  out[0] = static_cast<double>(run.pictures);
  out[1] = run.x;
  out[2] = run.y;
  out[3] = run.vx;
  out[4] = run.vy;
  out[5] = run.motionPercent;
  out[6] = run.soundIndex;
  out[7] = static_cast<double>(run.sounds);
}

// The latest pictures with motion under the object, oldest first, each as
// [picture, x, y, vx, vy, motion %]; at most `capacity`. Their number.
EMSCRIPTEN_KEEPALIVE int hv_page_pushes(double* out, int capacity) {
  const Run& run = TheRun();
  const long kept = run.pushCount < Run::kPushes ? run.pushCount : Run::kPushes;
  const long n = kept < capacity ? kept : capacity;
  for (long i = 0; i < n; ++i) {
    const Run::Push& p = run.pushes[(run.pushCount - n + i) % Run::kPushes];
    double* o = out + i * 6;
    o[0] = p.picture;
    o[1] = p.x;
    o[2] = p.y;
    o[3] = p.vx;
    o[4] = p.vy;
    o[5] = p.motionPercent;
  }
  return static_cast<int>(n);
}

// The error log's path ("" when there is none).
EMSCRIPTEN_KEEPALIVE const char* hv_page_log_path() {
  static char path[260];
  if (!BuildLogPath(path)) path[0] = '\0';
  return path;
}

// The configure dialog's settings and the camera's picture size, as JSON:
// {"objects":[...], "object":..., "sensitivity":..., ...}.
EMSCRIPTEN_KEEPALIVE const char* hv_page_settings() {
  static char json[4096];
  CSaverSettings settings;
  settings.Load();
  VideoSettings video;
  video.Load();
  int n = std::snprintf(json, sizeof json, "{\"objects\":[");
  for (unsigned i = 0; i < kObjectCount && n > 0 && static_cast<size_t>(n) < sizeof json; ++i) {
    char name[256];
    GetString(kObjectTable[i].textId, name, sizeof name);
    for (char& c : name) {
      if (c == '"' || c == '\\') c = ' ';
    }
    n += std::snprintf(json + n, sizeof json - n, "%s\"%s\"", i > 0 ? "," : "", name);
  }
  char object[CSaverSettings::kObjectNameSize];
  std::snprintf(object, sizeof object, "%s", settings.objectName);
  for (char& c : object) {
    if (c == '"' || c == '\\' || (c != '\0' && static_cast<unsigned char>(c) < 0x20)) c = ' ';
  }
  if (n > 0 && static_cast<size_t>(n) < sizeof json) {
    std::snprintf(json + n, sizeof json - n,
                  "],\"object\":\"%s\",\"sensitivity\":%u,\"weight\":%u,\"maximumSpeed\":%u,\"mute\":%d,"
                  "\"sleepMode\":%d,\"sleepModeDelay\":%u,\"balanceGainFrequency\":%u,\"videoWidth\":%d,"
                  "\"videoHeight\":%d}",
                  object, settings.sensitivity, settings.weight, settings.maximumSpeed, settings.mute != 0 ? 1 : 0,
                  settings.sleepMode != 0 ? 1 : 0, settings.sleepModeDelay, settings.balanceGainFrequency,
                  video.resolutionX, video.resolutionY);
  }
  return json;
}

// Stores the form's values (through the registry service, as the configure
// dialog's OK does, and the video setup's camera size). 1 when all were written.
EMSCRIPTEN_KEEPALIVE int hv_page_save_settings(const char* object, int sensitivity, int weight, int maximumSpeed,
                                               int mute, int sleepMode, int sleepModeDelay, int balanceGainFrequency,
                                               int videoWidth, int videoHeight) {
  CSaverSettings settings;
  settings.Load();
  std::snprintf(settings.objectName, sizeof settings.objectName, "%s", object != nullptr ? object : "");
  settings.sensitivity = static_cast<uint16_t>(sensitivity);
  settings.weight = static_cast<uint16_t>(weight);
  settings.maximumSpeed = static_cast<uint16_t>(maximumSpeed);
  settings.mute = mute != 0 ? 1 : 0;
  settings.sleepMode = sleepMode != 0 ? 1 : 0;
  settings.sleepModeDelay = static_cast<uint16_t>(sleepModeDelay);
  settings.balanceGainFrequency = static_cast<uint16_t>(balanceGainFrequency);
  const int saved = settings.Save();
  VideoSettings video;
  video.Load();
  video.deviceIndex = 0;
  char version[64];
  os::CaptureDriverDescription(0, video.captureDriverName, sizeof video.captureDriverName, version, sizeof version);
  video.resolutionX = videoWidth;
  video.resolutionY = videoHeight;
  return saved != 0 && video.Save() != 0 ? 1 : 0;
}

}  // extern "C"
