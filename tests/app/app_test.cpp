// The application object over a scene of test elements: the host's values,
// the run's life (build, start with roll-back, passes, stop and delete), the
// time-to-exit flag and the error report.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/app.h"
#include "app/saver_app.h"
#include "diagnostics/pending_error.h"
#include "display/fullscreen.h"
#include "localization/localization.h"
#include "os/environment.h"
#include "os/headless/headless_dialogs.h"
#include "os/headless/headless_display.h"
#include "os/owner.h"
#include "run/time_to_exit.h"
#include "support/faults.h"
#include "support/test_elements.h"
#include "support/test_support.h"

namespace {

using hvtest::Trace;
using hvtest::TracingElement;

// An application whose scene is a few tracing elements.
class TestApp : public CApp {
 public:
  // Elements are numbered from 1, so a failStart or faultInRun of 0 matches none. A failing build
  // returns 0 only after adding them all, which lets a test watch them being deleted.
  int BuildScene(CScene* s) override {
    trace.push_back("BuildScene");
    for (int i = 1; i <= elements; ++i) {
      gsl::owner<TracingElement*> e = new TracingElement(&trace, i);
      e->hasWork = 1;
      if (i == failStart) e->startResult = 0;
      if (i == faultInRun) e->onRun = [](TracingElement*) { hv_fault_write_null(); };
      s->Add(e);
    }
    if (buildFails) CPendingError::Instance().Raise(CPendingError::kCameraResolution);
    return buildFails ? 0 : 1;
  }
  int GetConfigDialogID() override { return 1; }
  int DoConfigureDialog() override { return 0; }
  void PreviewInit(HWND) override {}

  Trace trace;
  int elements = 3;
  int failStart = 0;
  int faultInRun = 0;
  bool buildFails = false;
};

// The saver's order of things: the display first, set up by the build with
// an end-message sheet, then a camera that records device error 3, at its
// Start or, when that succeeds, in every pass of the run.
class DisplayFirstApp : public CApp {
 public:
  class Camera : public CElement {
   public:
    explicit Camera(bool startFails) : startFails_(startFails) {}
    int Start() override {
      if (!startFails_) return 1;
      CPendingError::Instance().RaiseDeviceError(3);
      return 0;
    }
    int HasWork() override { return 1; }
    void Run() override { CPendingError::Instance().RaiseDeviceError(3); }

   private:
    bool startFails_;
  };
  // The display is added before the camera, so it has already started when the camera's Start
  // fails and the roll-back has to stop it.
  int BuildScene(CScene* s) override {
    gsl::owner<CFullscreen*> display = CFullscreen::Create(nullptr, 640, 480, 320, 240, &benchmark, 0, 5);
    if (display == nullptr || !display->OpenDisplay(nullptr, nullptr, nullptr, &endMessages)) {
      // The scene does not own the display yet, so it is deleted here; when Create returned null
      // the delete does nothing.
      delete display;
      return 0;
    }
    s->Add(display);
    gsl::owner<Camera*> camera = new Camera(startFails);
    s->Add(camera);
    return 1;
  }
  int GetConfigDialogID() override { return 1; }
  int DoConfigureDialog() override { return 0; }
  void PreviewInit(HWND) override {}

