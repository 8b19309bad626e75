// The module as a host uses it: loaded by full path from beside this
// program, driven through GetAppAPI and its exports, watched through the
// environment, the error log, the registry and the message boxes that the
// headless dialogs write to a file. HVKRC is the real module; HVKRCTest has
// the same exports and application object around a scene of test elements
// (tests/module/test_app.cpp).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/host_api.h"
#include "localization/localization.h"
#include "os/display.h"
#include "os/environment.h"
#include "os/headless/headless_windows.h"
#include "os/headless/fake_clock.h"
#include "os/libraries.h"
#include "os/resources.h"
#include "settings/registry_key.h"
#include "support/test_support.h"
#include "video/video_driver_info.h"

#if !defined(_WIN32)
#include <signal.h>
#endif
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

// The modules this program loads open their windows on its screen.
HV_DEFINE_HOST_SCREEN()

namespace {

using os::headless::FakeClock;
using os::headless::HeadlessWindows;

// The path is that of whatever binary holds this function, cut just after its last slash or
// backslash. "/build/module_test" with "a.so" gives "/build/a.so". Without a separator, npos + 1
// wraps to 0 and the bare file name is left.
std::string Beside(const char* fileName) {
  char self[1024];
  os::ModuleFilePath(os::ModuleOf(reinterpret_cast<const void*>(&Beside)), self, sizeof self);
  const std::string path = self;
  return path.substr(0, path.find_last_of("/\\") + 1) + fileName;
}

// "(unset)" stands for a variable that cannot be read. The tests expect it after a "NAME=" put, so
// setting a variable to nothing counts here as removing it.
std::string Env(const char* name) {
  char value[1024];
  return os::GetEnvironment(name, value, sizeof value) ? value : "(unset)";
}

// Expected texts are fetched by id from the string table, so the tests hold whatever wording the
// table has. Up to 255 characters fit.
std::string Text(unsigned id) {
  char buffer[256];
  GetString(id, buffer, sizeof buffer);
  return buffer;
}

// A final newline adds no empty line, but an empty line in the middle is kept: "a\n\nb\n" gives
// "a", "" and "b". Empty text gives no lines, which is why the tests can check for "nothing
// written" with empty().
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

// A loaded module and its entry points.
class Module {
 public:
  explicit Module(const char* fileName) : path_(Beside(fileName)), handle_(os::LoadLibraryByPath(path_.c_str())) {}
  // Unloading at the end of the scope ends the life of every pointer taken from the module, the
  // table included. Tests use inner blocks to time the unload.
  ~Module() { os::FreeLibrary(handle_); }
  // A copy would free the same handle a second time.
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;

  bool Loaded() const { return handle_ != nullptr; }
  const std::string& Path() const { return path_; }
  void* Symbol(const char* name) const { return os::FindSymbol(handle_, name); }
  // The cast checks nothing: F must match the export's real signature and calling convention.
  // Callers test the result for null before they call through it.
  template <typename F>
  F Get(const char* name) const {
    return reinterpret_cast<F>(Symbol(name));
  }
  // Null if the export is absent or leaves the pointer alone, so a caller can tell a missing table
  // from a real one.
  HVAppAPI* Table() const {
    HVAppAPI* table = nullptr;
    if (auto get = Get<GetAppAPIFn>("GetAppAPI")) get(&table);
    return table;
  }
  // The test module's view inside.
  std::string Describe() const {
    // Starts as an empty string, so a module without this export yields "" and not stack garbage.
    char text[2048] = "";
    if (auto describe = Get<int (*)(char*, int)>("HVTestDescribe")) describe(text, sizeof text);
    return text;
  }
  // Reading empties the module's trace, so two calls in a row do not give the same text. Keep the
  // result if it is needed twice.
  std::string Trace() const {
    char text[4096] = "";
    if (auto trace = Get<int (*)(char*, int)>("HVTestTrace")) trace(text, sizeof text);
    return text;
  }

 private:
  // Has to be declared ahead of handle_: members are initialized in declaration order, and the
  // load reads this path.
  std::string path_;
  os::LibraryHandle handle_;
};

// The environment, the registry and the error log outlive a single test, so the fixture resets
// them both before and after each one. Tests load their modules themselves, after setting the
// variables that are read at load time.
class ModuleTest : public testing::Test {
 protected:
  void SetUp() override {
    // Clears what an earlier test or the calling shell may have left. This has to come before a
    // module is loaded, since the benchmark kind and the camera choice are read at that moment.
    for (const char* name : {"HVRunningEXE", "HVDoNotShowInitLogo", "HVDoNotShowTermLogo", "HVBenchmarkType",
                             "HV_TEST_SCENE", "HV_TEST_EXIT_AFTER", "HV_CAPTURE_DRIVERS"}) {
      os::PutEnvironment((std::string(name) + "=").c_str());
    }
    // The headless dialogs write each message box as a line of this file, in a scratch directory
    // that belongs to the test.
    boxes = scratch.File("boxes.txt");
    os::PutEnvironment("HV_DIALOGS=headless");
    os::PutEnvironment(("HV_MESSAGE_LOG=" + boxes).c_str());
    os::PutEnvironment("HV_CAPTURE=headless");
    hvtest::RemoveLog();
    ClearVideoSettings();
  }
  void TearDown() override {
    // The two logo variables are absent from this list: the one test that sets them clears them
    // itself, and SetUp clears them again.
    for (const char* name : {"HVRunningEXE", "HV_DIALOGS", "HV_MESSAGE_LOG", "HV_CAPTURE", "HV_CAPTURE_DRIVERS",
                             "HV_TEST_SCENE", "HV_TEST_EXIT_AFTER", "HVBenchmarkType"}) {
      os::PutEnvironment((std::string(name) + "=").c_str());
    }
    hvtest::RemoveLog();
    ClearVideoSettings();
  }
  // A default CRegistryKey stands at the root key where the video settings live. Results are
  // ignored because a value may well not be there.
  static void ClearVideoSettings() {
    CRegistryKey root;
    for (const char* name : {"Capture Device Index", "Capture Driver Name", "WDM Driver Name", "PixelFormat",
                             "ResolutionX", "ResolutionY"}) {
      root.DeleteValue(name);
    }
  }
  // Reads the file afresh on each call, so the count covers the boxes shown so far in this test.
  // No box at all gives an empty list.
  std::vector<std::string> Boxes() const { return Lines(hvtest::ReadText(boxes)); }
  std::string Log() const { return hvtest::ReadText(hvtest::LogPath()); }

