// The video setup dialog on the headless dialogs over scripted capture
// drivers: the list and its selection, the preview and its frame rate, the
// layout for the driver's dialogs, the OK check with its warnings, what OK
// and Cancel store, help; and the first-run detection InitFormat, through
// a capture window and (where the platform has none) through the plug-ins.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/saver_app.h"
#include "dialog_test_support.h"
#include "dialogs/help_ids.h"
#include "localization/localization.h"
#include "os/environment.h"
#include "os/headless/fake_capture.h"
#include "os/headless/fake_capture_window.h"
#include "os/headless/fake_clock.h"
#include "settings/registry_key.h"
#include "support/test_support.h"
#include "video/capture_window.h"

namespace {

using os::headless::FakeCaptureDrivers;
using os::headless::FakeCaptureWindows;
using os::headless::FakeClock;
using os::headless::HeadlessControl;
using os::headless::HeadlessDialogRecord;
using os::headless::HeadlessDialogs;

// Passed to LastRecordOf to pick out the setup dialog's own record where a test looks at the state
// after the script has run, not at its first record.
constexpr uint16_t kVideoSetup = 201;

// A driver's format: the 40-byte header.
std::vector<uint8_t> Format(int32_t width, int32_t height, uint16_t bits, uint32_t compression = 0) {
  // Everything not written below stays 0, so two results compare equal byte for byte whenever
  // size, depth and compression match. The tests use that to compare whole driver formats.
  std::vector<uint8_t> b(40, 0);
  // Writes the value least significant byte first, whatever the byte order of the host.
  auto put32 = [&](std::size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  put32(0, 40);
  put32(4, static_cast<uint32_t>(width));
  put32(8, static_cast<uint32_t>(height));
  // The plane count, a 16-bit field whose high byte stays 0. The depth after it is also written as
  // its low byte alone, which holds for depths up to 255.
  b[12] = 1;
  b[14] = static_cast<uint8_t>(bits);
  put32(16, compression);
  // The picture's size in bytes, without row padding: 176 x 144 at 12 bits gives 176 * 144 * 12 /
  // 8 = 38016.
  put32(20, static_cast<uint32_t>(width * height * bits / 8));
  return b;
}

// Registers one camera with both fakes under the same index: the name goes to the driver list, the
// format to the capture windows. A driver known to only one of them is a failure case, which
// ADeviceThatCannotBeOpenedHasNoPreview sets up by hand.
void SetDriver(unsigned index, const char* name, const std::vector<uint8_t>& format) {
  FakeCaptureDrivers::Set(index, name, "1.0");
  FakeCaptureWindows::SetDriver(index, format.data(), static_cast<uint32_t>(format.size()));
}

// What the hooks of the tests below look at.
FakeCaptureWindows::WindowState gWindowState;
// At file scope because a hook is a lambda without captures and reaches its results through the
// pointer given to SetHook. The hook only appends, so the comparison with the exact list counts on
// it starting empty.
std::vector<int> gSeen;

// Fetches the expected text by the same id from the string table, so a comparison with a message
// box does not depend on the wording.
std::string Warning(uint32_t id) {
  char text[1024];
  GetString(id, text, sizeof text);
  return text;
}

// Fixture of the dialog tests: scripted drivers and an empty set of registry values around a fresh
// application object. A test registers its drivers, calls Choose for the settings the dialog
// starts from, then Run with the script, and reads the records.
class VideoSetupDialog : public testing::Test {
 protected:
  void SetUp() override {
    hvtest::RemoveDialogRegistryValues();
    FakeCaptureDrivers::Install();
    FakeCaptureWindows::Install();
    // Created last, so that the registry values are gone and both fakes are installed before any
    // code of the application runs.
    app = std::make_unique<CSaverApp>();
  }
  void TearDown() override {
    // The application goes first, so that whatever it still holds is released before the open
    // windows are counted. The count in turn has to come before the fakes are uninstalled.
    app.reset();
    EXPECT_EQ(FakeCaptureWindows::OpenWindows(), 0) << "a capture window left behind";
    FakeCaptureWindows::Uninstall();
    FakeCaptureDrivers::Uninstall();
    // A test installs the clock only when it needs one, hence the question first.
    if (FakeClock::IsInstalled()) FakeClock::Uninstall();
    hvtest::RemoveDialogRegistryValues();
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(HeadlessDialogs::Errors().empty()) << HeadlessDialogs::Errors().front();
  }

  // Sets the settings in memory only and writes nothing to the registry. A test that finds
  // registry values afterwards therefore knows that the dialog stored them. The name has to fit
  // the settings' buffer, as strcpy does not check. PF_NONE with 0 x 0 stands for no format of its
  // own.
  void Choose(int32_t index, const char* name, PixelFormatType format, int32_t width, int32_t height) {
    VideoSettings& s = app->videoSettings;
    s.deviceIndex = index;
    std::strcpy(s.captureDriverName, name);
    s.wdmDriverName[0] = '\0';
    s.pixelFormat = format;
    s.resolutionX = width;
    s.resolutionY = height;
  }

  // The script has to be set before the dialog runs, since the call returns only when the dialog
  // is over. The result is 1 after OK and after Cancel alike, so tests tell the two apart by the
  // record and the settings.
  int Run(const char* script) {
    HeadlessDialogs::SetScript(script);
    return app->DoVideoSetupDialog(nullptr);
  }

  // A missing control is reported as a failure without ending the test; the caller gets a default
  // control to read on from. That one is static because a reference to it is returned.
  const HeadlessControl& Control(const HeadlessDialogRecord& r, int id) {
    static const HeadlessControl kMissing;
    const HeadlessControl* c = r.Control(id);
    if (c == nullptr) ADD_FAILURE() << "no control " << id;
    return c != nullptr ? *c : kMissing;
  }

  // Declared before the application, so it is constructed earlier and destroyed later. The
  // headless dialogs stay in force for as long as the application exists.
  hvtest::HeadlessDialogsInForce dialogs;
  std::unique_ptr<CSaverApp> app;
};

TEST_F(VideoSetupDialog, OpensOnTheChosenCameraWithAPreviewInItsFormat) {
  SetDriver(0, "Camera Zero", Format(640, 480, 24));
  SetDriver(1, "Camera One", Format(176, 144, 16));
  // The stored name differs from the driver's in case only and must still count as the same
  // camera: the list selects it and the driver gets the settings' 320 x 240 format instead of its
  // own 640 x 480.
  Choose(0, "camera zero", PF_RGB555, 320, 240);
  FakeClock::Install();
  // Time stands still between the script's advance steps, so the frame rate depends on the script
  // alone.
  FakeClock::SetMilliseconds(10000);
  HeadlessDialogs::SetHook(
      [](HWND, const char* text, void*) {
        // Turns the script's words into events: "frames 25" delivers 25 preview frames on driver
        // 0, "advance 500" moves the clock by 500 ms. The offsets 7 and 8 skip the word and its
        // space.
        if (std::strncmp(text, "frames ", 7) == 0) FakeCaptureWindows::DeliverPreviewFrames(0, std::atoi(text + 7));
        if (std::strncmp(text, "advance ", 8) == 0) FakeClock::AdvanceMilliseconds(std::atoi(text + 8));
      },
      nullptr);
  // One frame arrives at 10000, 25 at 10500 and one at 11100. At the last tick only the first is
  // more than a second old, so of 27 frames 26 are shown.
  EXPECT_EQ(Run("record; tick; record; hook frames 1; hook advance 500; hook frames 25; hook advance 600;"
                "hook frames 1; tick; record"),
            1);
  const auto& records = HeadlessDialogs::Records();
  // Fatal, because the three records are indexed below.
  ASSERT_GE(records.size(), 3u);
  const HeadlessControl& list = Control(records[0], 1004);
  EXPECT_EQ(list.items, (std::vector<std::string>{"Camera Zero", "Camera One"}));
  EXPECT_EQ(list.selection, 0);
  // The driver was set to the settings' format and previews into the dialog.
  EXPECT_EQ(FakeCaptureWindows::Format(0), Format(320, 240, 16));
  EXPECT_EQ(Control(records[0], 1017).text, "0");
  EXPECT_EQ(Control(records[1], 1017).text, "0") << "no second has passed";
  EXPECT_EQ(Control(records[2], 1017).text, "26") << "the frames of the last second";
}

TEST_F(VideoSetupDialog, TheWindowOfThePreviewRunsUnderTheList) {
  SetDriver(0, "Camera Zero", Format(352, 288, 24));
  Choose(0, "Camera Zero", PF_NONE, 0, 0);
  // Copies the state of the window while the dialog is still open; the checks run after Run has
  // returned, when the preview is gone.
  HeadlessDialogs::SetHook(
      [](HWND, const char*, void* out) {
        FakeCaptureWindows::WindowOf(0, static_cast<FakeCaptureWindows::WindowState*>(out));
      },
      &gWindowState);
  EXPECT_EQ(Run("hook"), 1);
  const FakeCaptureWindows::WindowState& state = gWindowState;
  EXPECT_TRUE(state.previewing);
  EXPECT_EQ(state.previewRate, 33u);
  EXPECT_TRUE(state.shown);
  EXPECT_EQ(FakeCaptureWindows::Format(0), Format(352, 288, 24)) << "format 0 leaves the driver as it is";
  const HeadlessDialogRecord& r = hvtest::LastRecordOf(kVideoSetup);
  const os::WindowRectangle list = Control(r, 1004).rect;
  EXPECT_EQ(state.x, list.left);
  EXPECT_EQ(state.y, list.bottom + list.left) << "as far below the list as the list from the left";
  EXPECT_EQ(state.width, 352);
  EXPECT_EQ(state.height, 288);
}

TEST_F(VideoSetupDialog, TheLayoutFollowsTheDriversDialogs) {
  struct Case {
    bool display, format, source;
  };
  const Case cases[] = {
      {false, false, false}, {true, true, true}, {false, true, true}, {true, false, false}, {false, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.display << c.format << c.source);
    HeadlessDialogs::Reset();
    SetDriver(0, "Camera Zero", Format(320, 240, 16));
    // The capabilities are given in the order format, source, display, which is not the order of
    // the fields of Case.
    FakeCaptureWindows::SetDriverCaps(0, {c.format, c.source, c.display});
    Choose(0, "Camera Zero", PF_RGB555, 320, 240);
    EXPECT_EQ(Run("record"), 1);
    const HeadlessDialogRecord& r = hvtest::FirstRecord();
    const os::WindowRectangle b = Control(r, 1000).rect;
    const int bw = b.right - b.left, bh = b.bottom - b.top;
    const os::WindowRectangle list = Control(r, 1004).rect;
    const int lx = list.left, ly = list.bottom;
    // The number of driver buttons, 0 to 3, as each true counts 1.
    const int n = c.display + c.format + c.source;
    // Without driver buttons: margins of 8 above and below, three buttons and two gaps of 4, so 3
    // * bh + 24. Each driver button adds its height and a gap of 4, and the first one the extra
    // gap of 10. With all three that makes 6 * bh + 46.
    int height = (n + 3) * bh + 24 + (n != 0 ? 4 * n + 10 : 0);
    // The column with the list and the 240 lines of preview, spaced by the list's left margin, may
    // need more than the buttons; the taller column decides.
    if (ly + lx + 240 + lx > height) height = ly + lx + 240 + lx;
    // The wider of the list and the 320 pixels of preview, the left margin, and the button column
    // with 8 pixels on either side.
    const int width = (list.right - list.left > 320 ? list.right - list.left : 320) + bw + lx + 16;
    EXPECT_EQ(r.clientWidth, width);
    EXPECT_EQ(r.clientHeight, height);
    const int x = width - bw - 8;
    int y = 8;
    for (int id : {1, 2, 1002}) {
      EXPECT_EQ(Control(r, id).rect.left, x) << id;
      EXPECT_EQ(Control(r, id).rect.top, y) << id;
      EXPECT_TRUE(Control(r, id).visible) << id;
      y += bh + 4;
    }
    y += 10;  // the gap before the driver's dialogs
    struct Button {
      int id;
      bool has;
    };
    for (const Button& button : {Button{1000, c.display}, Button{1003, c.format}, Button{1001, c.source}}) {
      const HeadlessControl& control = Control(r, button.id);
      EXPECT_EQ(control.visible, button.has) << button.id;
      // A hidden button takes no place: y does not advance, so the next one moves up. With format
      // and source only, the format button stands where the display button would be.
      if (!button.has) continue;
      EXPECT_EQ(control.rect.left, x) << button.id;
      EXPECT_EQ(control.rect.top, y) << button.id;
      EXPECT_EQ(control.rect.right - control.rect.left, bw);
      y += bh + 4;
    }
  }
}

TEST_F(VideoSetupDialog, TheOkCheckWarnsAndKeepsTheDialogOpen) {
  struct Case {
    std::vector<uint8_t> format;
    uint32_t warning;  // 0: accepted
  };
  // Each refused case breaks one rule only: the first two have a usable depth but a wrong size,
  // the next two the right size but a wrong depth or compression. The last shows that a smaller
  // size and a planar format pass.
  const Case cases[] = {
      {Format(640, 480, 16), kTextSizeWarning},   {Format(320, 200, 24), kTextSizeWarning},
      {Format(320, 240, 32), kTextFormatWarning}, {Format(320, 240, 16, 0x47504A4D), kTextFormatWarning},  // "MJPG"
      {Format(176, 144, 12, kFourCC_I420), 0},
  };
  for (const Case& c : cases) {
    HeadlessDialogs::Reset();
    SetDriver(2, "Camera Two", c.format);
    Choose(2, "Camera Two", PF_NONE, 0, 0);
    // The checks below look at the increase, so they do not rest on what the count was before the
    // run.
    const int boxesBefore = HeadlessDialogs::Count();
    // A refused OK leaves the dialog open, so the script has to end it with Cancel. The record
    // between the two catches the state right after the warning.
    EXPECT_EQ(Run(c.warning != 0 ? "ok; record; cancel" : "ok"), 1) << "always 1";
    const auto& records = HeadlessDialogs::Records();
    if (c.warning == 0) {
      EXPECT_EQ(HeadlessDialogs::Count(), boxesBefore);
      ASSERT_FALSE(records.empty());
      EXPECT_TRUE(hvtest::FirstRecord().ended) << "OK closed it";
      EXPECT_EQ(app->videoSettings.pixelFormat, PF_I420);
      continue;
    }
    EXPECT_EQ(HeadlessDialogs::Count(), boxesBefore + 1);
    EXPECT_EQ(HeadlessDialogs::LastText(), Warning(c.warning));
    char caption[256];
    GetString(kTextVideoSetupCaption, caption, sizeof caption);
    EXPECT_STREQ(HeadlessDialogs::LastCaption(), caption);
    EXPECT_EQ(HeadlessDialogs::LastStyle(), os::kMessageBoxIconWarning);
    // One record from the script's record step and one from the end of the dialog.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_FALSE(records[0].ended) << "the dialog stays open";
    EXPECT_EQ(records[1].result, 0) << "then Cancel";
    EXPECT_EQ(app->videoSettings.pixelFormat, PF_NONE) << "nothing stored";
    EXPECT_TRUE(hvtest::DialogRegistryValues().empty());
  }
}

TEST_F(VideoSetupDialog, OkStoresTheChosenDeviceWithItsDriversFormat) {
  SetDriver(0, "Camera Zero", Format(320, 240, 16));
  SetDriver(3, "Camera Three", Format(160, 120, 24));
  Choose(0, "Camera Zero", PF_RGB555, 320, 240);
  // Selects by position in the list, not by driver index. The drivers are 0 and 3, so the second
  // entry, position 1, has to be stored as device 3.
  EXPECT_EQ(Run("select 1004 1; ok"), 1);
  const VideoSettings& s = app->videoSettings;
  EXPECT_EQ(s.deviceIndex, 3);
  EXPECT_STREQ(s.captureDriverName, "Camera Three");
  EXPECT_STREQ(s.wdmDriverName, "");
  EXPECT_EQ(s.pixelFormat, PF_RGB24);
  EXPECT_EQ(s.resolutionX, 160);
  EXPECT_EQ(s.resolutionY, 120);
  EXPECT_EQ(FakeCaptureWindows::FormatRequests(3), 0) << "a new selection keeps its driver's format";
  // A second object loaded from the registry shows that the values were saved, not just changed in
  // the application's memory.
  VideoSettings stored;
  stored.Load();
  EXPECT_EQ(stored.deviceIndex, 3);
  EXPECT_STREQ(stored.captureDriverName, "Camera Three");
  EXPECT_EQ(stored.pixelFormat, PF_RGB24);
  EXPECT_EQ(stored.resolutionX, 160);
  EXPECT_EQ(stored.resolutionY, 120);
  EXPECT_EQ(hvtest::DialogRegistryValues().size(), 6u) << "the six camera values, nothing else";
}

TEST_F(VideoSetupDialog, CancelLeavesTheSettingsAsTheyWere) {
  SetDriver(0, "Camera Zero", Format(320, 240, 16));
  SetDriver(1, "Camera One", Format(176, 144, 24));
  Choose(0, "Camera Zero", PF_RGB555, 320, 240);
  // The selection has already moved the preview to the other camera when Cancel comes, and still
  // neither the settings nor the registry may show it.
  EXPECT_EQ(Run("select 1004 1; cancel"), 1);
  EXPECT_EQ(app->videoSettings.deviceIndex, 0);
  EXPECT_EQ(app->videoSettings.resolutionX, 320);
  EXPECT_TRUE(hvtest::DialogRegistryValues().empty());
}

TEST_F(VideoSetupDialog, ADeviceThatCannotBeOpenedHasNoPreview) {
  struct Case {
    const char* what;
    bool failCreate;
    bool driverThere;
  };
  for (const Case& c : {Case{"no capture window", true, true}, Case{"no driver at the index", false, false}}) {
    SCOPED_TRACE(c.what);
    HeadlessDialogs::Reset();
    // Clears what the case before registered. Without this the second case would still find the
    // driver of the first.
    FakeCaptureWindows::Clear();
    FakeCaptureDrivers::Clear();
    // The name is listed in both cases, so the list has an entry to select and only the opening
    // fails.
    FakeCaptureDrivers::Set(0, "Camera Zero");
    if (c.driverThere) FakeCaptureWindows::SetDriver(0, Format(320, 240, 16).data(), 40);
    // The driver claims all three dialogs, so that hidden buttons can only come from the device
    // not being open.
    FakeCaptureWindows::SetDriverCaps(0, {true, true, true});
    FakeCaptureWindows::FailCreate(c.failCreate);
    Choose(0, "Camera Zero", PF_RGB555, 320, 240);
    // OK brings the no-camera warning and leaves the dialog open, so Cancel is needed to end it.
    EXPECT_EQ(Run("tick; record; ok; cancel"), 1);
    const HeadlessDialogRecord& r = hvtest::FirstRecord();
    EXPECT_EQ(Control(r, 1017).text, "0");
    for (int id : {1000, 1001, 1003}) EXPECT_FALSE(Control(r, id).visible) << id;
    EXPECT_EQ(HeadlessDialogs::LastText(), Warning(kTextNoCameraWarning));
    EXPECT_EQ(hvtest::LastRecordOf(kVideoSetup).result, 0);
    EXPECT_EQ(app->videoSettings.deviceIndex, 0);
    EXPECT_EQ(FakeCaptureWindows::OpenWindows(), 0);
  }
  // Set back by the test itself, so that the forced failure does not reach beyond it.
  FakeCaptureWindows::FailCreate(false);
}

TEST_F(VideoSetupDialog, AnotherSelectionSwitchesThePreview) {
  SetDriver(0, "Camera Zero", Format(320, 240, 16));
  SetDriver(1, "Camera One", Format(176, 144, 24));
  FakeCaptureWindows::SetDriverCaps(1, {true, false, false});
  Choose(0, "Camera Zero", PF_RGB555, 320, 240);
  HeadlessDialogs::SetHook(
      [](HWND, const char*, void* out) {
        // Pushes three numbers: how many windows are open, whether one is on driver 0, and whether
        // the one on driver 1 is previewing. The expected 1, 0, 1 shows that the old window was
        // closed, not merely hidden.
        auto* seen = static_cast<std::vector<int>*>(out);
        seen->push_back(FakeCaptureWindows::OpenWindows());
        FakeCaptureWindows::WindowState s;
        seen->push_back(FakeCaptureWindows::WindowOf(0, &s) ? 1 : 0);
        seen->push_back(FakeCaptureWindows::WindowOf(1, &s) && s.previewing ? 1 : 0);
      },
      &gSeen);
  EXPECT_EQ(Run("select 1004 1; hook; record; cancel"), 1);
  EXPECT_EQ(gSeen, (std::vector<int>{1, 0, 1})) << "one window, on driver 1, previewing";
  const HeadlessDialogRecord& r = hvtest::FirstRecord();
  EXPECT_TRUE(Control(r, 1003).visible) << "driver 1 has a format dialog";
  EXPECT_FALSE(Control(r, 1000).visible);
}

TEST_F(VideoSetupDialog, TheFormatDialogCanMakeTheFormatUsable) {
  SetDriver(0, "Camera Zero", Format(640, 480, 16));
  FakeCaptureWindows::SetDriverCaps(0, {true, false, false});
  const std::vector<uint8_t> usable = Format(320, 240, 16);
  // The format the fake driver takes on when its format dialog is shown, in place of a user's
  // choice.
  FakeCaptureWindows::SetFormatDialogChoice(0, usable.data(), static_cast<uint32_t>(usable.size()));
  Choose(0, "Camera Zero", PF_NONE, 0, 0);
  // The first OK is refused because of 640 x 480, the click on 1003 opens the format dialog, which
  // changes the driver to 320 x 240, and the second OK is accepted. The record in between catches
  // the new layout.
  EXPECT_EQ(Run("ok; click 1003; record; ok"), 1);
  EXPECT_EQ(HeadlessDialogs::Count(), 1) << "one warning, before the format dialog";
  EXPECT_EQ(FakeCaptureWindows::DriverDialogsShown(0, os::CaptureDriverDialog::Format), 1);
  EXPECT_EQ(app->videoSettings.resolutionX, 320);
  EXPECT_EQ(app->videoSettings.pixelFormat, PF_RGB555);
  // The layout again: the preview took the new size.
  const HeadlessDialogRecord& r = hvtest::FirstRecord();
  const os::WindowRectangle list = Control(r, 1004).rect;
  EXPECT_EQ(r.clientHeight, list.bottom + list.left + 240 + list.left);
}

TEST_F(VideoSetupDialog, HelpAndItsMenu) {
  SetDriver(0, "Camera Zero", Format(320, 240, 16));
  Choose(0, "Camera Zero", PF_RGB555, 320, 240);
  hvtest::ScratchDir scratch;
  // Puts a help file into a scratch directory and points InstallDir there, so that the help
  // requests do not depend on an installation on the machine.
  ASSERT_TRUE(hvtest::WriteBytes(scratch.File("Kaleido.HLP"), {'?', '_'}));
  CRegistryKey pack;
  pack.SetPath("SOFTWARE\\Halvard\\Halvard Kaleido");
  ASSERT_EQ(pack.WriteString("InstallDir", scratch.path().c_str()), 1);
  // Of these steps three request help: the click on the Help button, help on 1004 and the menu on
  // 1017. Help on 1002 and its menu request nothing, and "none" opens a menu without choosing from
  // it.
  EXPECT_EQ(Run("click 1002; help 1002; menu 1002; help 1004; menu 1017; menu 1017 none; cancel"), 1);
  // Removed before the checks, since the fatal one below would leave the test early and the value
  // behind.
  pack.DeleteValue("InstallDir");
  const auto& requests = HeadlessDialogs::HelpRequests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].command, os::kHelpContext);
  EXPECT_EQ(requests[0].contextId, static_cast<uintptr_t>(HV_HELP_VIDEO_SETUP_DIALOG));
  EXPECT_EQ(requests[1].command, os::kHelpWmHelp);
  EXPECT_EQ(requests[1].controlId, 1004u);
  EXPECT_EQ(requests[1].contextId, static_cast<uintptr_t>(HV_HELP_CAMERA_LIST));
  EXPECT_EQ(requests[2].controlId, 1017u);
  EXPECT_EQ(requests[2].contextId, static_cast<uintptr_t>(HV_HELP_FRAME_RATE));
  EXPECT_EQ(HeadlessDialogs::Menus().size(), 3u) << "the Help button has one too, that opens nothing";
}