  bool startFails = false;
};

// The pending error and the environment outlive a single test, so each one begins with no error
// and an empty HVBenchmarkType.
class App : public testing::Test {
 protected:
  void SetUp() override {
    CPendingError::Instance().Set(CPendingError::kNone, 0);
    os::PutEnvironment("HVBenchmarkType=");
  }
};

TEST_F(App, AfterConstruction) {
  TestApp app;
  EXPECT_EQ(CApp::GetApplication(), &app);
  EXPECT_EQ(app.instance, nullptr);
  EXPECT_EQ(app.previousInstance, nullptr);
  EXPECT_STREQ(app.commandLine, "");
  EXPECT_EQ(app.showCommand, 0);
  EXPECT_EQ(app.timeToExit, 0);
  EXPECT_EQ(app.scene, nullptr);
  EXPECT_EQ(app.benchmark.GetKind(), 0);
  // Preset to 9 so that the 0 expected below proves GetFPS wrote its output even though it
  // returned 0.
  unsigned short fps = 9;
  EXPECT_EQ(app.benchmark.GetFPS(&fps), 0);
  EXPECT_EQ(fps, 0);
  // The free functions of the display's window procedure reach the field.
  SetTimeToExit(1);
  EXPECT_EQ(app.timeToExit, 1);
  app.timeToExit = 0;
  EXPECT_EQ(GetTimeToExit(), 0);
}

TEST_F(App, TheApplicationGoesWithItsObject) {
  {
    TestApp app;
    EXPECT_EQ(CApp::GetApplication(), &app);
  }
  EXPECT_EQ(CApp::GetApplication(), nullptr);
  SetTimeToExit(1);  // no longer the destroyed field
  EXPECT_EQ(GetTimeToExit(), 1);
  // With no application the flag lives outside any object, so it is put back to 0 for the tests
  // that follow.
  SetTimeToExit(0);
}

TEST_F(App, TheBenchmarkKindIsReadAtConstruction) {
  os::PutEnvironment("HVBenchmarkType=100frames");
  TestApp app;
  EXPECT_EQ(app.benchmark.GetKind(), 1);
  // Changing the variable after construction must not matter: the kind stays 1 because GetKind
  // does not read the environment again.
  os::PutEnvironment("HVBenchmarkType=1SecondMoving");
  EXPECT_EQ(app.benchmark.GetKind(), 1);
  os::PutEnvironment("HVBenchmarkType=");
}

TEST_F(App, TheCommandLineKeeps127Characters) {
  TestApp app;
  // 200 characters are more than the field keeps, so the first 127 and a terminator remain. The
  // shorter "/s" must then leave no tail of the old line, and null must give an empty one.
  const std::string line(200, 'c');
  app.SaveCommandLine(line.c_str());
  EXPECT_EQ(std::strlen(app.commandLine), 127u);
  EXPECT_EQ(std::string(app.commandLine), line.substr(0, 127));
  app.SaveCommandLine("/s");
  EXPECT_STREQ(app.commandLine, "/s");
  app.SaveCommandLine(nullptr);
  EXPECT_STREQ(app.commandLine, "");
}

TEST_F(App, ARunFromInitializeToTerminate) {
  TestApp app;
  ASSERT_EQ(app.Initialize(), 1);
  ASSERT_NE(app.scene, nullptr);
  EXPECT_EQ(app.scene->Count(), 3);
  EXPECT_EQ(app.trace, (Trace{"BuildScene", "Start 1", "Start 2", "Start 3"}));
  app.trace.clear();
  EXPECT_EQ(app.MainLoop(), 1);
  // One MainLoop call is one pass: an element is asked for work and run before the next one is
  // asked, in the order they were added.
  EXPECT_EQ(app.trace, (Trace{"HasWork 1", "Run 1", "HasWork 2", "Run 2", "HasWork 3", "Run 3"}));
  app.trace.clear();
  // Stop and Close go through the scene backwards, with every Stop done before the first Close,
  // while the deletes follow the order of adding.
  app.Terminate();
  EXPECT_EQ(app.scene, nullptr);
  EXPECT_EQ(app.trace,
            (Trace{"Stop 3", "Stop 2", "Stop 1", "Close 3", "Close 2", "Close 1", "Delete 1", "Delete 2", "Delete 3"}));
  app.trace.clear();
  EXPECT_EQ(app.MainLoop(), 0);  // no scene: no pass
  // A second Terminate finds no scene and must leave the trace empty.
  app.Terminate();
  EXPECT_TRUE(app.trace.empty());
}

TEST_F(App, AFailedBuildDeletesWhatWasAdded) {
  TestApp app;
  app.buildFails = true;
  EXPECT_EQ(app.Initialize(), 0);
  EXPECT_EQ(app.scene, nullptr);
  // Nothing had started, so the trace goes from the build straight to the deletes, without a Stop
  // or Close.
  EXPECT_EQ(app.trace, (Trace{"BuildScene", "Delete 1", "Delete 2", "Delete 3"}));
  EXPECT_EQ(CPendingError::Instance().GetCode(), CPendingError::kCameraResolution);  // left for the report
}

TEST_F(App, AFailedStartRollsBack) {
  TestApp app;
  // Element 3 is the one that fails, so it gets neither Stop nor Close; 2 and 1 get both, in
  // reverse, and all three are deleted.
  app.failStart = 3;
  EXPECT_EQ(app.Initialize(), 0);
  EXPECT_EQ(app.scene, nullptr);
  EXPECT_EQ(app.trace, (Trace{"BuildScene", "Start 1", "Start 2", "Start 3", "Stop 2", "Stop 1", "Close 2", "Close 1",
                              "Delete 1", "Delete 2", "Delete 3"}));
}

TEST_F(App, ASecondInitializeEndsTheRunningScene) {
  TestApp app;
  app.elements = 1;
  ASSERT_EQ(app.Initialize(), 1);
  app.trace.clear();
  ASSERT_EQ(app.Initialize(), 1);
  // The old scene is stopped, closed and deleted before the new build begins, so the two never
  // exist side by side.
  EXPECT_EQ(app.trace, (Trace{"Stop 1", "Close 1", "Delete 1", "BuildScene", "Start 1"}));
  app.Terminate();
}

TEST_F(App, AFaultEndsThePassAndTheSceneStays) {
  // Removed first so that the exception text found below can only come from this run.
  hvtest::RemoveLog();
  TestApp app;
  app.faultInRun = 2;
  ASSERT_EQ(app.Initialize(), 1);
  app.trace.clear();
  EXPECT_EQ(app.MainLoop(), 0);
  // Element 2 is traced before its null write faults. Element 3 is not even asked for work,
  // because the fault ends the whole pass.
  EXPECT_EQ(app.trace, (Trace{"HasWork 1", "Run 1", "HasWork 2", "Run 2"}));
  EXPECT_NE(app.scene, nullptr);
  EXPECT_NE(hvtest::ReadText(hvtest::LogPath()).find("Access violation exception at address"), std::string::npos);
  app.Terminate();
  hvtest::RemoveLog();
}

TEST_F(App, TheErrorReportShowsAndClearsWhatIsPending) {
  using os::headless::HeadlessDialogs;
  // Routes message boxes to the headless dialogs, which count them and keep the last text; the
  // variable is emptied again at the end.
  os::PutEnvironment("HV_DIALOGS=headless");
  HeadlessDialogs::Reset();
  hvtest::RemoveLog();
  TestApp app;
  app.buildFails = true;
  EXPECT_EQ(app.Initialize(), 0);
  app.ReportError();
  // The first report cleared the pending error, so this one has nothing to show: the count stays
  // at 1 and the log gains no entry.
  app.ReportError();
  EXPECT_EQ(HeadlessDialogs::Count(), 1);
  char message[256];
  GetString(36, message, sizeof message);
  EXPECT_STREQ(HeadlessDialogs::LastText(), message);
  EXPECT_EQ(CPendingError::Instance().GetCode(), CPendingError::kNone);
  const std::string log = hvtest::ReadText(hvtest::LogPath());
  // Equal first and last positions mean a single occurrence. Both would also be npos if the
  // message were absent, which the next check rules out.
  EXPECT_EQ(log.find(message), log.rfind(message)) << "one entry";
  EXPECT_NE(log.find(message), std::string::npos);
  hvtest::RemoveLog();
  os::PutEnvironment("HV_DIALOGS=");
}

// The display's Stop takes the pending error over for its end message at
// the end of a run; a start that fails keeps it for the host's error report
// although the roll-back stops the display too.
TEST_F(App, AFailedStartKeepsItsErrorForTheReport) {
  using os::headless::HeadlessDialogs;
  using os::headless::HeadlessDisplay;
  os::PutEnvironment("HV_DIALOGS=headless");
  char message[256];
  // Device error 3 is pending as code 7 with detail 3, and string 7 is the text the report shows
  // for it.
  GetString(7, message, sizeof message);
  struct Row {
    bool startFails;
    int started;
    int32_t pendingAfter;  // after the start's roll-back or the run's end
    int boxes;
  };
  // In the first row the camera's Start fails, code 7 survives the roll-back and the report opens
  // one box. In the second the run raises 7, Terminate clears it and the report opens none.
  for (const Row& r : {Row{true, 0, 7, 1}, Row{false, 1, CPendingError::kNone, 0}}) {
    // Both rows share the display counters, dialog count and log, so without these resets the
    // second row would also see the first row's box and mode restore.
    HeadlessDisplay::Reset();
    HeadlessDialogs::Reset();
    hvtest::RemoveLog();
    CPendingError::Instance().Set(CPendingError::kNone, 0);
    DisplayFirstApp app;
    app.startFails = r.startFails;
    ASSERT_EQ(app.Initialize(), r.started) << r.startFails;
    if (r.started != 0) {
      app.MainLoop();  // the camera records its error during the run
      EXPECT_EQ(CPendingError::Instance().GetCode(), 7);
      app.Terminate();
    }
    EXPECT_EQ(app.scene, nullptr);
    EXPECT_EQ(HeadlessDisplay::GetStatus().devicesAlive, 0u) << "the display was closed";
    EXPECT_EQ(HeadlessDisplay::GetStatus().modeRestores, 1u);
    EXPECT_EQ(CPendingError::Instance().GetCode(), r.pendingAfter) << r.startFails;
    // The detail is still 3 in both rows: when the display takes the error over, only the code
    // goes back to kNone.
    EXPECT_EQ(CPendingError::Instance().GetDetail(), 3) << r.startFails;
    app.ReportError();
    EXPECT_EQ(HeadlessDialogs::Count(), r.boxes) << r.startFails;
    if (r.boxes != 0) {
      EXPECT_STREQ(HeadlessDialogs::LastText(), message);
      EXPECT_NE(hvtest::ReadText(hvtest::LogPath()).find(message), std::string::npos);
    }
    EXPECT_EQ(CPendingError::Instance().GetCode(), CPendingError::kNone);
  }
  HeadlessDisplay::Reset();
  hvtest::RemoveLog();
  os::PutEnvironment("HV_DIALOGS=");
}

// The start logo's sheets are loaded only while the logo plays, and the
// end messages only while the display stops: at every flip the test looks
// at what is loaded.
TEST_F(App, TheLogoSheetsAreLoadedOnlyWhileShown) {
  using os::headless::HeadlessDisplay;
  HeadlessDisplay::Reset();
  CSaverApp saver;
  // Each flip adds to exactly one of the four counters. The lambda captures nothing and reaches
  // them through the context pointer, so the observer has to be removed before this local goes out
  // of scope.
  struct Seen {
    CSaverApp* app;
    int start = 0, end = 0, neither = 0, both = 0;
  } seen{&saver};
  HeadlessDisplay::SetFlipObserver(
      [](void* context) {
        Seen& s = *static_cast<Seen*>(context);
        // A start flip needs all three logo sheets at once; with only one or two loaded it counts
        // as end or neither.
        const bool start = s.app->startTitle.loaded && s.app->startAnimation.loaded && s.app->startFooter.loaded;
        const bool end = s.app->endMessages.loaded != 0;
        (start && end ? s.both : start ? s.start : end ? s.end : s.neither) += 1;
      },
      &seen);
  ASSERT_EQ(saver.Initialize(), 1);
  EXPECT_GE(seen.start, 96) << "the start logo's 96 refreshes";
  EXPECT_EQ(seen.end, 0);
  for (const CSprite* sheet : {&saver.startTitle, &saver.startAnimation, &saver.startFooter, &saver.endMessages}) {
    EXPECT_FALSE(sheet->loaded);
  }
  EXPECT_TRUE(saver.titleSprite.loaded) << "the title stays for the run";
  EXPECT_EQ(saver.MainLoop(), 1);
  // Kept to compare after Terminate: an unchanged count shows that no flip during the stop had the
  // whole logo loaded.
  const int startFlips = seen.start;
  saver.Terminate();
  EXPECT_EQ(seen.start, startFlips);
  EXPECT_GE(seen.end, 50) << "the plain end message's 50 refreshes";
  EXPECT_EQ(seen.both, 0);
  EXPECT_FALSE(saver.endMessages.loaded);
  HeadlessDisplay::SetFlipObserver(nullptr, nullptr);
  HeadlessDisplay::Reset();
}

TEST_F(App, TheSaversScene) {
  CSaverApp saver;
  EXPECT_EQ(CApp::GetApplication(), &saver);
  EXPECT_EQ(saver.GetConfigDialogID(), GetConfigDialogID(KaleidoRicochet));
  EXPECT_STREQ(saver.settings.subKey, "Halvard Kaleido\\Ricochet");
  // Eight elements, each but the display with one link.
  ASSERT_EQ(saver.Initialize(), 1);
  ASSERT_NE(saver.scene, nullptr);
  ASSERT_EQ(saver.scene->Count(), 8);
  EXPECT_EQ(saver.scene->At(0)->GetLinkCount(), 0);
  for (uint16_t i = 1; i < 8; ++i) EXPECT_EQ(saver.scene->At(i)->GetLinkCount(), 1) << i;
  EXPECT_EQ(saver.MainLoop(), 1);
  saver.Terminate();
  EXPECT_EQ(saver.scene, nullptr);
  // The dialogs off screen, closed at once (Escape): nothing accepted.
  os::SetDialogsBackend(&os::headless::HeadlessDialogs::Backend());
  // Both dialogs are closed the same way, yet the results differ: 0 from the configuration, 1 from
  // the video setup.
  EXPECT_EQ(saver.DoConfigureDialog(), 0);
  EXPECT_EQ(saver.DoVideoSetupDialog(nullptr), 1);
  os::SetDialogsBackend(nullptr);
  // Neither preview call has a result to check; the test only needs them to return with a null
  // window and no scene.
  saver.PreviewInit(nullptr);
  saver.Preview();
  // The pixel format decides the outcome here: 0 before one is set, 1 once it is PF_RGB555.
  EXPECT_EQ(saver.InitVideoSettings(), 0);  // no format known
  saver.videoSettings.pixelFormat = PF_RGB555;
  EXPECT_EQ(saver.InitVideoSettings(), 1);
}

}  // namespace