  hvtest::ScratchDir scratch;
  std::string boxes;
};

// --- the real module ---

// The settings dialog as a host runs it: the user's part comes from the
// headless dialogs' script, the result is in the registry.
TEST_F(ModuleTest, TheConfigureDialogStoresWhatTheUserChose) {
  // Removing the stored values first makes the dialog start from its defaults, on which the
  // numbers expected below depend.
  CRegistryKey saver;
  saver.SetPath("SOFTWARE\\Halvard\\Halvard Kaleido\\Ricochet");
  for (const char* name : {"Object", "Sensitivity", "Mute", "Weight"}) saver.DeleteValue(name);
  const std::string dialogLog = scratch.File("dialogs.txt");
  os::PutEnvironment(("HV_DIALOG_LOG=" + dialogLog).c_str());
  // OK in the first run, Cancel after changes in the second.
  os::PutEnvironment(
      "HV_DIALOG_SCRIPT=select 1000 2; key 1001 right; click 1012; ok | key 1002 left; click 1012; cancel");
  {
    Module m(HV_MODULE_NAME);
    ASSERT_TRUE(m.Loaded());
    HVAppAPI* api = m.Table();
    // The module is told its own handle, found from the address of one of its exports.
    api->AppSetInstance(os::ModuleOf(m.Symbol("GetAppAPI")));
    // Each call plays the next run of the script, the runs being separated by "|". OK returns 1
    // and Cancel returns 0.
    EXPECT_EQ(api->AppDoConfigureDialog(), 1);
    EXPECT_EQ(api->AppDoConfigureDialog(), 0);
  }
  // TearDown does not clear the script and dialog log variables, so it is done here to keep later
  // tests from replaying them.
  os::PutEnvironment("HV_DIALOG_SCRIPT=");
  os::PutEnvironment("HV_DIALOG_LOG=");
  char object[64];
  uint32_t sensitivity = 0, mute = 0, weight = 0;
  EXPECT_EQ(saver.ReadString("Object", "", object, sizeof object), 1);
  // The script selected index 2, and the index counts from zero.
  EXPECT_STREQ(object, Text(47).c_str()) << "the third object";
  EXPECT_EQ(saver.ReadDword("Sensitivity", 0, &sensitivity), 1);
  EXPECT_EQ(sensitivity, 65u);
  EXPECT_EQ(saver.ReadDword("Mute", 0, &mute), 1);
  // The first run clicked 1012 once and stored 1. The second run clicked it again, so a Cancel
  // that stored its changes would have left 0 here.
  EXPECT_EQ(mute, 1u);
  EXPECT_EQ(saver.ReadDword("Weight", 0, &weight), 1);
  EXPECT_EQ(weight, 50u) << "Cancel stored nothing";
  EXPECT_EQ(Lines(hvtest::ReadText(dialogLog)),
            (std::vector<std::string>{"open 200", "end 200 1", "open 200", "end 200 0"}));
  EXPECT_TRUE(Boxes().empty());
  for (const char* name : {"Balance/Gain Frequency", "Sleep Mode", "Sleep Mode Delay", "Mute", "Object", "Sensitivity",
                           "Weight", "Maximum Speed"})
    saver.DeleteValue(name);
}

// The video setup dialog as a host runs it. Windows previews through a
// capture window, which Wine does not have: no preview, and OK warns. On
// Linux the preview comes from the plug-ins: here the clip plug-in plays
// a clip as camera 0.
TEST_F(ModuleTest, TheVideoSetupDialogStoresTheCameraItPreviewed) {
  const std::string clip = scratch.File("clip.y4m");
  std::string bytes = "YUV4MPEG2 W176 H144 F30:1 Ip C420jpeg\n";
  // A 4:2:0 picture has a full-size luma plane and two quarter-size chroma planes: 176 * 144 * 3 /
  // 2 = 38016 bytes. The three pictures are filled with 0x40, 0x60 and 0x80, so each differs from
  // the one before.
  for (int i = 0; i < 3; ++i) bytes += "FRAME\n" + std::string(176 * 144 * 3 / 2, static_cast<char>(0x40 + 0x20 * i));
  ASSERT_TRUE(hvtest::WriteBytes(clip, std::vector<uint8_t>(bytes.begin(), bytes.end())));
  os::PutEnvironment(("HV_CLIP_FILE=" + clip).c_str());
  // Drivers are separated by ";" and the name ends at "|", so the name stored later is "Clip
  // Camera" without the "1.0".
  os::PutEnvironment("HV_CAPTURE_DRIVERS=Clip Camera|1.0");
  const std::string dialogLog = scratch.File("dialogs.txt");
  os::PutEnvironment(("HV_DIALOG_LOG=" + dialogLog).c_str());
#if defined(_WIN32)
  // The script goes on to cancel because OK ends in a warning here.
  os::PutEnvironment("HV_DIALOG_SCRIPT=run 200; record; ok; cancel");
#else
  os::PutEnvironment("HV_DIALOG_SCRIPT=run 2100; record; ok");
#endif
  {
    Module m(HV_MODULE_NAME);
    ASSERT_TRUE(m.Loaded());
    HVAppAPI* api = m.Table();
    api->AppSetInstance(os::ModuleOf(m.Symbol("GetAppAPI")));
    EXPECT_EQ(api->AppDoVideoSetupDialog(nullptr), 1);
  }
  os::PutEnvironment("HV_DIALOG_SCRIPT=");
  os::PutEnvironment("HV_DIALOG_LOG=");
  os::PutEnvironment("HV_CLIP_FILE=");
  const std::vector<std::string> log = Lines(hvtest::ReadText(dialogLog));
  // One line for opening, one for the state written by "record", one for the end. The checks below
  // read the middle one, log[1].
  ASSERT_EQ(log.size(), 3u);
  CRegistryKey root;
  char name[64];
#if defined(_WIN32)
  EXPECT_NE(log[1].find(" 1017='0'"), std::string::npos) << log[1];
  for (const char* button : {" 1000=hidden", " 1001=hidden", " 1003=hidden"})
    EXPECT_NE(log[1].find(button), std::string::npos) << "no driver dialogs: " << log[1];
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_NE(Boxes()[0].find(Text(32)), std::string::npos) << "no camera could be opened";
  EXPECT_EQ(root.ReadString("Capture Driver Name", "", name, sizeof name), 0) << "nothing stored";
#else
  // The clip's 30 pictures a second reached the preview, and its rate the text.
  EXPECT_EQ(log[1].find(" preview=0"), std::string::npos) << log[1];
  EXPECT_EQ(log[1].find(" 1017='0'"), std::string::npos) << log[1];
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(root.ReadString("Capture Driver Name", "", name, sizeof name), 1);
  EXPECT_STREQ(name, "Clip Camera");
  int32_t format = 0, width = 0;
  EXPECT_EQ(root.ReadInt("PixelFormat", 0, &format), 1);
  EXPECT_EQ(format, 9) << "I420, what the preview was started with";
  EXPECT_EQ(root.ReadInt("ResolutionX", 0, &width), 1);
  // The clip is 176 wide, so the stored 320 is not the clip's own size.
  EXPECT_EQ(width, 320);
#endif
}

TEST_F(ModuleTest, TheRealModuleExportsItsTable) {
  Module m(HV_MODULE_NAME);
  ASSERT_TRUE(m.Loaded()) << m.Path();
  HVAppAPI* first = m.Table();
  HVAppAPI* second = m.Table();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, second) << "the one constant table, never a copy";
  // Reads the table as a plain array, which holds only while each member is one pointer wide and
  // nothing else is put between them. A member added or moved in HVAppAPI shifts the positions
  // after it and fails here.
  void* const* entries = reinterpret_cast<void* const*>(first);
  for (int position = 1; position <= 20; ++position) {
    // Positions count from 1 and array entries from 0, so position 7 is entries[6]. It is checked
    // only for being callable, not against an export.
    if (position == 7) {
      EXPECT_NE(entries[6], nullptr) << "the reserved entry does nothing, harmlessly";
      continue;
    }
    EXPECT_EQ(entries[position - 1], m.Symbol(kAppEntryNames[position])) << kAppEntryNames[position];
  }
  // The loop compares by position only. This ties the struct's member name to the same export, so
  // a header whose order differs from the module's table is noticed.
  EXPECT_EQ(reinterpret_cast<void*>(first->AppInitialize), m.Symbol("AppInitialize"));
  first->reserved();
}

