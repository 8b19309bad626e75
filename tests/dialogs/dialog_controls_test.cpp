// The dialog templates of the localization library as the dialog backends
// read them, the control helpers on the headless dialogs' controls, and
// where help goes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dialogs/dialog_controls.h"
#include "dialogs/help.h"
#include "dialogs/help_ids.h"
#include "localization/localization.h"
#include "os/dialog_template.h"
#include "os/dialogs.h"
#include "os/environment.h"
#include "os/headless/headless_dialogs.h"
#include "os/resources.h"
#include "settings/registry_key.h"
#include "support/test_support.h"

namespace {

using os::DialogControlKind;
using os::headless::HeadlessDialogs;

// A template that is not found is recorded as a failure, but the function still returns, because
// EXPECT does not end it.
os::ResourceBytes Template(int id) {
  os::ResourceBytes bytes{};
  EXPECT_TRUE(
      os::FindModuleResource(GetLocaleDLLInstance(), os::ResourceType::Dialog, static_cast<uint32_t>(id), &bytes))
      << "template " << id;
  return bytes;
}

// Control ids have a meaning only within one template: 1000 is a combo box in the settings dialog
// and a push button in the video setup. Each dialog therefore has its own table of id, kind and
// help id, and a control added to a template's procedure needs a row here.
TEST(DialogTemplates, HoldEveryControlTheProceduresUse) {
  struct Expected {
    int id;
    DialogControlKind kind;
    uint32_t helpId;
  };
  const std::vector<Expected> configure = {
      {1, DialogControlKind::PushButton, HV_HELP_OK},
      {2, DialogControlKind::PushButton, HV_HELP_CANCEL},
      {1000, DialogControlKind::ComboBox, HV_HELP_OBJECT},
      {1001, DialogControlKind::Trackbar, HV_HELP_SENSITIVITY},
      {1002, DialogControlKind::Trackbar, HV_HELP_WEIGHT},
      {1013, DialogControlKind::Trackbar, HV_HELP_MAXIMUM_SPEED},
      {1006, DialogControlKind::PushButton, HV_HELP_VIDEO_SETUP_BUTTON},
      {1007, DialogControlKind::UpDown, HV_HELP_SLEEP_DELAY},
      {1008, DialogControlKind::Edit, HV_HELP_SLEEP_DELAY},
      {1009, DialogControlKind::UpDown, HV_HELP_BALANCE_GAIN},
      {1010, DialogControlKind::Edit, HV_HELP_BALANCE_GAIN},
      {1011, DialogControlKind::CheckBox, HV_HELP_SLEEP_MODE},
      {1012, DialogControlKind::CheckBox, HV_HELP_MUTE},
      {1014, DialogControlKind::PushButton, HV_HELP_OBJECT_GROUP},
      {1015, DialogControlKind::PushButton, HV_HELP_MOTION_GROUP},
      {1016, DialogControlKind::PushButton, HV_HELP_CAMERA_GROUP},
      {1017, DialogControlKind::PushButton, HV_HELP_SOUND_SLEEP_GROUP},
  };
  const std::vector<Expected> videoSetup = {
      {1, DialogControlKind::PushButton, HV_HELP_VIDEO_OK},
      {2, DialogControlKind::PushButton, HV_HELP_VIDEO_CANCEL},
      {1000, DialogControlKind::PushButton, HV_HELP_DISPLAY_DIALOG},
      {1001, DialogControlKind::PushButton, HV_HELP_SOURCE_DIALOG},
      {1002, DialogControlKind::PushButton, HV_HELP_VIDEO_SETUP_DIALOG},
      {1003, DialogControlKind::PushButton, HV_HELP_FORMAT_DIALOG},
      {1004, DialogControlKind::ComboBox, HV_HELP_CAMERA_LIST},
      {1017, DialogControlKind::Label, HV_HELP_FRAME_RATE},
  };
  struct Dialog {
    int id;
    const char* caption;
    uint32_t helpId;
    const std::vector<Expected>* controls;
  };
  for (const Dialog& d :
       {Dialog{GetConfigDialogID(KaleidoRicochet), "Ricochet Settings", HV_HELP_CONFIGURE_DIALOG, &configure},
        Dialog{GetVideoSetupDialogID(), "Video Setup", HV_HELP_VIDEO_SETUP_DIALOG, &videoSetup}}) {
    SCOPED_TRACE(d.id);
    const os::ResourceBytes bytes = Template(d.id);
    // One static object takes both parses, so it holds only the template of the current round.
    static os::DialogTemplate t;
    ASSERT_TRUE(os::ParseDialogTemplate(bytes.data, bytes.size, &t));
    EXPECT_STREQ(t.title, d.caption);
    EXPECT_EQ(t.helpId, d.helpId);
    EXPECT_STREQ(t.font, "MS Shell Dlg");
    EXPECT_EQ(t.pointSize, 8);
    EXPECT_NE(t.style & os::kDialogContextHelp, 0u) << "the caption's help button";
    // The search goes from the table to the template, so a control that the template has beyond
    // the table does not fail the test.
    for (const Expected& e : *d.controls) {
      const os::DialogItemTemplate* item = t.Find(e.id);
      ASSERT_NE(item, nullptr) << e.id;
      EXPECT_EQ(item->kind, e.kind) << e.id;
      EXPECT_EQ(item->helpId, e.helpId) << e.id;
      EXPECT_NE(item->style & os::kStyleVisible, 0u) << e.id;
    }
    // Every control the user reaches with Tab takes the focus in a sensible
    // place: its mnemonic letters are all different.
    std::string letters;
    for (uint16_t i = 0; i < t.itemCount; ++i) {
      const char* amp = std::strchr(t.items[i].text, '&');
      // Text without an ampersand, or with one as its last character, has no mnemonic letter.
      if (amp == nullptr || amp[1] == '\0') continue;
      // Setting bit 0x20 turns an ASCII capital into its small letter, so &S (0x53) and &s (0x73)
      // count as the same key.
      const char letter = static_cast<char>(amp[1] | 0x20);
      EXPECT_EQ(letters.find(letter), std::string::npos) << "a second &" << amp[1] << " in " << t.items[i].text;
      letters.push_back(letter);
    }
  }
}

TEST(DialogTemplates, ACutOrDamagedTemplateIsRefused) {
  const os::ResourceBytes bytes = Template(GetConfigDialogID(KaleidoRicochet));
  // The damage below writes at offsets up to 16, so the copy must be longer than that.
  ASSERT_GT(bytes.size, 100u);
  std::vector<uint8_t> copy(bytes.data, bytes.data + bytes.size);
  static os::DialogTemplate t;
  // Every length short of the whole: refused, nothing read past the end
  // (the copy is exactly that long, which the sanitizers watch).
  for (std::size_t n = 0; n < copy.size(); ++n) {
    std::vector<uint8_t> cut(copy.begin(), copy.begin() + static_cast<std::ptrdiff_t>(n));
    EXPECT_FALSE(os::ParseDialogTemplate(cut.data(), cut.size(), &t)) << n;
    // A refusal leaves no items behind, even when the cut falls late enough for many items to have
    // been read.
    EXPECT_EQ(t.itemCount, 0) << n;
  }
  struct Damage {
    std::size_t at;
    uint8_t value;
  };
  for (const Damage& d : {Damage{0, 2}, Damage{2, 0}, Damage{16, 200}}) {  // version, signature, item count
    std::vector<uint8_t> bad = copy;
    // Each round starts from a fresh copy, so a single changed byte is the reason for the refusal.
    bad[d.at] = d.value;
    EXPECT_FALSE(os::ParseDialogTemplate(bad.data(), bad.size(), &t)) << d.at;
  }
  EXPECT_FALSE(os::ParseDialogTemplate(nullptr, 10, &t));
  // The undamaged copy still parses into the same object, so earlier refusals leave nothing that
  // blocks a later success.
  ASSERT_TRUE(os::ParseDialogTemplate(copy.data(), copy.size(), &t));
}

// The helpers run inside a headless dialog on the configure template.
class ControlHelpers : public testing::Test {
 protected:
  void SetUp() override {
    HeadlessDialogs::Reset();
    os::SetDialogsBackend(&HeadlessDialogs::Backend());
  }
  void TearDown() override {
    os::SetDialogsBackend(nullptr);
    // Read before Reset, so that whatever the dialog run recorded is still there to be seen.
    EXPECT_TRUE(HeadlessDialogs::Errors().empty());
    HeadlessDialogs::Reset();
  }

