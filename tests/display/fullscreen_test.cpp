// The full-screen display: choosing the mode, setting the screen up and
// rolling back, the window procedure, the element's operations, closing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "diagnostics/pending_error.h"
#include "display/display_trace.h"
#include "display/fullscreen.h"
#include "display_test_support.h"
#include "os/environment.h"
#include "os/files.h"
#include "os/headless/fake_clock.h"
#include "os/wake.h"
#include "os/window.h"
#include "run/time_to_exit.h"
#include "support/test_support.h"

namespace {

using namespace displaytest;
using os::headless::HeadlessDisplay;
using os::headless::HeadlessWindows;
using Modes = std::vector<os::DisplayModeInfo>;

// Builds one entry for the headless mode list from a size and a pipeline pixel format, which
// FormatOf turns into the bit count and channel masks the display layer compares.
os::DisplayModeInfo M(uint32_t w, uint32_t h, PixelFormatType form) {
  return HeadlessDisplay::Mode(w, h, FormatOf(form));
}

// A trace sink that appends every piece of text to the std::string passed as the context pointer,
// so a test can compare the whole trace at once. The string has to outlive the display that writes
// to it.
void CollectTrace(const char* text, void* context) { *static_cast<std::string*>(context) += text; }

// Each test starts from the headless screen that ScreenTest puts in place, and reads back what the
// display did to it through the Status counters and the headless window list. Make only creates
// the object; nothing is opened until OpenDisplay or Start.
class FullscreenTest : public ScreenTest {
 protected:
  // A display of this system's sizes: 640 x 480 with a 320 x 240 camera window.
  DisplayPtr Make() { return DisplayPtr(CFullscreen::Create(Self(), 640, 480, 320, 240, nullptr, 0, 0)); }
  // Checks the whole rollback: no device, exclusive mode, flipping pair, window or window class
  // may survive a failed set-up or a Close. The width check holds only while the desktop is 640
  // wide, so a test that sets another desktop size cannot use this helper.
  void ExpectNothingLeft() {
    const HeadlessDisplay::Status& s = HeadlessDisplay::GetStatus();
    EXPECT_EQ(s.devicesAlive, 0u);
    EXPECT_FALSE(s.exclusive);
    EXPECT_FALSE(s.pairExists);
    EXPECT_EQ(s.width, 640u);  // the desktop's mode
    EXPECT_EQ(HeadlessWindows::WindowCount(), 0u);
    EXPECT_EQ(HeadlessWindows::ClassCount(), 0u);
  }
};

// A mode qualifies when its depth matches and it is at least the requested size; a later one takes
// over only when it is smaller in both width and height. In the first case 800x600 is taken,
// 640x480 replaces it, 1024x768 is larger, and 640x400 is too low for the 480 lines asked for. In
// the second, 800x480 is lower than 640x600 but wider, so the earlier mode stays.
TEST_F(FullscreenTest, ChoosesTheFirstModeSmallestInBothDirections) {
  struct Case {
    const char* what;
    Modes modes;
    uint32_t bits;
    bool found;
    uint32_t width, height;
  } cases[] = {
      {"a smaller later mode replaces, larger ones do not",
       {M(800, 600, PF_RGB565), M(640, 480, PF_RGB565), M(1024, 768, PF_RGB565), M(640, 400, PF_RGB565)},
       16,
       true,
       640,
       480},
      {"smaller in one direction only does not replace",
       {M(640, 600, PF_RGB565), M(800, 480, PF_RGB565)},
       16,
       true,
       640,
       600},
      {"nothing big enough", {M(320, 200, PF_RGB565), M(640, 400, PF_RGB565), M(600, 480, PF_RGB565)}, 16, false, 0, 0},
      {"other depths are passed over",
       {M(640, 480, PF_RGB32), M(800, 600, PF_RGB565), M(640, 480, PF_RGB24)},
       16,
       true,
       800,
       600},
      {"a mode without a pixel format is passed over",
       {os::DisplayModeInfo{640, 480, 0, {}}, M(1024, 768, PF_RGB565)},
       16,
       true,
       1024,
       768},
      {"16 bits take 5-5-5 and 5-6-5 alike", {M(800, 600, PF_RGB555), M(640, 480, PF_RGB565)}, 16, true, 640, 480},
      {"24 bits", {M(640, 480, PF_RGB565), M(800, 600, PF_RGB24)}, 24, true, 800, 600},
      {"no modes", {}, 16, false, 0, 0},
  };
  // One display serves every case without being opened, because ChooseResolution needs no screen
  // of its own and reads the mode list afresh on each call.
  auto display = Make();
  for (const Case& c : cases) {
    HeadlessDisplay::SetModes(c.modes.data(), c.modes.size());
    // The sizes start at 7, which no case expects, so a call that reports success without writing
    // them is caught. They are not compared when no mode is found.
    uint32_t w = 7, h = 7;
    EXPECT_EQ(display->ChooseResolution(c.bits, 640, 480, &w, &h) != 0, c.found) << c.what;
    if (c.found) {
      EXPECT_EQ(w, c.width) << c.what;
      EXPECT_EQ(h, c.height) << c.what;
    }
  }
  EXPECT_EQ(HeadlessDisplay::GetStatus().devicesAlive, 0u);  // the temporary objects are released
}

TEST_F(FullscreenTest, TheModeChoiceTraceLines) {
  // The four modes cover the four outcomes in the trace: first match, smaller replacement, right
  // size at the wrong depth, and right depth but larger. The last two are listed without a "Using"
  // line, which shows that rejected modes are traced too.
  const Modes modes = {M(800, 600, PF_RGB565), M(640, 480, PF_RGB565), M(640, 480, PF_RGB32), M(700, 500, PF_RGB555)};
  HeadlessDisplay::SetModes(modes.data(), modes.size());
  std::string trace;
  // The display is handed a pointer to this target, which in turn points at the string. Both are
  // declared before the display so that they are destroyed after it.
  const DisplayTrace::Target target{CollectTrace, &trace};
  auto display = Make();
  display->SetTraceTarget(&target);
  uint32_t w = 0, h = 0;
  ASSERT_TRUE(display->ChooseResolution(16, 640, 480, &w, &h));
  EXPECT_EQ(trace,
            "Begining CFullscreen ChooseResolution:\r\n"
            "   Requested Bits Per Pixel = 16\r\n"
            "   Requested Resolution = 640x480\r\n"
            "   ---------------------\r\n"
            "   Display Mode Resolution = 800x600\r\n"
            "   Display Mode Pixel Format = 3\r\n"
            "-->Using this Display Mode\r\n"
            "   ----------------------------\r\n"
            "   Display Mode Resolution = 640x480\r\n"
            "   Display Mode Pixel Format = 3\r\n"
            "-->Using this Display Mode instead\r\n"
            "   ----------------------------\r\n"
            "   Display Mode Resolution = 640x480\r\n"
            "   Display Mode Pixel Format = 7\r\n"
            "   ----------------------------\r\n"
            "   Display Mode Resolution = 700x500\r\n"
            "   Display Mode Pixel Format = 2\r\n"
            "   ----------------------------\r\n");
}

// Covers the file output used when no trace target is set. The old file is removed first, since
// one left by an earlier run would make the check for its absence fail.
TEST_F(FullscreenTest, TheTraceIsOffUnlessAskedFor) {
  char directory[260];
  ASSERT_GT(os::SystemDirectory(directory, sizeof directory), 0u);
  const std::string path = std::string(directory) + "/HVDISPLAY.TXT";
  os::RemoveFile(path.c_str());
  auto display = Make();
  uint32_t w = 0, h = 0;
  ASSERT_TRUE(display->ChooseResolution(16, 640, 480, &w, &h));
  EXPECT_FALSE(os::FileExists(path.c_str()));

  // The variable is set only after the same display has already made one untraced choice, so this
  // also shows that the setting is looked up at the time of the call and not fixed when the
  // display is created.
  ASSERT_TRUE(os::PutEnvironment("HV_DISPLAY_TRACE=1"));
  ASSERT_TRUE(display->ChooseResolution(16, 640, 480, &w, &h));
  os::PutEnvironment("HV_DISPLAY_TRACE=");
  const std::string text = hvtest::ReadText(path);
  // Searching backwards from position 0 can match only at the very start, so this asks whether the
  // file begins with the header, without depending on the modes listed after it.
  EXPECT_EQ(text.rfind("Begining CFullscreen ChooseResolution:\r\n   Requested Bits Per Pixel = 16\r\n", 0), 0u)
      << text;
  EXPECT_NE(text.find("-->Using this Display Mode\r\n"), std::string::npos);
  os::RemoveFile(path.c_str());
}

// Only a 24-bit desktop leads to a 24-bit screen; the others ask for 16 bits. The desktop's own
// 16-bit layout does not carry over: a 5-5-5 desktop still ends on a 5-6-5 screen, because the
// layout comes from the mode that was chosen.
TEST_F(FullscreenTest, TheDesktopDecidesTheDepth) {
  struct Case {
    const char* what;
    PixelFormatType desktop;
    uint32_t bits;
    PixelFormatType screen;
  } cases[] = {
      {"32 bits ask for a 16-bit mode", PF_RGB32, 16, PF_RGB565},
      {"24 bits stay", PF_RGB24, 24, PF_RGB24},
      {"8 bits ask for 16", PF_RGB8, 16, PF_RGB565},
      {"5-5-5 asks for 16", PF_RGB555, 16, PF_RGB565},
      {"5-6-5 asks for 16", PF_RGB565, 16, PF_RGB565},
  };
  for (const Case& c : cases) {
    HeadlessDisplay::SetDesktop(640, 480, FormatOf(c.desktop));
    // The display lives for one pass of the loop, so its deleter closes it and gives the screen
    // back before the next desktop is set.
    auto display = Make();
    EXPECT_EQ(display->GetScreenPixelFormat(), c.desktop) << c.what;  // no primary surface yet
    ASSERT_TRUE(display->OpenDisplay(nullptr, nullptr, nullptr, nullptr)) << c.what;
    EXPECT_EQ(HeadlessDisplay::GetStatus().format.bitCount, c.bits) << c.what;
    EXPECT_EQ(display->GetScreenFormat(), c.screen) << c.what;
    EXPECT_EQ(display->GetScreenPixelFormat(), c.screen) << c.what;  // now from the primary surface
    uint32_t w = 0, h = 0;
    display->GetScreenSize(&w, &h);
    EXPECT_EQ(w, 640u) << c.what;
    EXPECT_EQ(h, 480u) << c.what;
    EXPECT_TRUE(display->IsInitialized());
    EXPECT_EQ(CPendingError::Instance().GetCode(), CPendingError::kNone) << c.what;
  }
}

// Each case breaks one step of the set-up, roughly in the order the steps run, so a later case
// also has to undo everything the earlier steps had built. Where two steps make the same kind of
// call, the fault is counted: FailAfter with 2 lets two device creations succeed and fails the
// third, the one for the screen itself.
TEST_F(FullscreenTest, SetUpFailuresRaiseTheirErrorAndLeaveNothingBehind) {
  struct Case {
    const char* what;
    // A plain function pointer is enough because the lambdas capture nothing; they act on the
    // static state of the headless display.
    void (*arrange)();
    int32_t error;
  } cases[] = {
      {"a 16-colour desktop", [] { HeadlessDisplay::SetDesktopColours(16); }, CPendingError::kSixteenColours},
      {"a desktop format that is not RGB",
       [] {
         HeadlessDisplay::SetDesktop(640, 480, os::DisplayPixelFormat{0, 16, 0, 0, 0});
       },
       CPendingError::kDisplaySetup},
      {"a 4-bit desktop",
       [] {
         HeadlessDisplay::SetDesktop(640, 480, os::DisplayPixelFormat{os::DisplayPixelFormat::kRGB, 4, 0, 0, 0});
       },
       CPendingError::kDisplaySetup},
      {"no display object", [] { HeadlessDisplay::FailNext(HeadlessDisplay::kCreateDevice); },
       CPendingError::kDisplaySetup},
      {"the desktop's mode cannot be read", [] { HeadlessDisplay::FailNext(HeadlessDisplay::kGetDisplayMode); },
       CPendingError::kDisplaySetup},
      {"no mode of the size",
       [] {
         const os::DisplayModeInfo small = M(320, 240, PF_RGB565);
         HeadlessDisplay::SetModes(&small, 1);
       },
       CPendingError::kDisplaySetup},
      {"the modes cannot be listed", [] { HeadlessDisplay::FailNext(HeadlessDisplay::kEnumModes); },
       CPendingError::kDisplaySetup},
      {"no display object for the screen", [] { HeadlessDisplay::FailAfter(HeadlessDisplay::kCreateDevice, 2); },
       CPendingError::kDisplaySetup},
      {"no exclusive mode", [] { HeadlessDisplay::FailNext(HeadlessDisplay::kSetCooperativeLevel); },
       CPendingError::kDisplaySetup},
      {"the mode switch fails", [] { HeadlessDisplay::FailNext(HeadlessDisplay::kSetDisplayMode); },
       CPendingError::kDisplaySetup},
      {"no flipping pair", [] { HeadlessDisplay::FailNext(HeadlessDisplay::kCreateFlippingPair); },
       CPendingError::kDisplaySetup},
  };
  for (const Case& c : cases) {
    // Puts the desktop and mode list back after the previous case, and empties the pending error,
    // so that the code read below can only come from this pass. The order matters: a reset after
    // arrange would wipe out the fault.
    HeadlessDisplay::Reset();
    CPendingError::Instance().Set(CPendingError::kNone, 0);
    c.arrange();
    auto display = Make();
    EXPECT_FALSE(display->OpenDisplay(nullptr, nullptr, nullptr, nullptr)) << c.what;
    EXPECT_FALSE(display->IsInitialized()) << c.what;
    EXPECT_EQ(CPendingError::Instance().GetCode(), c.error) << c.what;
    // The window must be forgotten as well as destroyed, or a later Close would act on a stale
    // handle.
    EXPECT_EQ(display->GetWindow(), nullptr) << c.what;
    ExpectNothingLeft();
    display->Close();  // nothing to close
    ExpectNothingLeft();
  }
}

// The counterpart of the 16-colour failure: a palette desktop with 256 colours gets through and is
// switched to a 16-bit mode. The colour count and the pixel format are separate settings of the
// headless desktop, so both are set to describe one 8-bit screen.
TEST_F(FullscreenTest, A256ColourDesktopIsAccepted) {
  HeadlessDisplay::SetDesktopColours(256);
  HeadlessDisplay::SetDesktop(640, 480, FormatOf(PF_RGB8));
  auto display = Make();
  EXPECT_TRUE(display->OpenDisplay(nullptr, nullptr, nullptr, nullptr));
}

TEST_F(FullscreenTest, AClassAlreadyRegisteredFailsTheSetUp) {
  // Takes the class name the display registers for its own window, so that registration is
  // refused. The rollback must then remove only what the display itself created.
  const os::WindowClassInfo other{"Halvard", "", Self(), os::Windows().defaultProcedure, 0, false, false, false};
  ASSERT_TRUE(os::Windows().registerClass(other));
  auto display = Make();
  EXPECT_FALSE(display->OpenDisplay(nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(CPendingError::Instance().GetCode(), CPendingError::kDisplaySetup);
  EXPECT_EQ(HeadlessWindows::ClassCount(), 1u);  // not ours to remove
  EXPECT_EQ(HeadlessDisplay::GetStatus().devicesAlive, 0u);
}

TEST_F(FullscreenTest, TheScreenIsSetUpAndPutBack) {
  auto display = Make();
  ASSERT_TRUE(display->OpenDisplay(nullptr, nullptr, nullptr, nullptr));
  // This is a reference to live state, not a copy, so the checks after Start and Close below see
  // the new values without fetching it again.
  const HeadlessDisplay::Status& s = HeadlessDisplay::GetStatus();
  EXPECT_TRUE(s.exclusive);
  EXPECT_EQ(s.cooperativeWindow, display->GetWindow());
  EXPECT_TRUE(s.pairExists);
  EXPECT_EQ(s.devicesAlive, 1u);
  EXPECT_EQ(s.modeSwitches, 1u);
  EXPECT_EQ(s.flips, 2u);  // both buffers cleared
  EXPECT_EQ(HeadlessWindows::FindWindowOfClass("Halvard"), display->GetWindow());
  EXPECT_TRUE(HeadlessWindows::IsShown(display->GetWindow()));
  uint32_t w = 0, h = 0;
  ASSERT_TRUE(HeadlessWindows::GetClientSize(display->GetWindow(), &w, &h));
  EXPECT_EQ(w, 640u);
  EXPECT_EQ(h, 480u);
  // The camera window is centred on the 640 x 480 screen: (640 - 320) / 2 = 160 and (480 - 240) /
  // 2 = 120.
  EXPECT_EQ(display->GetVideoX(), 160);  // -1: centred
  EXPECT_EQ(display->GetVideoY(), 120);
  EXPECT_FALSE(display->IsLogoPending());

  // Start finds it open and creates nothing more.
  const uint32_t created = s.devicesCreated;
  EXPECT_TRUE(display->Start());
  EXPECT_EQ(s.devicesCreated, created);
  EXPECT_EQ(HeadlessWindows::WindowCount(), 1u);

  display->Close();
  EXPECT_FALSE(display->IsInitialized());
  EXPECT_EQ(s.modeRestores, 1u);
  ExpectNothingLeft();
  display->Close();  // twice is harmless
  ExpectNothingLeft();
}

TEST_F(FullscreenTest, APositionSetBeforehandIsKept) {
  auto display = Make();
  // Both coordinates differ from the unset value -1, so opening must leave them alone instead of
  // centring the window.
  display->SetVideoPosition(7, 9);
  ASSERT_TRUE(display->OpenDisplay(nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(display->GetVideoX(), 7);
  EXPECT_EQ(display->GetVideoY(), 9);
}

TEST_F(FullscreenTest, StartOpensADisplayThatWasNotOpen) {
  auto display = Make();
  // Start goes through the same set-up when nothing is open, but has no sprites to pass on, so
  // there is no end logo afterwards.
  EXPECT_TRUE(display->Start());
  EXPECT_TRUE(display->IsInitialized());
  EXPECT_EQ(display->GetEndLogo(), nullptr);
}

// Sends the messages through the queue and Pump, as the host would, so the dispatch to the window
// procedure is covered as well as the procedure's own decision.
TEST_F(FullscreenTest, KeysCloseAndDeactivationEndTheRunOtherMessagesDoNot) {
  auto display = Make();
  ASSERT_TRUE(display->OpenDisplay(nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(GetTimeToExit(), 0);  // the mode switch's own messages do not count
  const HWND window = display->GetWindow();
  struct Case {
    const char* what;
    uint32_t message;
    uintptr_t wParam;
    // For the Alt keys, bit 29 marks that Alt is held down. For the mouse, 0x00100010 packs the
    // position x = 16 in the low half and y = 16 in the high half.
    intptr_t lParam;
    int exit;
  } cases[] = {
      {"a letter", os::kWmKeyDown, 'A', 1, 1},
      {"escape", os::kWmKeyDown, 0x1B, 1, 1},
      {"shift", os::kWmKeyDown, 0x10, 1, 1},
      {"Alt+F4", os::kWmSysKeyDown, 0x73, intptr_t{1} << 29, 1},
      {"Alt alone", os::kWmSysKeyDown, 0x12, intptr_t{1} << 29, 1},
      {"a close request", os::kWmClose, 0, 0, 1},
      {"deactivation", os::kWmActivateApp, 0, 0, 1},
      {"activation", os::kWmActivateApp, 1, 0, 0},
      {"a key released", os::kWmKeyUp, 'A', 0, 0},
      {"a character", os::kWmChar, 'a', 0, 0},
      {"the mouse moving", os::kWmMouseMove, 0, 0x00100010, 0},
      {"a mouse button", os::kWmLButtonDown, 1, 0x00100010, 0},
      {"the cursor", os::kWmSetCursor, 0, 0, 0},
      {"a frame to paint", os::kWmNcPaint, 1, 0, 0},
  };
  for (const Case& c : cases) {
    // The flag stays set once a message has raised it, so it is lowered before each case;
    // otherwise the harmless messages at the end of the table would appear to end the run.
    SetTimeToExit(0);
    ASSERT_TRUE(HeadlessWindows::Post(window, c.message, c.wParam, c.lParam));
    Pump();
    EXPECT_EQ(GetTimeToExit(), c.exit) << c.what;
  }
}

// Calls the static procedure directly, because return values are lost when messages go through the
// queue. The result 1 for the cursor message says it was handled, which keeps the cursor hidden;
// the others answer 0.
TEST_F(FullscreenTest, WindowProcedureResults) {
  auto display = Make();
  ASSERT_TRUE(display->OpenDisplay(nullptr, nullptr, nullptr, nullptr));
  const HWND w = display->GetWindow();
  EXPECT_FALSE(HeadlessWindows::CursorHidden());
  EXPECT_EQ(CFullscreen::WindowProcedure(w, os::kWmSetCursor, 0, 0), 1);
  EXPECT_TRUE(HeadlessWindows::CursorHidden());
  EXPECT_EQ(CFullscreen::WindowProcedure(w, os::kWmNcPaint, 1, 0), 0);
  EXPECT_EQ(CFullscreen::WindowProcedure(w, os::kWmClose, 0, 0), 0);
  EXPECT_EQ(CFullscreen::WindowProcedure(w, os::kWmActivateApp, 0, 0), 0);
  EXPECT_EQ(GetTimeToExit(), 1);
}

// Together with the check for 0 after opening in the message test, this shows that the set-up puts
// back the earlier value: an exit already asked for must survive the mode switch, and must not be
// cleared along with the messages the switch causes.
TEST_F(FullscreenTest, TheModeSwitchKeepsTheFlagAsItWas) {
  SetTimeToExit(1);
  auto display = Make();
  ASSERT_TRUE(display->OpenDisplay(nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(GetTimeToExit(), 1);
}

TEST_F(FullscreenTest, TheDisplayAcceptsAFrameOnceTheLastFlipIsDone) {
  auto display = Make();
  ASSERT_TRUE(display->OpenDisplay(nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(display->HasWork(), 0);
  EXPECT_TRUE(display->CanAccept());
  // Every flip from here on reports busy for two status polls and done on the third, which gives
  // the false, false, true sequence below.
  HeadlessDisplay::SetFlipPolls(2);
  TestFrame frame(PF_RGB565, 320, 240);
  frame.frame.refCount = 3;
  // Receive returns the references left after giving up its own: 3 becomes 2 here, and the second
  // frame further down takes it from 2 to 1.
  EXPECT_EQ(display->Receive(&frame.frame), 2);  // consumed
  EXPECT_EQ(frame.frame.refCount, 2);
  EXPECT_FALSE(display->CanAccept());
  EXPECT_FALSE(display->CanAccept());
  EXPECT_TRUE(display->CanAccept());
  // A failed status query must not let a new frame in, since the display cannot tell whether the
  // last flip is over.
  HeadlessDisplay::FailNext(HeadlessDisplay::kFlipStatus);
  EXPECT_FALSE(display->CanAccept());  // an error is not done
  EXPECT_EQ(display->Receive(nullptr), 0);

  // Waiting polls until the flip is done.
  ASSERT_TRUE(display->Receive(&frame.frame) == 1);
  // The count is taken after the frame was received, so the three further polls belong to
  // WaitForFlip alone: two busy answers and the one that says done.
  const uint32_t polls = HeadlessDisplay::GetStatus().statusPolls;
  EXPECT_TRUE(display->WaitForFlip());
  EXPECT_EQ(HeadlessDisplay::GetStatus().statusPolls, polls + 3);
  // An error ends the wait with false; polling on would have no certain end.
  HeadlessDisplay::FailNext(HeadlessDisplay::kFlipStatus);
  EXPECT_FALSE(display->WaitForFlip());
}

// The host may sleep between passes: while a flip is on its way, the display
// says when to offer the waiting frame again.
TEST_F(FullscreenTest, AFlipOnItsWayIsAskedAboutAgainAMillisecondOn) {
  // With the clock standing still, the due time is exactly the delay the display asked for and
  // does not shrink while the test runs.
  os::headless::FakeClock::Install();
  auto display = Make();
  ASSERT_TRUE(display->OpenDisplay(nullptr, nullptr, nullptr, nullptr));
  uint32_t due = 12345;
  // Taking the due time also removes it. Without this, a request left by the set-up would be
  // mistaken for one made by CanAccept below.
  os::TakeWorkDue(&due);  // what the set-up left
  EXPECT_TRUE(display->CanAccept());
  EXPECT_FALSE(os::TakeWorkDue(&due)) << "a flip that is done says nothing";
  HeadlessDisplay::SetFlipPolls(1);
  TestFrame frame(PF_RGB565, 320, 240);
  frame.frame.refCount = 1;
  display->Receive(&frame.frame);
  EXPECT_FALSE(display->CanAccept());
  // The refused CanAccept must leave a request behind, or a sleeping host would not know when to
  // offer the frame again.
  ASSERT_TRUE(os::TakeWorkDue(&due));
  EXPECT_EQ(due, CFullscreen::kFlipRetryMs);
  EXPECT_EQ(due, 1u);
  EXPECT_TRUE(display->CanAccept());
  // The earlier request was taken and the finished flip adds no new one, so the host has no reason
  // to wake for this display.
  EXPECT_FALSE(os::TakeWorkDue(&due));
  os::headless::FakeClock::Uninstall();
}

// Every operation has to check for itself that the screen exists, since the host may call any of
// them before the display is opened. The last check counts devices ever created, so a call that
// opened something and closed it again would also be noticed.
TEST_F(FullscreenTest, AClosedDisplayDoesNothing) {
  auto display = Make();
  TestFrame frame(PF_RGB565, 320, 240);
  EXPECT_FALSE(display->CanAccept());
  EXPECT_FALSE(display->Process(&frame.frame));
  EXPECT_EQ(display->Receive(&frame.frame), 0);  // still consumed
  EXPECT_FALSE(display->ClearBothBuffers());
  EXPECT_FALSE(display->DrawLogoSprite(nullptr));
  display->Stop();
  display->Close();
  ExpectNothingLeft();
  EXPECT_EQ(HeadlessDisplay::GetStatus().devicesCreated, 0u);
}

TEST_F(FullscreenTest, ClearingFailsDuringSetUp) {
  CSprite title, animation, footer;
  ASSERT_TRUE(title.Load(Self(), kTitle, 1, 1));
  ASSERT_TRUE(animation.Load(Self(), kAnimation, 4, 8));
  ASSERT_TRUE(footer.Load(Self(), kFooter, 1, 1));
  // Armed after the sprites are loaded, so it hits the first lock of the set-up, the one that
  // clears a buffer. That failure comes before any flip, which is why none is counted.
  HeadlessDisplay::FailNext(HeadlessDisplay::kLock);
  auto display = Make();
  EXPECT_TRUE(display->OpenDisplay(&title, &animation, &footer, nullptr));
  EXPECT_TRUE(display->IsInitialized());   // all the same
  EXPECT_FALSE(display->IsLogoPending());  // no start logo
  EXPECT_EQ(HeadlessDisplay::GetStatus().flips, 0u);
}

// Stop clears the buffers before it takes over the pending error. When clearing fails it ends
// there, so code 7 remains for someone else to report; with clearing intact the same call would
// show the message and empty the code.
TEST_F(FullscreenTest, StopWhenClearingFailsKeepsThePendingError) {
  CSprite messages;
  ASSERT_TRUE(messages.Load(Self(), kMessages, 1, 15));
  auto display = Make();
  ASSERT_TRUE(display->OpenDisplay(nullptr, nullptr, nullptr, &messages));
  CPendingError::Instance().Set(7, 3);
  const uint32_t flips = HeadlessDisplay::GetStatus().flips;
  HeadlessDisplay::FailNext(HeadlessDisplay::kLock);
  display->Stop();
  EXPECT_EQ(CPendingError::Instance().GetCode(), 7);
  EXPECT_EQ(HeadlessDisplay::GetStatus().flips, flips);  // no end message
}

}  // namespace

namespace {

// Nothing posts to the headless queue but the caller: a message already
// there ends the wait at once, else the time is slept through.
TEST(HeadlessWindows, AWaitForAMessageEndsAtOnceWhenOneIsQueued) {
  HeadlessWindows::Reset();
  const os::WindowBackend& w = HeadlessWindows::Backend();
  const HWND window = HeadlessWindows::CreateHostWindow(64, 48);
  // With nothing queued the wait runs its full millisecond and reports that no message came.
  EXPECT_FALSE(w.waitMessage(1));
  ASSERT_TRUE(HeadlessWindows::PostKeyDown(window, 'A'));
  // The limit is ten minutes, so a wait that ignored the queued key would be plain to see as a
  // hanging test.
  EXPECT_TRUE(w.waitMessage(600000));
  EXPECT_EQ(HeadlessWindows::QueuedCount(), 1u) << "the message stays queued";
  // The wait only looks at the queue and takes nothing from it, so even a zero limit still finds
  // the same key message.
  EXPECT_TRUE(w.waitMessage(0));
  HeadlessWindows::Reset();
}

// Names are matched without regard to case, and an unknown or null name is refused. A successful
// choice also decides which window backend os::Windows() returns, so the last checks compare
// addresses and not just names.
TEST(ScreenBackends, ChosenByName) {
  ASSERT_GE(os::ScreenBackendCount(), 1u);
  EXPECT_STREQ(os::ScreenBackendAt(os::ScreenBackendCount() - 1).name, "headless");  // the one that needs nothing, last
  EXPECT_FALSE(os::SelectScreen("no-such-screen"));
  EXPECT_FALSE(os::SelectScreen(nullptr));
  EXPECT_TRUE(os::SelectScreen("Headless"));
  EXPECT_STREQ(os::CurrentScreen().name, "headless");
  EXPECT_EQ(os::CurrentScreen().window, &os::headless::HeadlessWindows::Backend());
  EXPECT_EQ(&os::Windows(), &os::headless::HeadlessWindows::Backend());
}

}  // namespace