TEST_F(ModuleTest, TheRealModuleRightAfterLoading) {
  Module m(HV_MODULE_NAME);
  ASSERT_TRUE(m.Loaded()) << m.Path();
  HVAppAPI* api = m.Table();
  ASSERT_NE(api, nullptr);
  EXPECT_EQ(api->AppGetTimeToExit(), 0);
  // Preset to a value that cannot be the answer, so the 0 below shows that the call wrote it even
  // though it returned 0.
  unsigned short fps = 77;
  EXPECT_EQ(api->AppGetBenchmarkFPS(&fps), 0);
  EXPECT_EQ(fps, 0);
  api->AppPreview();  // no preview: nothing happens
  api->AppSetInstance(os::ModuleOf(m.Symbol("GetAppAPI")));
  api->AppSavePrevInstance(nullptr);
  // Longer than the 127 characters the module keeps, to show that an overlong line is accepted.
  api->AppSaveCmdLine(std::string(200, 'x').c_str());
  api->AppSaveCmdShow(1);
  EXPECT_EQ(api->AppWinMessageAvailable(), 0);
  // A run without a camera: the null device stands in, nothing to report.
  EXPECT_EQ(api->AppInitialize(1, 0), 1);
  EXPECT_EQ(Env("HVRunningEXE"), "TRUE");
  EXPECT_EQ(api->AppMainLoop(), 1);
  // Deletes the scene, which is why the same AppMainLoop call that gave 1 before gives 0 after it.
  api->AppTerminate(0);
  // With no error pending, a report shows no box and writes no log entry.
  api->AppReportError();
  EXPECT_TRUE(Boxes().empty());
  EXPECT_TRUE(Log().empty());
  EXPECT_EQ(api->AppMainLoop(), 0);  // no scene any more
  // No dialog script is set, so the configure dialog ends with 0, as for Cancel. The video setup
  // dialog returns 1 even so, so its result does not tell whether anything was stored.
  EXPECT_EQ(api->AppDoConfigureDialog(), 0);
  EXPECT_EQ(api->AppDoVideoSetupDialog(nullptr), 1);
  EXPECT_EQ(api->AppInitVideoSettings(), 0);  // an empty registry: no format known
  api->AppSetTimeToExit(1);
  EXPECT_EQ(api->AppGetTimeToExit(), 1);
}