  using Body = void (*)(HWND dialog);
  // Answers 0 to every message, which leaves it unhandled, so only the test's body acts on the
  // controls.
  static intptr_t Procedure(HWND, uint32_t, uintptr_t, intptr_t) { return 0; }
  // Runs `body` inside the open dialog.
  void Within(Body body) {
    HeadlessDialogs::SetHook([](HWND dialog, const char*, void* context) { reinterpret_cast<Body>(context)(dialog); },
                             reinterpret_cast<void*>(body));
    // Hook and script must be in place before the dialog opens, because the body runs during
    // RunDialogBox.
    HeadlessDialogs::SetScript("hook");
    os::RunDialogBox(GetLocaleDLLInstance(), static_cast<uint16_t>(GetConfigDialogID(KaleidoRicochet)), nullptr,
                     Procedure, 0);
  }
};

TEST_F(ControlHelpers, ComboBoxes) {
  Within([](HWND dialog) {
    const HWND combo = os::DialogItem(dialog, 1000);
    EXPECT_EQ(ComboGetCount(combo), 0);
    EXPECT_EQ(ComboGetCurSel(combo), -1);
    // The filler makes sure that the helper itself empties the buffer.
    char text[128] = "untouched";
    ComboGetSelectedText(combo, text, sizeof text);
    EXPECT_STREQ(text, "") << "no selection: empty";
    // With the terminator, 127 characters fill the 128-byte buffer exactly and 128 would need 129.
    const std::string long127(127, 'a'), long128(128, 'b');
    EXPECT_EQ(ComboAddString(combo, "Zebra"), 0);
    // Items keep the order in which they were added: "Zebra" stays at 0 and this one gets index 1,
    // so the list is not sorted.
    EXPECT_EQ(ComboAddString(combo, long127.c_str()), 1);
    EXPECT_EQ(ComboAddString(combo, long128.c_str()), 2);
    EXPECT_EQ(ComboGetCount(combo), 3);
    ComboSetItemData(combo, 1, 77);
    EXPECT_EQ(ComboGetItemData(combo, 1), 77);
    ComboSetCurSel(combo, 1);
    ComboGetSelectedText(combo, text, sizeof text);
    EXPECT_EQ(std::string(text), long127) << "127 characters fit 128";
    ComboSetCurSel(combo, 2);
    // Text that does not fit is dropped whole instead of being cut, and the previous item's text
    // must not remain.
    ComboGetSelectedText(combo, text, sizeof text);
    EXPECT_STREQ(text, "") << "128 do not";
    ComboSelectString(combo, "zeb");
    EXPECT_EQ(ComboGetCurSel(combo), 0) << "the beginning, without regard to case";
    // Selecting item 2 first makes the fallback to item 0 visible, since item 0 was already
    // selected.
    ComboSetCurSel(combo, 2);
    ComboSelectString(combo, "nothing begins so");
    EXPECT_EQ(ComboGetCurSel(combo), 0) << "no match: item 0";
    ComboSetCurSel(combo, -1);
    EXPECT_EQ(ComboGetCurSel(combo), -1) << "-1 (as 16 bits) selects nothing";
  });
}

TEST_F(ControlHelpers, SpinsTrackbarsAndCheckBoxes) {
  Within([](HWND dialog) {
    const HWND spin = os::DialogItem(dialog, 1009);
    // The upper limit comes before the lower one. The range message packs them the same way, upper
    // limit in the low word and lower in the high, hence (10 << 16) | 600.
    SpinSetRange(spin, 600, 10);
    EXPECT_EQ(os::SendDialogMessage(spin, os::kUdmGetRange, 0, 0), (10 << 16) | 600) << "10 to 600";
    SpinSetPos(spin, 700);
    // The position is in the low word. The high word can report an error, so it is masked off
    // here, while the check after the valid position compares the whole value.
    EXPECT_EQ(SpinGetPos(spin) & 0xFFFF, 600) << "kept in the range";
    SpinSetPos(spin, 250);
    EXPECT_EQ(SpinGetPos(spin), 250) << "no error in the high word";
    const HWND bar = os::DialogItem(dialog, 1001);
    TrackbarSetRangeMin(bar, 25, 1);
    TrackbarSetRangeMax(bar, 75, 1);
    TrackbarSetTicFreq(bar, 5);
    TrackbarSetLineSize(bar, 5);
    // A position above the maximum is held at 75, so the range has to be set before the position.
    TrackbarSetPos(bar, 80, 1);
    EXPECT_EQ(TrackbarGetPos(bar), 75);
    TrackbarSetPos(bar, 60, 1);
    EXPECT_EQ(TrackbarGetPos(bar), 60);
    EXPECT_EQ(os::SendDialogMessage(bar, os::kTbmGetLineSize, 0, 0), 5);
    const HWND box = os::DialogItem(dialog, 1012);
    EXPECT_EQ(IsChecked(box), 0);
    // Any value other than zero checks the box, and reading it back gives 1, not the 7 that was
    // passed.
    SetCheck(box, 7);
    EXPECT_EQ(IsChecked(box), 1);
    SetCheck(box, 0);
    EXPECT_EQ(IsChecked(box), 0);
  });
}

TEST_F(ControlHelpers, PlaceAtActiveWindow) {
  HeadlessDialogs::SetActiveWindow(nullptr);
  EXPECT_EQ(PlaceAtActiveWindow(HeadlessDialogs::CreateHostWindow(0, 0, 10, 10)), 0) << "no window is active";
  // Inside the dialog the dialog itself is the active window: it moves onto
  // its own client area's corner, keeping its size.
  Within([](HWND dialog) {
    os::WindowRectangle before{}, after{};
    os::DialogWindowRect(dialog, &before);
    os::DialogPoint corner{0, 0};
    // The client corner is converted in place, and before the move: afterwards the same client
    // point would lie elsewhere on the screen and the comparison would fail.
    os::DialogClientToScreen(dialog, &corner);
    EXPECT_EQ(PlaceAtActiveWindow(dialog), 1);
    os::DialogWindowRect(dialog, &after);
    EXPECT_EQ(after.left, corner.x);
    EXPECT_EQ(after.top, corner.y);
    EXPECT_EQ(after.right - after.left, before.right - before.left);
    EXPECT_EQ(after.bottom - after.top, before.bottom - before.top);
  });
}

// Help: the viewer where Kaleido.HLP is, else the topic of Kaleido.html.
class Help : public testing::Test {
 protected:
  // The help path is derived from the InstallDir value, so the value is written first. It names
  // the scratch directory, and each test then decides which help files exist there.
  void SetUp() override {
    HeadlessDialogs::Reset();
    os::SetDialogsBackend(&HeadlessDialogs::Backend());
    pack.SetPath("SOFTWARE\\Halvard\\Halvard Kaleido");
    ASSERT_EQ(pack.WriteString("InstallDir", scratch.path().c_str()), 1);
    GetHelpFilePath(path, sizeof path);
  }
  void TearDown() override {
    // The value is stored outside this object, so it is removed to keep later tests from finding
    // this test's directory.
    pack.DeleteValue("InstallDir");
    os::SetDialogsBackend(nullptr);
    HeadlessDialogs::Reset();
  }
  CRegistryKey pack;
  hvtest::ScratchDir scratch;
  char path[kHelpPathSize];
};

TEST_F(Help, TheViewerGetsEveryRequestWhereTheHelpFileIs) {
  // One byte is enough, because the file's presence alone selects the viewer; the headless backend
  // records the request.
  ASSERT_TRUE(hvtest::WriteBytes(scratch.File("Kaleido.HLP"), {1}));
  // The array holds pairs of control id and help context id, ended by a pair of zeros. Its address
  // is passed as an integer, so it must stay alive during the call.
  const uint32_t ids[4] = {1001, HV_HELP_SENSITIVITY, 0, 0};
  EXPECT_EQ(ShowHelp(nullptr, path, os::kHelpWmHelp, reinterpret_cast<uintptr_t>(ids)), 1);
  EXPECT_EQ(ShowHelp(nullptr, path, os::kHelpQuit, 0), 1);
  const auto& requests = HeadlessDialogs::HelpRequests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_TRUE(requests[0].viewer);
  EXPECT_EQ(requests[0].target, path);
  // The recorder takes the pair apart, so the control and its context can be checked separately.
  EXPECT_EQ(requests[0].controlId, 1001u);
  EXPECT_EQ(requests[0].contextId, static_cast<uintptr_t>(HV_HELP_SENSITIVITY));
  EXPECT_EQ(requests[1].command, os::kHelpQuit);
}

TEST_F(Help, OtherwiseTheTopicOfTheHtmlFileOpens) {
  const std::string html = scratch.File("Kaleido.html");
  ASSERT_TRUE(hvtest::WriteBytes(html, {'<'}));
  char url[1024];
  ASSERT_TRUE(HelpTopicUrl(html.c_str(), HV_HELP_WEIGHT, url, sizeof url));
  const uint32_t ids[4] = {1002, HV_HELP_WEIGHT, 0, 0};
  // The path still names the .HLP file, which does not exist here; the page of the same directory
  // is opened in its place.
  EXPECT_EQ(ShowHelp(nullptr, path, os::kHelpWmHelp, reinterpret_cast<uintptr_t>(ids)), 1);
  EXPECT_EQ(ShowHelp(nullptr, path, os::kHelpContext, HV_HELP_VIDEO_SETUP_DIALOG), 1);
  EXPECT_EQ(ShowHelp(nullptr, path, os::kHelpQuit, 0), 0) << "the system's viewer is not closed";
  const auto& requests = HeadlessDialogs::HelpRequests();
  // Three calls leave two requests, because the quit command is answered with 0 and opens nothing.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_FALSE(requests[0].viewer);
  EXPECT_EQ(requests[0].target, url);
  EXPECT_NE(requests[0].target.find("#weight"), std::string::npos);
  EXPECT_NE(requests[1].target.find("#video-setup"), std::string::npos);
}

TEST_F(Help, TopicUrls) {
  struct Case {
    const char* path;
    uint32_t contextId;
    const char* url;
  };
  // Backslashes become slashes, and a space or # in the path is escaped as %20 or %23; a bare #
  // would start the topic too early. A drive path gets three slashes after "file:", while a rooted
  // path supplies the third one itself.
  const Case cases[] = {
      {"C:\\Program Files\\Halvard\\Kaleido\\Kaleido.html", HV_HELP_MUTE,
       "file:///C:/Program%20Files/Halvard/Kaleido/Kaleido.html#mute"},
      {"/opt/kaleido/Kaleido.html", HV_HELP_CAMERA_LIST, "file:///opt/kaleido/Kaleido.html#camera-list"},
      {"/opt/k#1/Kaleido.html", 1, "file:///opt/k%231/Kaleido.html"},  // an id without a topic: the page
  };
  for (const Case& c : cases) {
    char url[256];
    ASSERT_TRUE(HelpTopicUrl(c.path, c.contextId, url, sizeof url)) << c.path;
    EXPECT_STREQ(url, c.url);
  }
  // The URL is far longer than 16 bytes, and the function reports that instead of handing out a
  // shortened address.
  char small[16];
  EXPECT_FALSE(HelpTopicUrl(cases[0].path, HV_HELP_MUTE, small, sizeof small));
  // Every context id of the templates has its topic.
  for (uint32_t id : {HV_HELP_CONFIGURE_DIALOG,
                      HV_HELP_OBJECT,
                      HV_HELP_SENSITIVITY,
                      HV_HELP_WEIGHT,
                      HV_HELP_MAXIMUM_SPEED,
                      HV_HELP_VIDEO_SETUP_BUTTON,
                      HV_HELP_BALANCE_GAIN,
                      HV_HELP_MUTE,
                      HV_HELP_SLEEP_MODE,
                      HV_HELP_SLEEP_DELAY,
                      HV_HELP_OBJECT_GROUP,
                      HV_HELP_MOTION_GROUP,
                      HV_HELP_CAMERA_GROUP,
                      HV_HELP_SOUND_SLEEP_GROUP,
                      HV_HELP_OK,
                      HV_HELP_CANCEL,
                      HV_HELP_VIDEO_SETUP_DIALOG,
                      HV_HELP_CAMERA_LIST,
                      HV_HELP_FRAME_RATE,
                      HV_HELP_DISPLAY_DIALOG,
                      HV_HELP_FORMAT_DIALOG,
                      HV_HELP_SOURCE_DIALOG,
                      HV_HELP_VIDEO_OK,
                      HV_HELP_VIDEO_CANCEL})
    EXPECT_NE(HelpTopicAnchor(id), nullptr) << id;
}

TEST_F(Help, TheHtmlFileBesideTheModuleWhenNoneIsBesideTheHelpFile) {
  // The build puts the pack's help beside its programs and modules.
  const uint32_t ids[4] = {1000, HV_HELP_OBJECT, 0, 0};
  EXPECT_EQ(ShowHelp(nullptr, path, os::kHelpWmHelp, reinterpret_cast<uintptr_t>(ids)), 1);
  const auto& requests = HeadlessDialogs::HelpRequests();
  ASSERT_EQ(requests.size(), 1u);
  // The scratch directory holds neither help file, so a target outside it shows that the search
  // went on to the module's directory.
  EXPECT_EQ(requests[0].target.find(scratch.path()), std::string::npos);
  EXPECT_NE(requests[0].target.find("/Kaleido.html#object"), std::string::npos) << requests[0].target;
}

}  // namespace
