// The configure dialog on the headless dialogs, built from the localization
// library's template and driven by scripts: what it shows of the settings,
// what the user's keys, clicks and entries store on OK (and in the
// registry), Cancel, the sleep box, help and the video button.
#include <gtest/gtest.h>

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
#include "settings/registry_key.h"
#include "settings/text.h"
#include "support/test_support.h"

namespace {

using os::headless::FakeCaptureDrivers;
using os::headless::FakeCaptureWindows;
using os::headless::HeadlessControl;
using os::headless::HeadlessDialogRecord;
using os::headless::HeadlessDialogs;

constexpr uint16_t kConfigure = 200;

// One row of settings, in the order the tests' braces fill it. {"Globe", 60, 50, 50, 120, 0, 5, 0}
// is the Globe with sensitivity 60, weight and speed 50, frequency 120, sleep off with a delay of
// 5, and sound not muted.
struct Values {
  const char* object;
  uint16_t sensitivity, weight, speed, frequency;
  int32_t sleep;
  uint16_t delay;
  int32_t mute;
};

// Changes the settings in memory and leaves the registry alone, so a value found there after a run
// was written by the dialog. The Cancel test calls Save itself because it needs stored values to
// compare with.
void Store(const Values& v, CSaverSettings* s) {
  BoundedCopy(s->objectName, sizeof s->objectName, v.object);
  s->sensitivity = v.sensitivity;
  s->weight = v.weight;
  s->maximumSpeed = v.speed;
  s->balanceGainFrequency = v.frequency;
  s->sleepMode = v.sleep;
  s->sleepModeDelay = v.delay;
  s->mute = v.mute;
}

// The scratch directory and the headless dialogs are members, so both are in force before SetUp
// runs and outlast TearDown. The application is held by pointer because it must be built later,
// once the registry and the fakes are ready.
class ConfigureDialog : public testing::Test {
 protected:
  void SetUp() override {
    // Must come before the application is built: its construction reads the settings from the
    // registry, and values left by an earlier test would show up in this one.
    hvtest::RemoveDialogRegistryValues();
    // The pack's help file: the viewer gets every request as it is.
    ASSERT_TRUE(hvtest::WriteBytes(scratch.File("Kaleido.HLP"), {'?', '_'}));
    CRegistryKey pack;
    pack.SetPath("SOFTWARE\\Halvard\\Halvard Kaleido");
    // Points the pack at the scratch directory, which is where the help test expects the viewer's
    // target, Kaleido.HLP, to be.
    ASSERT_EQ(pack.WriteString("InstallDir", scratch.path().c_str()), 1);
    FakeCaptureDrivers::Install();
    FakeCaptureWindows::Install();
    app = std::make_unique<CSaverApp>();
  }
  void TearDown() override {
    // The application goes first, while the fakes it was built on are still installed.
    app.reset();
    FakeCaptureWindows::Uninstall();
    FakeCaptureDrivers::Uninstall();
    CRegistryKey pack;
    pack.SetPath("SOFTWARE\\Halvard\\Halvard Kaleido");
    pack.DeleteValue("InstallDir");
    hvtest::RemoveDialogRegistryValues();
    // A script step that the headless dialogs report as an error fails the test here, even if the
    // expectations in its body held. The message is evaluated on failure alone, so front() is not
    // called on an empty list.
    EXPECT_TRUE(HeadlessDialogs::Errors().empty()) << HeadlessDialogs::Errors().front();
  }

  // Gives back the dialog's result: 1 when the script ends it with ok, 0 for cancel, for close and
  // for a script that runs out without either.
  int Run(const char* script) {
    HeadlessDialogs::SetScript(script);
    return app->DoConfigureDialog();
  }

  // A missing control fails the test but still yields a reference, to a static default control, so
  // the remaining expectations can run without a null pointer. The static keeps that reference
  // valid after the return.
  const HeadlessControl& Control(const HeadlessDialogRecord& r, int id) {
    static const HeadlessControl kMissing;
    const HeadlessControl* c = r.Control(id);
    if (c == nullptr) ADD_FAILURE() << "no control " << id;
    return c != nullptr ? *c : kMissing;
  }