TEST_F(ModuleTest, TheRealModuleReadsTheCameraChoiceWhenLoaded) {
  // The driver list must be in place before the load, because that is when the stored choice is
  // checked against it.
  os::PutEnvironment("HV_CAPTURE_DRIVERS=Cam A|1.0;Cam B");
  CRegistryKey root;
  ASSERT_EQ(root.WriteInt("Capture Device Index", 1), 1);
  // Lower case on purpose: the driver at index 1 is "Cam B", and the choice still has to match.
  ASSERT_EQ(root.WriteString("Capture Driver Name", "cam b"), 1);
  ASSERT_EQ(root.WriteInt("PixelFormat", 2), 1);
  ASSERT_EQ(root.WriteInt("ResolutionX", 320), 1);
  ASSERT_EQ(root.WriteInt("ResolutionY", 240), 1);
  {
    // The inner block unloads the module, so that the next load reads the registry and the driver
    // list again.
    Module m(HV_MODULE_NAME);
    ASSERT_TRUE(m.Loaded());
    EXPECT_EQ(m.Table()->AppInitVideoSettings(), 1) << "the stored format stands";
  }
  // The driver at index 1 now has another name: the choice is discarded at load.
  os::PutEnvironment("HV_CAPTURE_DRIVERS=Cam A;Cam X");
  Module m(HV_MODULE_NAME);
  ASSERT_TRUE(m.Loaded());
  // The format and resolution are not used either once the driver name fails to match.
  EXPECT_EQ(m.Table()->AppInitVideoSettings(), 0);
}

TEST_F(ModuleTest, TheModulesCarryTheirResources) {
  Module m(HV_MODULE_NAME);
  ASSERT_TRUE(m.Loaded());
  const HINSTANCE module = os::ModuleOf(m.Symbol("GetAppAPI"));
  os::ResourceBytes bytes;
  EXPECT_TRUE(os::FindModuleResource(module, os::ResourceType::Bitmap, 103, &bytes)) << "the frame-rate glyphs";
  EXPECT_TRUE(os::FindModuleResource(module, os::ResourceType::Bitmap, 116, &bytes)) << "the globe";
  EXPECT_TRUE(os::FindModuleResource(module, os::ResourceType::Wave, 101, &bytes)) << "an impact sound";
  // The localization library that the module linked, with its own bitmaps.
  const HINSTANCE localization = GetLocaleDLLInstance();
  EXPECT_TRUE(os::FindModuleResource(localization, os::ResourceType::Bitmap, 115, &bytes)) << "the title";
  // The module itself does have bitmap 103, as found above. A lookup therefore stays within the
  // library whose handle it is given.
  EXPECT_FALSE(os::FindModuleResource(localization, os::ResourceType::Bitmap, 103, &bytes));
}

// The two constructors, the assignment and Reset, called by their exported
// names the way a host of the pack calls them.
#if defined(_WIN32) && defined(__i386__)
#define HV_THISCALL __attribute__((thiscall))
#else
#define HV_THISCALL
#endif
using InfoConstructor = void(HV_THISCALL*)(void*, unsigned short, HINSTANCE, VideoSettings*, Resolution,
                                           PixelFormatType);
using InfoCopy = void(HV_THISCALL*)(void*, void*);
using InfoAssign = void*(HV_THISCALL*)(void*, const void*);
using InfoReset = void(HV_THISCALL*)(void*);

