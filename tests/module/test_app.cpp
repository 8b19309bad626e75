// The tests' variant of the module: the same exports and application
// object as HVKRC, with a test application in place of Ricochet's. Its
// scene is one element that notes what it sees; the environment, read when
// the scene is built, says how it behaves:
//   HV_TEST_SCENE      "ok" (or unset): the element starts and runs;
//                      "fail-build": BuildScene records error 36 and fails;
//                      "fail-start": the element records device error 3 and
//                      refuses to start;
//                      "fault": the element's first run faults.
//   HV_TEST_EXIT_AFTER N: the element sets the time-to-exit flag on its Nth run.
// Each run counts one picture into the benchmark, as the display would.
// Two extra exports let a test see inside: HVTestDescribe and HVTestTrace.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "app/app.h"
#include "diagnostics/pending_error.h"
#include "os/environment.h"
#include "run/time_to_exit.h"
#include "support/faults.h"

namespace {

std::string gTrace;

void Note(const std::string& line) { gTrace += line + "\n"; }

int Flag(const char* name) { return os::HasEnvironment(name) ? 1 : 0; }

class TraceElement : public CElement {
 public:
  TraceElement(CBenchmark* benchmark, bool startFails, bool faults, int exitAfter)
      : benchmark_(benchmark), startFails_(startFails), faults_(faults), exitAfter_(exitAfter) {}
  ~TraceElement() override { Note("delete"); }
  int Start() override {
    Note("start initlogo=" + std::to_string(Flag("HVDoNotShowInitLogo")) +
         " runningexe=" + std::to_string(Flag("HVRunningEXE")));
    if (startFails_) {
      CPendingError::Instance().RaiseDeviceError(3);
      return 0;
    }
    return 1;
  }
  void Stop() override { Note("stop termlogo=" + std::to_string(Flag("HVDoNotShowTermLogo"))); }
  void Close() override { Note("close"); }
  int HasWork() override { return 1; }
  void Run() override {
    ++runs_;
    if (faults_ && runs_ == 1) hv_fault_write_null();
    benchmark_->CountFrame();
    if (exitAfter_ > 0 && runs_ == exitAfter_) SetTimeToExit(1);
  }

 private:
  CBenchmark* benchmark_;
  bool startFails_, faults_;
  int exitAfter_;
  int runs_ = 0;
};

class TestApp : public CApp {
 public:
  int BuildScene(CScene* scene) override {
    char mode[32] = "ok";
    os::GetEnvironment("HV_TEST_SCENE", mode, sizeof mode);
    char exitAfter[16] = "0";
    os::GetEnvironment("HV_TEST_EXIT_AFTER", exitAfter, sizeof exitAfter);
    Note("build initlogo=" + std::to_string(Flag("HVDoNotShowInitLogo")));
    if (std::strcmp(mode, "fail-build") == 0) {
      CPendingError::Instance().Raise(CPendingError::kCameraResolution);
      return 0;
    }
    CElement* element = new (std::nothrow) TraceElement(&benchmark, std::strcmp(mode, "fail-start") == 0,
                                                        std::strcmp(mode, "fault") == 0, std::atoi(exitAfter));
    return scene->Add(element);
  }
  int GetConfigDialogID() override { return 0; }
  int DoConfigureDialog() override { return 0; }
  void PreviewInit(HWND window) override { Note(window ? "preview-init window" : "preview-init null"); }
};

TestApp gTestApp;

int CopyOut(const std::string& text, char* out, int size) {
  if (out == nullptr || size <= 0) return 0;
  const int n = static_cast<int>(text.size()) < size - 1 ? static_cast<int>(text.size()) : size - 1;
  std::memcpy(out, text.data(), static_cast<size_t>(n));
  out[n] = '\0';
  return n;
}

}  // namespace

// The application's state as one line of "name=value" pairs.
extern "C" HV_EXPORT int HVTestDescribe(char* out, int size) {
  const CApp& app = gTestApp;
  char line[1024];
  std::snprintf(line, sizeof line,
                "kind=%d instance=%p previous=%p show=%d scene=%d device=%d driver=%s format=%d size=%dx%d "
                "commandline=%s",
                static_cast<int>(app.benchmark.GetKind()), static_cast<void*>(app.instance),
                static_cast<void*>(app.previousInstance), static_cast<int>(app.showCommand),
                app.scene != nullptr ? 1 : 0, static_cast<int>(app.videoSettings.deviceIndex),
                app.videoSettings.captureDriverName, static_cast<int>(app.videoSettings.pixelFormat),
                static_cast<int>(app.videoSettings.resolutionX), static_cast<int>(app.videoSettings.resolutionY),
                app.commandLine);
  return CopyOut(line, out, size);
}

// What the scene noted since the last call, one line per event.
extern "C" HV_EXPORT int HVTestTrace(char* out, int size) {
  const int n = CopyOut(gTrace, out, size);
  gTrace.clear();
  return n;
}