// The first-run detection on driver 0.
class InitFormat : public testing::Test {
 protected:
  void SetUp() override {
    hvtest::RemoveDialogRegistryValues();
    FakeCaptureDrivers::Install();
    FakeCaptureWindows::Install();
  }
  void TearDown() override {
    // Counted while the fake is still installed: the detection has to close the window it opened,
    // whether it succeeded or not.
    EXPECT_EQ(FakeCaptureWindows::OpenWindows(), 0);
    FakeCaptureWindows::Uninstall();
    FakeCaptureDrivers::Uninstall();
    hvtest::RemoveDialogRegistryValues();
  }
};

TEST_F(InitFormat, StoresDriverZerosFormatWhenTheSaverCanUseIt) {
  struct Case {
    std::vector<uint8_t> format;
    int result;
    PixelFormatType stored;
    int32_t width, height;
  };
  // Two usable formats, then one refused for its size alone and one for its depth alone. A refused
  // format must leave the settings without any format.
  const Case cases[] = {
      {Format(320, 240, 16), 1, PF_RGB555, 320, 240},
      {Format(88, 72, 12, kFourCC_YV12), 1, PF_YV12, 88, 72},
      {Format(640, 480, 16), 0, PF_NONE, 0, 0},
      {Format(320, 240, 32), 0, PF_NONE, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    hvtest::RemoveDialogRegistryValues();
    SetDriver(0, "Camera Zero", c.format);
    // Driver 1 has a usable format and is the one set beforehand, so a detection that kept the set
    // index, or tried the next driver after a refusal, would show up in the checks below.
    SetDriver(1, "Camera One", Format(320, 240, 16));
    VideoSettings s;
    s.deviceIndex = 1;
    EXPECT_EQ(s.InitFormat(nullptr), c.result);
    EXPECT_EQ(s.deviceIndex, 0) << "driver 0 is the one asked";
    EXPECT_EQ(s.pixelFormat, c.stored);
    EXPECT_EQ(s.resolutionX, c.width);
    EXPECT_EQ(s.resolutionY, c.height);
    EXPECT_STREQ(s.captureDriverName, c.result ? "Camera Zero" : "");
    // Either all or nothing is written: a failed detection leaves the registry empty, so the next
    // start finds no half-stored camera.
    EXPECT_EQ(hvtest::DialogRegistryValues().size(), c.result ? 6u : 0u) << "all six values saved";
    if (c.result) {
      VideoSettings stored;
      stored.Load();
      EXPECT_EQ(stored.pixelFormat, c.stored);
      EXPECT_STREQ(stored.captureDriverName, "Camera Zero");
    }
  }
}

TEST_F(InitFormat, AKnownFormatOpensNothing) {
  FakeCaptureWindows::FailCreate(true);  // a capture window would fail the detection
  VideoSettings s;
  s.pixelFormat = PF_RGB555;
  // An index with no driver behind it. It has to come back unchanged, as a known format ends the
  // detection before any driver is asked.
  s.deviceIndex = 4;
  EXPECT_EQ(s.InitFormat(nullptr), 1);
  EXPECT_EQ(s.deviceIndex, 4);
  // Lifted first, so that the second failure comes from the missing driver alone.
  FakeCaptureWindows::FailCreate(false);
  VideoSettings none;
  EXPECT_EQ(none.InitFormat(nullptr), 0) << "no driver 0";
  EXPECT_EQ(none.pixelFormat, PF_NONE);
}

#if !defined(_WIN32)
// Without capture windows (Linux) the detection opens driver 0 through the
// plug-ins: the clip plug-in plays its clip as the camera.
TEST(InitFormatOnPlugIns, TheClipPlugInGivesAFormat) {
  hvtest::RemoveDialogRegistryValues();
  hvtest::ScratchDir scratch;
  const std::string clip = scratch.File("clip.y4m");
  std::string bytes = "YUV4MPEG2 W320 H240 F30:1 Ip C420jpeg\n";
  // One frame of 4:2:0 video: 76800 bytes of luma and two chroma planes of 19200 each, together
  // 320 * 240 * 3 / 2 = 115200.
  bytes += "FRAME\n" + std::string(320 * 240 * 3 / 2, '\x50');
  ASSERT_TRUE(hvtest::WriteBytes(clip, std::vector<uint8_t>(bytes.begin(), bytes.end())));
  // Asked before the clip is named in the environment, so this covers the case with no camera
  // present.
  VideoSettings none;
  EXPECT_EQ(none.InitFormat(nullptr), 0) << "no camera, and the null device does not count";
  ASSERT_TRUE(os::PutEnvironment(("HV_CLIP_FILE=" + clip).c_str()));
  VideoSettings s;
  EXPECT_EQ(s.InitFormat(nullptr), 1);
  // Emptied right after the detection and before the checks, since the environment belongs to the
  // whole process and later tests would otherwise see the clip.
  os::PutEnvironment("HV_CLIP_FILE=");
  EXPECT_EQ(s.pixelFormat, PF_I420);
  EXPECT_EQ(s.resolutionX, 320);
  EXPECT_EQ(s.resolutionY, 240);
  EXPECT_EQ(hvtest::DialogRegistryValues().size(), 6u);
  hvtest::RemoveDialogRegistryValues();
}
#endif

}  // namespace