TEST_F(ModuleTest, TheRealModuleExportsTheDriverInfoMembers) {
  Module m(HV_MODULE_NAME);
  ASSERT_TRUE(m.Loaded());
  // The mangled name spells out the parameter list: unsigned short, HINSTANCE, VideoSettings
  // pointer, Resolution, PixelFormatType. InfoConstructor has to list the same types in the same
  // order after the object pointer, since nothing checks the cast.
  auto construct = m.Get<InfoConstructor>(
      "_ZN16CVideoDriverInfoC1EtP11HINSTANCE__P13VideoSettings10Resolution15PixelFormatType");
  // This constructor takes a non-const reference, so the source is a plain pointer in InfoCopy,
  // while the assignment below takes a const one.
  auto copy = m.Get<InfoCopy>("_ZN16CVideoDriverInfoC1ERS_");
  auto assign = m.Get<InfoAssign>("_ZN16CVideoDriverInfoaSERKS_");
  auto reset = m.Get<InfoReset>("_ZN16CVideoDriverInfo5ResetEv");
  ASSERT_NE(construct, nullptr);
  ASSERT_NE(copy, nullptr);
  ASSERT_NE(assign, nullptr);
  ASSERT_NE(reset, nullptr);
  // C1 names the constructor for a complete object and C2 the one for a base-class part. Both
  // belong to the exported interface.
  EXPECT_NE(m.Symbol("_ZN16CVideoDriverInfoC2ERS_"), nullptr);

  VideoSettings settings;
  settings.deviceIndex = 2;
  std::strcpy(settings.captureDriverName, "Cam C");
  settings.pixelFormat = PF_YV12;
  settings.resolutionX = 160;
  settings.resolutionY = 120;
  // Raw aligned storage, because the objects are to be built by the module's own constructors and
  // not by this program's.
  alignas(CVideoDriverInfo) unsigned char a[sizeof(CVideoDriverInfo)];
  alignas(CVideoDriverInfo) unsigned char b[sizeof(CVideoDriverInfo)];
  alignas(CVideoDriverInfo) unsigned char c[sizeof(CVideoDriverInfo)];
  // A field that the constructor left untouched would read as 0xCD bytes, so the zero found in
  // opened must have been written.
  std::memset(a, 0xCD, sizeof a);
  construct(a, 30, nullptr, &settings, Resolution{320, 240}, PF_RGB555);
  const auto* info = reinterpret_cast<const CVideoDriverInfo*>(a);
  EXPECT_EQ(info->deviceIndex, 2);
  EXPECT_STREQ(info->captureDriverName, "Cam C");
  // The capture format comes from the settings and not from the PF_RGB555 argument. The output
  // width goes the other way: 320 from the Resolution argument, not 160 from the settings.
  EXPECT_EQ(info->format.captureFormat, PF_YV12);
  EXPECT_EQ(info->format.outputWidth, 320);
  EXPECT_EQ(info->format.frameRate, 30);
  EXPECT_EQ(info->opened, 0);
  // Sets fields that differ from a freshly constructed object, so that the copy, Reset and the
  // assignment below each have something visible to carry over or clear.
  reinterpret_cast<CVideoDriverInfo*>(a)->opened = 1;
  reinterpret_cast<CVideoDriverInfo*>(a)->device = 5;
  copy(b, a);
  EXPECT_EQ(std::memcmp(&reinterpret_cast<CVideoDriverInfo*>(b)->format, &info->format, sizeof info->format), 0);
  reset(b);
  EXPECT_EQ(reinterpret_cast<CVideoDriverInfo*>(b)->opened, 0);
  // The 5 came over from a through the copy constructor, and Reset left it alone while clearing
  // opened.
  EXPECT_EQ(reinterpret_cast<CVideoDriverInfo*>(b)->device, 5u);
  // Built with other values than a, so the 320 and the opened flag seen afterwards can only have
  // come from the assignment.
  construct(c, 15, nullptr, &settings, Resolution{352, 288}, PF_RGB24);
  EXPECT_EQ(assign(c, a), static_cast<void*>(c));
  EXPECT_EQ(reinterpret_cast<CVideoDriverInfo*>(c)->format.outputWidth, 320);
  EXPECT_EQ(reinterpret_cast<CVideoDriverInfo*>(c)->opened, 1);
}

// --- the environment protocol, the run and the report, on the test module ---

TEST_F(ModuleTest, GetAppAPIPosition8IsAppInitialize) {
  Module m(HV_TEST_MODULE_NAME);
  ASSERT_TRUE(m.Loaded()) << m.Path();
  HVAppAPI* api = m.Table();
  ASSERT_EQ(api, m.Table());
  EXPECT_EQ(reinterpret_cast<void*>(api->AppInitialize), m.Symbol("AppInitialize"));
  ASSERT_EQ(api->AppInitialize(0, 1), 1);
  // The second argument asks for the start logo. With 1, the suppressing variable is not set while
  // the scene is built.
  EXPECT_EQ(Lines(m.Trace()).front(), "build initlogo=0");
  api->AppTerminate(1);
}

TEST_F(ModuleTest, TheHostsValuesAreKept) {
  Module m(HV_TEST_MODULE_NAME);
  ASSERT_TRUE(m.Loaded());
  HVAppAPI* api = m.Table();
  // The module keeps 127 characters: all 120 of "a" and the first 7 of "b". The pair of searches
  // pins the cut exactly, since 127 characters must be found and 128 must not.
  const std::string line = std::string(120, 'a') + std::string(80, 'b');
  api->AppSaveCmdLine(line.c_str());
  api->AppSaveCmdShow(-3);
  HINSTANCE self = os::ModuleOf(m.Symbol("GetAppAPI"));
  api->AppSetInstance(self);
  const std::string d = m.Describe();
  EXPECT_NE(d.find("commandline=" + line.substr(0, 127)), std::string::npos) << d;
  EXPECT_EQ(d.find(line.substr(0, 128)), std::string::npos) << d;
  EXPECT_NE(d.find("show=-3"), std::string::npos) << d;
  char pointer[32];
  // Formatted with %p just as the module formats it, so the two texts can be compared.
  std::snprintf(pointer, sizeof pointer, "instance=%p", static_cast<void*>(self));
  EXPECT_NE(d.find(pointer), std::string::npos) << d;
}

TEST_F(ModuleTest, InitializeWithoutTheStartLogo) {
  Module m(HV_TEST_MODULE_NAME);
  ASSERT_TRUE(m.Loaded());
  HVAppAPI* api = m.Table();
  ASSERT_EQ(api->AppInitialize(0, 0), 1);
  // The variable is set while the scene is built and started, and is gone again by the time
  // AppInitialize returns.
  EXPECT_EQ(m.Trace(), "build initlogo=1\nstart initlogo=1 runningexe=0\n");
  EXPECT_EQ(Env("HVDoNotShowInitLogo"), "(unset)");
  EXPECT_EQ(Env("HVRunningEXE"), "(unset)");
  api->AppTerminate(0);
  // AppTerminate stops, closes and then deletes the element, in that order. The earlier Trace call
  // emptied the record, so only these events are left.
  EXPECT_EQ(m.Trace(), "stop termlogo=1\nclose\ndelete\n");
  EXPECT_EQ(Env("HVDoNotShowTermLogo"), "(unset)");
}