  hvtest::ScratchDir scratch;
  hvtest::HeadlessDialogsInForce dialogs;
  std::unique_ptr<CSaverApp> app;
};

TEST_F(ConfigureDialog, TheControlsShowTheSettings) {
  struct Case {
    Values values;
    int selected;
  };
  // The last number is the row expected to be selected. An empty name selects row 0, and "beach
  // ball" finds row 2 although the item is spelled "Beach Ball". The values include both ends of
  // several ranges, such as sensitivity 25 and 75 or delay 1 and 60.
  const Case cases[] = {
      {{"", 60, 50, 50, 120, 0, 5, 0}, 0},
      {{"beach ball", 25, 0, 100, 600, 1, 60, 1}, 2},
      {{"Iron", 75, 100, 0, 10, 0, 1, 0}, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.values.object);
    // Without this, FirstRecord would return the record of the first case in each later round.
    HeadlessDialogs::Reset();
    Store(c.values, &app->settings);
    EXPECT_EQ(Run("record"), 0);
    const HeadlessDialogRecord& r = hvtest::FirstRecord();
    EXPECT_EQ(r.caption, "Ricochet Settings");
    struct Bar {
      int id, minimum, maximum, ticks, position;
    };
    // Sensitivity runs from 25 to 75 with a tick every 5, the other two from 0 to 100 with a tick
    // every 10. The arrow step of 5 is common to the three.
    for (const Bar& b : {Bar{1001, 25, 75, 5, c.values.sensitivity}, Bar{1002, 0, 100, 10, c.values.weight},
                         Bar{1013, 0, 100, 10, c.values.speed}}) {
      const HeadlessControl& bar = Control(r, b.id);
      EXPECT_EQ(bar.kind, os::DialogControlKind::Trackbar) << b.id;
      EXPECT_EQ(bar.minimum, b.minimum) << b.id;
      EXPECT_EQ(bar.maximum, b.maximum) << b.id;
      EXPECT_EQ(bar.ticFrequency, b.ticks) << b.id;
      EXPECT_EQ(bar.lineSize, 5) << b.id;
      EXPECT_EQ(bar.position, b.position) << b.id;
    }
    const HeadlessControl& list = Control(r, 1000);
    // An assertion and not an expectation, because the loop below indexes the items by row.
    ASSERT_EQ(list.items.size(), kObjectCount);
    for (unsigned row = 0; row < kObjectCount; ++row) {
      char name[256];
      // The rows must keep the order of kObjectTable, since the selection is checked as a row
      // number.
      GetString(kObjectTable[row].textId, name, sizeof name);
      EXPECT_EQ(list.items[row], name) << row;
    }
    EXPECT_EQ(list.selection, c.selected);
    // Each number is spread over two controls: 1009 and 1007 carry the range, 1010 and 1008 the
    // text.
    EXPECT_EQ(Control(r, 1009).minimum, 10);
    EXPECT_EQ(Control(r, 1009).maximum, 600);
    EXPECT_EQ(Control(r, 1010).text, std::to_string(c.values.frequency)) << "the frequency's entry";
    EXPECT_EQ(Control(r, 1007).minimum, 1);
    EXPECT_EQ(Control(r, 1007).maximum, 60);
    EXPECT_EQ(Control(r, 1008).text, std::to_string(c.values.delay)) << "the delay's entry";
    EXPECT_EQ(Control(r, 1011).checked, c.values.sleep != 0);
    EXPECT_EQ(Control(r, 1012).checked, c.values.mute != 0);
    // The sleep setting governs the delay's two controls together, so both are compared with it.
    EXPECT_EQ(Control(r, 1007).enabled, c.values.sleep != 0);
    EXPECT_EQ(Control(r, 1008).enabled, c.values.sleep != 0);
  }
}

TEST_F(ConfigureDialog, ArrowKeysMoveTheTrackbarsByFive) {
  struct Case {
    const char* script;
    uint16_t sensitivity, weight, speed;
  };
  // Starting from 60, 50 and 50, one arrow key moves a bar by 5, so two to the left take
  // sensitivity from 60 to 50. At an end the bar stays put: end then right leaves 75, home then
  // left leaves 0. Page down adds 20, taking speed from 50 to 70.
  const Case cases[] = {
      {"key 1001 right; ok", 65, 50, 50},
      {"key 1001 left; key 1001 left; ok", 50, 50, 50},
      {"key 1002 right; key 1013 left; ok", 60, 55, 45},
      {"key 1001 end; key 1001 right; key 1002 home; key 1002 left; ok", 75, 0, 50},
      {"key 1013 pagedown; ok", 60, 50, 70},  // a fifth of the range
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    // Stored anew for each case, because OK leaves the previous case's result in the same
    // application.
    Store({"Globe", 60, 50, 50, 120, 0, 5, 0}, &app->settings);
    ASSERT_EQ(Run(c.script), 1);
    EXPECT_EQ(app->settings.sensitivity, c.sensitivity);
    EXPECT_EQ(app->settings.weight, c.weight);
    EXPECT_EQ(app->settings.maximumSpeed, c.speed);
    // A second settings object loaded from the registry shows that OK wrote the values there and
    // did not just change them in memory.
    CSaverSettings stored;
    stored.Load();
    EXPECT_EQ(stored.sensitivity, c.sensitivity) << "in the registry";
    EXPECT_EQ(stored.weight, c.weight);
    EXPECT_EQ(stored.maximumSpeed, c.speed);
  }
}

TEST_F(ConfigureDialog, TheSleepBoxEnablesTheDelayAndItsEntryTogether) {
  for (int32_t sleep : {0, 1}) {
    SCOPED_TRACE(sleep);
    HeadlessDialogs::Reset();
    Store({"Globe", 60, 50, 50, 120, sleep, 5, 0}, &app->settings);
    // While disabled, the delay cannot be changed.
    ASSERT_EQ(Run("record; key 1008 up; click 1011; record; key 1008 up; click 1011; record; ok"), 1);
    const std::vector<HeadlessDialogRecord>& records = HeadlessDialogs::Records();
    ASSERT_GE(records.size(), 3u);
    for (int i = 0; i < 3; ++i) {
      // The box flips between records, so record 1 is the opposite of the starting state while
      // records 0 and 2 match it. With sleep 0 that gives off, on, off; with sleep 1 it gives on,
      // off, on.
      const bool on = (i % 2 == 1) != (sleep != 0);
      EXPECT_EQ(Control(records[i], 1011).checked, on) << i;
      EXPECT_EQ(Control(records[i], 1007).enabled, on) << i;
      EXPECT_EQ(Control(records[i], 1008).enabled, on) << i;
    }
    // Two clicks cancel out, so the stored mode is the one the case began with.
    EXPECT_EQ(app->settings.sleepMode, sleep);
    EXPECT_EQ(app->settings.sleepModeDelay, 6) << "one step while enabled";
  }
}

TEST_F(ConfigureDialog, OkWithoutTouchingAnythingStoresTheSameValues) {
  struct Case {
    const char* object;
    const char* stored;
  };
  // An object name that matches no item becomes the first item's text; one
  // that begins an item's text (ignoring case) becomes that item's.
  const Case cases[] = {{"", "Globe"}, {"nonesuch", "Globe"}, {"beach", "Beach Ball"}, {"CAR", "Car"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.object);
    // The five numbers 40, 70, 20, 300 and 12 differ from one another, so two values stored in
    // each other's place would be noticed.
    const Values before{c.object, 40, 70, 20, 300, 1, 12, 1};
    Store(before, &app->settings);
    ASSERT_EQ(Run("ok"), 1);
    CSaverSettings stored;
    EXPECT_EQ(stored.Load(), 1) << "all eight values written";
    const CSaverSettings* inMemory = &app->settings;
    // The same checks run on the application's settings and on the copy loaded from the registry.
    // The cast gives both pointers one type, which the braced list needs.
    for (const CSaverSettings* s : {inMemory, static_cast<const CSaverSettings*>(&stored)}) {
      EXPECT_STREQ(s->objectName, c.stored);
      EXPECT_EQ(s->sensitivity, 40);
      EXPECT_EQ(s->weight, 70);
      EXPECT_EQ(s->maximumSpeed, 20);
      EXPECT_EQ(s->balanceGainFrequency, 300);
      EXPECT_EQ(s->sleepMode, 1);
      EXPECT_EQ(s->sleepModeDelay, 12);
      EXPECT_EQ(s->mute, 1);
    }
  }
}

TEST_F(ConfigureDialog, WhatTheUserDoesIsStoredOnOk) {
  Store({"Globe", 60, 50, 50, 120, 0, 5, 0}, &app->settings);
  // The click on 1011 has to precede the key on 1008: sleep starts off, and a disabled delay would
  // stay at 5 instead of stepping down to 4.
  ASSERT_EQ(Run("select 1000 4; key 1002 right; click 1012; click 1011; key 1008 down; type 1010 450; ok"), 1);
  CSaverSettings stored;
  stored.Load();
  EXPECT_STREQ(stored.objectName, "Crescent Moon");
  EXPECT_EQ(stored.weight, 55);
  EXPECT_EQ(stored.mute, 1);
  EXPECT_EQ(stored.sleepMode, 1);
  EXPECT_EQ(stored.sleepModeDelay, 4);
  EXPECT_EQ(stored.balanceGainFrequency, 450);
}

TEST_F(ConfigureDialog, AnEntryOutsideItsRangeKeepsTheLastPosition) {
  struct Case {
    const char* script;
    uint16_t frequency, delay;
  };
  // Both limits are accepted, 600 for the frequency and 60 for the delay. Entries of 700, 9 or
  // nothing leave the frequency at 120, and 0 or 61 leave the delay at 5. The arrow key moves the
  // frequency by 1, so two presses give 122.
  const Case cases[] = {
      {"type 1010 600; type 1008 60; ok", 600, 60}, {"type 1010 700; type 1008 0; ok", 120, 5},
      {"type 1010 9; type 1008 61; ok", 120, 5},    {"type 1010 ; ok", 120, 5},
      {"key 1010 up; key 1010 up; ok", 122, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    // Sleep is on here so that the delay's entry accepts typing.
    Store({"Globe", 60, 50, 50, 120, 1, 5, 0}, &app->settings);
    ASSERT_EQ(Run(c.script), 1);
    EXPECT_EQ(app->settings.balanceGainFrequency, c.frequency);
    EXPECT_EQ(app->settings.sleepModeDelay, c.delay);
  }
}

TEST_F(ConfigureDialog, CancelAfterChangesLeavesSettingsAndRegistryAsTheyWere) {
  Store({"Chair", 35, 80, 10, 200, 1, 9, 0}, &app->settings);
  // Fills the registry with the eight saver values, so that a write during a cancelled dialog
  // would show as a difference.
  ASSERT_EQ(app->settings.Save(), 1);
  const auto registry = hvtest::DialogRegistryValues();
  ASSERT_EQ(registry.size(), 8u);
  // The settings are not stored again between these scripts, so a change that slipped through one
  // would still be seen in the next. The last script has no closing step and must count as a
  // cancel too.
  for (const char* script : {"select 1000 5; key 1001 right; key 1002 left; click 1011; click 1012; cancel",
                             "select 1000 1; type 1010 500; close", "key 1013 end"}) {
    SCOPED_TRACE(script);
    EXPECT_EQ(Run(script), 0);
    EXPECT_STREQ(app->settings.objectName, "Chair");
    EXPECT_EQ(app->settings.sensitivity, 35);
    EXPECT_EQ(app->settings.weight, 80);
    EXPECT_EQ(app->settings.maximumSpeed, 10);
    EXPECT_EQ(app->settings.balanceGainFrequency, 200);
    EXPECT_EQ(app->settings.sleepMode, 1);
    EXPECT_EQ(app->settings.sleepModeDelay, 9);
    EXPECT_EQ(app->settings.mute, 0);
    EXPECT_EQ(hvtest::DialogRegistryValues(), registry);
  }
}

TEST_F(ConfigureDialog, HelpButtonsContextMenusAndF1) {
  struct Case {
    const char* script;
    int menus;  // popup menus shown
    // The viewer's requests before the closing HELP_QUIT: {command, control id, context id}.
    std::vector<std::vector<uint32_t>> requests;
  };
  // "menu 1013 none" shows the menu but picks no item, hence one menu and no request. F1 on the
  // four group buttons asks for nothing, while a click on them opens their group's topic.
  const std::vector<Case> cases = {
      {"click 1014", 0, {{os::kHelpContext, 0, HV_HELP_OBJECT_GROUP}}},
      {"click 1015", 0, {{os::kHelpContext, 0, HV_HELP_MOTION_GROUP}}},
      {"click 1016", 0, {{os::kHelpContext, 0, HV_HELP_CAMERA_GROUP}}},
      {"click 1017", 0, {{os::kHelpContext, 0, HV_HELP_SOUND_SLEEP_GROUP}}},
      {"menu 1014; menu 1015; menu 1016; menu 1017", 4, {}},  // the menu shows; its item opens nothing
      {"help 1014; help 1015; help 1016; help 1017", 0, {}},
      {"menu 1001", 1, {{os::kHelpWmHelp, 1001, HV_HELP_SENSITIVITY}}},
      {"menu 1013 none", 1, {}},
      {"help 1000", 0, {{os::kHelpWmHelp, 1000, HV_HELP_OBJECT}}},
      {"help 1006; menu 1012",
       1,
       {{os::kHelpWmHelp, 1006, HV_HELP_VIDEO_SETUP_BUTTON}, {os::kHelpWmHelp, 1012, HV_HELP_MUTE}}},
  };
  char item[64];
  GetString(kTextHelpMenuItem, item, sizeof item);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    HeadlessDialogs::Reset();
    EXPECT_EQ(Run(c.script), 0);
    ASSERT_EQ(HeadlessDialogs::Menus().size(), static_cast<std::size_t>(c.menus));
    for (const auto& menu : HeadlessDialogs::Menus()) EXPECT_EQ(menu.items, std::vector<std::string>{item});
    const auto& requests = HeadlessDialogs::HelpRequests();
    // One more than the case lists, for the closing request. The assertion also keeps the index
    // into the case's list within bounds below.
    ASSERT_EQ(requests.size(), c.requests.size() + 1);
    for (std::size_t i = 0; i < requests.size(); ++i) {
      EXPECT_TRUE(requests[i].viewer);
      EXPECT_EQ(requests[i].target, scratch.path() + "\\Kaleido.HLP");
      if (i == c.requests.size()) {
        EXPECT_EQ(requests[i].command, os::kHelpQuit) << "Cancel closes the viewer";
      } else {
        EXPECT_EQ(requests[i].command, c.requests[i][0]) << i;
        EXPECT_EQ(requests[i].controlId, c.requests[i][1]) << i;
        EXPECT_EQ(requests[i].contextId, c.requests[i][2]) << i;
      }
    }
  }
}

// A window without a context help id gets no menu.
TEST_F(ConfigureDialog, NoMenuWithoutAContextHelpId) {
  const HWND host = HeadlessDialogs::CreateHostWindow(0, 0, 100, 100);
  // The hook is a plain function without captures, so the host window travels through the context
  // pointer and is sent on as the window the menu was asked for.
  HeadlessDialogs::SetHook(
      [](HWND dialog, const char*, void* context) {
        os::SendDialogMessage(dialog, os::kWmContextMenu, reinterpret_cast<uintptr_t>(context), 0);
      },
      host);
  EXPECT_EQ(Run("hook; ok"), 1);
  EXPECT_TRUE(HeadlessDialogs::Menus().empty());
}

TEST_F(ConfigureDialog, OpensOnTheActiveWindowsClientArea) {
  HeadlessDialogs::SetActiveWindow(HeadlessDialogs::CreateHostWindow(200, 150, 640, 480));
  EXPECT_EQ(Run("record"), 0);
  const HeadlessDialogRecord& r = hvtest::FirstRecord();
  EXPECT_EQ(r.window.left, 200);
  EXPECT_EQ(r.window.top, 150);
  // Checks that the dialog was moved and not squeezed; the exact width is left open.
  EXPECT_GT(r.window.right - r.window.left, 300) << "its size kept";
}

TEST_F(ConfigureDialog, TheVideoButtonOpensTheVideoSetupOverTheDialog) {
  FakeCaptureDrivers::Set(0, "Camera Zero");
  // The click opens a second dialog while the first is still running, and the part after the bar
  // cancels it. Both must be closed by the time the run returns.
  EXPECT_EQ(Run("click 1006 | cancel"), 0);
  EXPECT_EQ(HeadlessDialogs::DialogsOpened(), 2);
  EXPECT_EQ(hvtest::LastRecordOf(201).caption, "Video Setup");
  EXPECT_EQ(HeadlessDialogs::OpenDialogs(), 0);
}

}  // namespace