TEST_F(ModuleTest, InitializeFromAnExecutableWithTheLogos) {
  Module m(HV_TEST_MODULE_NAME);
  ASSERT_TRUE(m.Loaded());
  HVAppAPI* api = m.Table();
  ASSERT_EQ(api->AppInitialize(1, 1), 1);
  EXPECT_EQ(m.Trace(), "build initlogo=0\nstart initlogo=0 runningexe=1\n");
  EXPECT_EQ(Env("HVRunningEXE"), "TRUE");
  api->AppTerminate(1);
  EXPECT_EQ(m.Trace(), "stop termlogo=0\nclose\ndelete\n");
  EXPECT_EQ(Env("HVRunningEXE"), "TRUE") << "stays for the rest of the process";
  // A variable the host set itself still suppresses the logo, and stays.
  os::PutEnvironment("HVDoNotShowInitLogo=yes");
  os::PutEnvironment("HVDoNotShowTermLogo=yes");
  ASSERT_EQ(api->AppInitialize(1, 1), 1);
  api->AppTerminate(1);
  // The trace was last read before this second run, so one string covers the run from build to
  // delete.
  EXPECT_EQ(m.Trace(), "build initlogo=1\nstart initlogo=1 runningexe=1\nstop termlogo=1\nclose\ndelete\n");
  EXPECT_EQ(Env("HVDoNotShowInitLogo"), "yes");
  EXPECT_EQ(Env("HVDoNotShowTermLogo"), "yes");
  os::PutEnvironment("HVDoNotShowInitLogo=");
  os::PutEnvironment("HVDoNotShowTermLogo=");
}

TEST_F(ModuleTest, TheMessagePumpRunsOnTheHostsScreen) {
  // The module's window calls go to the screen this program provides, so messages posted here
  // arrive in the module's pump.
  ASSERT_TRUE(os::SelectScreen("headless"));
  HeadlessWindows::Reset();
  Module m(HV_MODULE_NAME);
  ASSERT_TRUE(m.Loaded());
  HVAppAPI* api = m.Table();
  EXPECT_EQ(api->AppWinMessageAvailable(), 0);
  HWND window = HeadlessWindows::CreateHostWindow(160, 120);
  ASSERT_TRUE(HeadlessWindows::PostKeyDown(window, 0x20));
  ASSERT_TRUE(HeadlessWindows::PostQuit());
  int dispatched = 0;
  // The limit of 10 turns a queue that never empties into a failed count instead of a hang.
  while (api->AppWinMessageAvailable() != 0 && dispatched < 10) {
    api->AppDispatchWinMessage();
    ++dispatched;
  }
  // The key, the quit message, and the character message that translating
  // the key posted behind them.
  EXPECT_EQ(dispatched, 3);
  EXPECT_EQ(HeadlessWindows::QueuedCount(), 0u);
  HeadlessWindows::Reset();
}

TEST_F(ModuleTest, TheTimeToExitFlagStaysUntilTheHostClearsIt) {
  os::PutEnvironment("HV_TEST_EXIT_AFTER=3");
  Module m(HV_TEST_MODULE_NAME);
  ASSERT_TRUE(m.Loaded());
  HVAppAPI* api = m.Table();
  ASSERT_EQ(api->AppInitialize(1, 0), 1);
  int passes = 0;
  // The flag is tested before each pass. The element sets it during its third run, so the loop
  // ends with passes at 3, and the limit of 100 only guards against a flag that never comes.
  while (api->AppGetTimeToExit() == 0 && passes < 100) {
    while (api->AppWinMessageAvailable()) api->AppDispatchWinMessage();
    ASSERT_EQ(api->AppMainLoop(), 1);
    ++passes;
  }
  EXPECT_EQ(passes, 3);
  api->AppTerminate(0);
  EXPECT_EQ(api->AppGetTimeToExit(), 1);
  // The new scene has a new element whose run count starts at 0, and no pass is made. The 1 read
  // next can therefore only be left from the first run.
  ASSERT_EQ(api->AppInitialize(1, 0), 1);
  EXPECT_EQ(api->AppGetTimeToExit(), 1);
  api->AppSetTimeToExit(0);
  EXPECT_EQ(api->AppGetTimeToExit(), 0);
  api->AppTerminate(0);
}

TEST_F(ModuleTest, TheBenchmarkKindIsReadWhenTheModuleLoads) {
  os::PutEnvironment("HVBenchmarkType=100frames");
  {
    Module m(HV_TEST_MODULE_NAME);
    ASSERT_TRUE(m.Loaded());
    // The space after the digit keeps "kind=1 " from matching a longer number such as 10.
    EXPECT_NE(m.Describe().find("kind=1 "), std::string::npos) << m.Describe();
  }
  os::PutEnvironment("HVBenchmarkType=");
  Module m(HV_TEST_MODULE_NAME);
  ASSERT_TRUE(m.Loaded());
  EXPECT_NE(m.Describe().find("kind=0 "), std::string::npos) << m.Describe();
  os::PutEnvironment("HVBenchmarkType=100Frames");  // after loading: no effect
  EXPECT_NE(m.Describe().find("kind=0 "), std::string::npos) << m.Describe();
  m.Table()->AppDoBenchmark();
  EXPECT_NE(m.Describe().find("kind=3 "), std::string::npos) << m.Describe();
}

TEST_F(ModuleTest, TheFiveSecondBenchmarkThroughTheExports) {
  // The module reads the clock this program lends it.
  FakeClock::Install();
  FakeClock::SetMilliseconds(1000);
  Module m(HV_TEST_MODULE_NAME);
  ASSERT_TRUE(m.Loaded());
  HVAppAPI* api = m.Table();
  // Chosen before AppInitialize, so the benchmark is already set when the first picture is
  // counted.
  api->AppDoBenchmark();
  ASSERT_EQ(api->AppInitialize(0, 0), 1);
  unsigned short fps = 1;
  // Pictures come 40 ms apart, 25 a second, so five seconds take about 127 passes and the limit of
  // 200 is not reached. 126 / 5 is 25.2, returned as the whole number 25.
  for (int i = 0; i < 200 && api->AppGetBenchmarkFPS(&fps) == 0; ++i) {
    api->AppMainLoop();  // one picture each
    FakeClock::AdvanceMilliseconds(40);
  }
  // Asked once more after the loop already got its answer: the result stays available.
  EXPECT_EQ(api->AppGetBenchmarkFPS(&fps), 1);
  EXPECT_EQ(fps, 25);  // 126 pictures counted after the starting one, / 5
  api->AppTerminate(0);
  FakeClock::Uninstall();
}

TEST_F(ModuleTest, AFailedInitializeIsReportedOnce) {
  os::PutEnvironment("HV_TEST_SCENE=fail-build");
  Module m(HV_TEST_MODULE_NAME);
  ASSERT_TRUE(m.Loaded());
  HVAppAPI* api = m.Table();
  EXPECT_EQ(api->AppInitialize(1, 1), 0);
  api->AppReportError();
  // The first report uses up the pending error, so this one must add neither a box nor a log
  // entry.
  api->AppReportError();
  const auto shown = Boxes();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], "\t" + Text(36));
  const std::string log = Log();
  const std::string entry = "    " + Text(4) + " " + Text(36) + "\r\r\n";
  EXPECT_NE(log.find(entry), std::string::npos) << log;
  EXPECT_EQ(log.find(entry), log.rfind(entry)) << "one entry";
  // The exact size shows that nothing follows the entry and that 26 bytes stand before it.
  EXPECT_EQ(log.size(), 24 + 2 + entry.size());
}

TEST_F(ModuleTest, AFailedStartLeavesItsError) {
  os::PutEnvironment("HV_TEST_SCENE=fail-start");
  Module m(HV_TEST_MODULE_NAME);
  ASSERT_TRUE(m.Loaded());
  HVAppAPI* api = m.Table();
  EXPECT_EQ(api->AppInitialize(0, 0), 0);
  EXPECT_NE(m.Describe().find("scene=0"), std::string::npos);
  // An element that refused to start is deleted without being stopped or closed.
  EXPECT_EQ(m.Trace(), "build initlogo=1\nstart initlogo=1 runningexe=0\ndelete\n");
  api->AppReportError();
  const auto shown = Boxes();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], "\t" + Text(7));  // device error 3
}

TEST_F(ModuleTest, TheLogTakesAnEntryUpTo199998Bytes) {
  os::PutEnvironment("HV_TEST_SCENE=fail-build");
  Module m(HV_TEST_MODULE_NAME);
  ASSERT_TRUE(m.Loaded());
  HVAppAPI* api = m.Table();
  // The two sizes lie on either side of the limit: a log of 199998 bytes still grows, and one of
  // 199999 bytes stays as it is. The file is rewritten for each size, so the first entry does not
  // count toward the second.
  for (size_t size : {size_t{199998}, size_t{199999}}) {
    ASSERT_TRUE(hvtest::WriteBytes(hvtest::LogPath(), std::vector<uint8_t>(size, '.')));
    // Fails again in each round to raise a new error, since reporting uses up the old one.
    EXPECT_EQ(api->AppInitialize(0, 0), 0);
    api->AppReportError();
    const size_t after = hvtest::ReadBytes(hvtest::LogPath()).size();
    if (size == 199998) {
      EXPECT_GT(after, size);
    } else {
      EXPECT_EQ(after, size);
    }
  }
  EXPECT_EQ(Boxes().size(), 2u) << "a box each time";
}

TEST_F(ModuleTest, AFaultEndsOnePassAndNotTheHost) {
  os::PutEnvironment("HV_TEST_SCENE=fault");
  Module m(HV_TEST_MODULE_NAME);
  ASSERT_TRUE(m.Loaded());
  HVAppAPI* api = m.Table();
  ASSERT_EQ(api->AppInitialize(0, 0), 1);
  EXPECT_EQ(api->AppMainLoop(), 0);
  EXPECT_NE(Log().find(" exception at address 0x"), std::string::npos) << Log();
  // The element counts its run before it faults, so this pass is its second and goes through.
  EXPECT_EQ(api->AppMainLoop(), 1);  // the next pass runs again
  api->AppTerminate(0);
}

#if defined(_WIN32)
const char kNullPlugin[] = "HVNullVideo.DLL";
#else
const char kNullPlugin[] = "plugins/HVNullVideo.so";
#endif

#if !defined(_WIN32)
// What this program has in place for the faults the module's guard takes,
// and its alternate signal stack, to compare before and after a module.
struct HostSignals {
  // Handlers are compared by address only, read through sa_sigaction however they were installed.
  void (*segv)(int, siginfo_t*, void*);
  void (*abrt)(int, siginfo_t*, void*);
  stack_t stack;

  static HostSignals Now() {
    HostSignals now{};
    struct sigaction action;
    sigaction(SIGSEGV, nullptr, &action);
    now.segv = action.sa_sigaction;
    sigaction(SIGABRT, nullptr, &action);
    now.abrt = action.sa_sigaction;
    // A null first argument only queries the alternate stack and changes nothing.
    sigaltstack(nullptr, &now.stack);
    return now;
  }
  bool operator==(const HostSignals& o) const {
    // Of the flags only SS_DISABLE counts, because the others can vary with where the thread
    // happens to be running.
    return segv == o.segv && abrt == o.abrt && stack.ss_sp == o.stack.ss_sp && stack.ss_size == o.stack.ss_size &&
           (stack.ss_flags & SS_DISABLE) == (o.stack.ss_flags & SS_DISABLE);
  }
};

// The type that a signal handler may write and ordinary code may read.
volatile sig_atomic_t gHostSignalSeen = 0;
#endif

// A host that unloads a module, loads another library and then the module
// again: the module's fault of the second run still ends only its pass,
// and after each run the host's signal handlers and alternate stack are its
// own again, whether the run was ended with AppTerminate or the module was
// simply unloaded.
TEST_F(ModuleTest, AModuleLoadedAgainAfterAnUnloadStillTakesItsFault) {
  struct Case {
    const char* first;    // the module of the first run
    bool terminate;       // AppTerminate before the unload
    const char* between;  // the library loaded in between
  };
  const Case kCases[] = {
      {HV_TEST_MODULE_NAME, true, HV_MODULE_NAME},
      {HV_TEST_MODULE_NAME, false, kNullPlugin},
      {HV_MODULE_NAME, true, HV_TEST_MODULE_NAME},
  };
#if !defined(_WIN32)
  // The host's own alternate stack is none (the sanitizers give the thread one).
  stack_t hostStack;
  // Kept so that the thread gets its own stack back at the end of the test.
  ASSERT_EQ(sigaltstack(nullptr, &hostStack), 0);
  stack_t none{};
  none.ss_flags = SS_DISABLE;
  ASSERT_EQ(sigaltstack(&none, nullptr), 0);
  // Taken after the alternate stack is switched off, so "as before" includes having none.
  const HostSignals before = HostSignals::Now();
#endif
  for (const Case& c : kCases) {
    const std::string what = std::string(c.first) + (c.terminate ? ", ended" : ", unloaded while running");
    // Each case starts without a log, so the fault entry found further down is its own.
    hvtest::RemoveLog();
    {
      Module first(c.first);
      ASSERT_TRUE(first.Loaded()) << what;
      HVAppAPI* api = first.Table();
#if defined(__SANITIZE_ADDRESS__)
      // A host that unloads a running module leaves its scene behind.
      if (!c.terminate) __lsan_disable();
#endif
      ASSERT_EQ(api->AppInitialize(0, 0), 1) << what;
#if defined(__SANITIZE_ADDRESS__)
      if (!c.terminate) __lsan_enable();
#endif
      EXPECT_EQ(api->AppMainLoop(), 1) << what;
      if (c.terminate) {
        api->AppTerminate(0);
#if !defined(_WIN32)
        EXPECT_TRUE(HostSignals::Now() == before) << what << ": the run's end puts them back";
#endif
      }
    }
#if !defined(_WIN32)
    EXPECT_TRUE(HostSignals::Now() == before) << what << ": the unload puts them back";
#endif
    // Loaded once the first module is gone, when it may take over the addresses that module had. A
    // handler left behind would then point into other code.
    Module between(c.between);
    ASSERT_TRUE(between.Loaded()) << what;
    os::PutEnvironment("HV_TEST_SCENE=fault");
    {
      Module again(HV_TEST_MODULE_NAME);
      ASSERT_TRUE(again.Loaded()) << what;
      HVAppAPI* api = again.Table();
      ASSERT_EQ(api->AppInitialize(0, 0), 1) << what;
      EXPECT_EQ(api->AppMainLoop(), 0) << what;
      EXPECT_NE(Log().find("Access violation exception at address 0x"), std::string::npos) << what << Log();
      EXPECT_EQ(api->AppMainLoop(), 1) << what;
      api->AppTerminate(0);
    }
    // Cleared inside the loop, because the first module of the next case must run its pass without
    // a fault.
    os::PutEnvironment("HV_TEST_SCENE=");
#if !defined(_WIN32)
    // The library loaded in between is still there, so loading a module without starting it leaves
    // the host's handlers and stack alone.
    EXPECT_TRUE(HostSignals::Now() == before) << what;
#endif
  }
#if !defined(_WIN32)
  // A handler of the host's own that asks for an alternate stack, where the
  // host has none, runs on its ordinary stack once the modules are gone.
  struct sigaction onStack {};
  onStack.sa_handler = [](int) { gHostSignalSeen = 1; };
  onStack.sa_flags = SA_ONSTACK;
  sigemptyset(&onStack.sa_mask);
  struct sigaction saved;
  ASSERT_EQ(sigaction(SIGUSR1, &onStack, &saved), 0);
  // The handler has finished by the time raise returns, so the flag can be read straight away.
  raise(SIGUSR1);
  EXPECT_EQ(gHostSignalSeen, 1);
  // The handler and the alternate stack belong to the process and the thread, so both are put back
  // for the tests that follow.
  sigaction(SIGUSR1, &saved, nullptr);
  sigaltstack(&hostStack, nullptr);
#endif
}

TEST_F(ModuleTest, PreviewCallsReachTheApplication) {
  Module m(HV_TEST_MODULE_NAME);
  ASSERT_TRUE(m.Loaded());
  HVAppAPI* api = m.Table();
  api->AppPreview();
  api->AppPreviewInit(nullptr);
  api->AppPreview();
  // Neither AppPreview call leaves a line, before or after the init, and no scene is built. Only
  // the init call reaches the application, with the null window passed on unchanged.
  EXPECT_EQ(m.Trace(), "preview-init null\n");
}

}  // namespace
