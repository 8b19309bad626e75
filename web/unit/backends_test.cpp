// The browser's backends unit by unit, run under node: the registry text in
// its store, the canvas's flips, the image's libraries, the fault guard and
// the resources of the module and of the image.
#include <emscripten.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "localization/localization.h"
#include "os/fault_guard.h"
#include "os/libraries.h"
#include "os/registry.h"
#include "os/resources.h"
#include "os/web/built_in_libraries.h"
#include "os/web/web_screen.h"
#include "image/built_in_image.h"

// Its object literals would be laid out as C++.
// clang-format off
EM_JS(void, hv_test_use_store, (const char* text), {
  Module['hvTestStore'] = {text: text ? UTF8ToString(text) : null, kept: null};
  Module['hvSettingsStore'] = {
    read: function() { return Module['hvTestStore'].text; },
    write: function(t) { Module['hvTestStore'].text = t; return true; },
    keep: function(t) { Module['hvTestStore'].kept = t; }
  };
});
// clang-format on
EM_JS(char*, hv_test_stored, (int kept), {
  var t = kept ? Module['hvTestStore'].kept : Module['hvTestStore'].text;
  if (t === null) return 0;
  var n = lengthBytesUTF8(t) + 1;
  var p = _malloc(n);
  stringToUTF8(t, p, n);
  return p;
});
// Only write is replaced, so read still answers from the same text. Call it after UseStore, which
// builds a fresh store object and would put a willing write back; that also means the refusal ends
// with the next UseStore.
EM_JS(void, hv_test_refuse_writes, (void), {
  Module['hvSettingsStore'].write = function() { return false; };
});

namespace {

// ---- the registry's store ----

// The store as the page keeps it: one text, and the unreadable one kept aside.
void UseStore(const char* text) { hv_test_use_store(text); }
std::string Stored(bool kept = false) {
  char* text = hv_test_stored(kept ? 1 : 0);
  std::string s = text != nullptr ? text : "<none>";
  // The text was allocated with _malloc on the JavaScript side and belongs to the caller. For an
  // absent text this frees null, which does nothing.
  free(text);
  return s;
}

// Writes one value through a root and a key opened just for this call, so nothing stays open
// between calls and each test step starts from the store.
bool SetDword(const char* path, const char* name, uint32_t value) {
  os::RegistryKey root = 0, key = 0;
  if (!os::OpenRegistryRoot(os::RegistryAccess::Create, &root)) return false;
  // The && stops at the first failure, so no value is set on a key that was not created.
  const bool ok = os::CreateRegistryKey(root, path, &key) &&
                  os::SetRegistryValue(key, name, os::kRegistryDword, &value, sizeof value);
  // key starts at 0 and is closed only if the call above filled it in; the root is closed on
  // either outcome.
  if (key != 0) os::CloseRegistryKey(key);
  os::CloseRegistryKey(root);
  return ok;
}
// Gives false alike for a missing key, a missing value and a value of another type, so a test that
// expects false does not tell these apart.
bool GetDword(const char* path, const char* name, uint32_t* value) {
  os::RegistryKey root = 0, key = 0;
  if (!os::OpenRegistryRoot(os::RegistryAccess::Query, &root)) return false;
  // size goes in as the room in value, four bytes.
  uint32_t type = 0, size = sizeof *value;
  const bool ok = os::OpenRegistryKey(root, path, os::RegistryAccess::Query, &key) &&
                  os::QueryRegistryValue(key, name, &type, value, &size) && type == os::kRegistryDword;
  if (key != 0) os::CloseRegistryKey(key);
  os::CloseRegistryKey(root);
  return ok;
}

TEST(WebRegistry, ValuesAreTheRegedit4TextOfTheStore) {
  UseStore(nullptr);
  // 70 is 0x46, which the text must hold as eight hex digits: 00000046.
  ASSERT_TRUE(SetDword("SOFTWARE", "Weight", 70));
  // The Linux file's text, byte for byte.
  EXPECT_EQ(Stored(), "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE]\n\"Weight\"=dword:00000046\n");
  uint32_t value = 0;
  // Asked for in lower case although written as "Weight": names match whatever their case.
  ASSERT_TRUE(GetDword("SOFTWARE", "weight", &value));
  EXPECT_EQ(value, 70u);
}

TEST(WebRegistry, AChangedStoreIsReadAgain) {
  UseStore("REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE]\r\n\"Weight\"=dword:00000010\r\n");
  uint32_t value = 0;
  ASSERT_TRUE(GetDword("SOFTWARE", "Weight", &value));
  EXPECT_EQ(value, 16u);
  // The text is swapped behind the registry's back, with no call to tell it. A registry that held
  // on to its first reading would still answer 16 (0x10) instead of 32 (0x20).
  UseStore("REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE]\r\n\"Weight\"=dword:00000020\r\n");
  ASSERT_TRUE(GetDword("SOFTWARE", "Weight", &value));
  EXPECT_EQ(value, 32u);
}

TEST(WebRegistry, AnUnreadableTextIsKeptAsideBeforeANewOne) {
  // In turn: no header at all, a value before any key's section, and a header with another number.
  const char* cases[] = {"not a registry", "REGEDIT4\r\n\"outside\"=dword:1\r\n", "REGEDIT5\r\n"};
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    UseStore(text);
    uint32_t value = 0;
    EXPECT_FALSE(GetDword("SOFTWARE", "Weight", &value));
    ASSERT_TRUE(SetDword("SOFTWARE", "Weight", 5));
    // UseStore sets kept back to null in each round, so this text can only come from the write
    // just made.
    EXPECT_EQ(Stored(true), text);
    // rfind with start 0 can match only at the beginning, so this asks whether the new text starts
    // with the header.
    EXPECT_EQ(Stored().rfind("REGEDIT4\n", 0), 0u);
  }
}

TEST(WebRegistry, AStoreThatRefusesTheTextFailsTheWrite) {
  UseStore(nullptr);
  hv_test_refuse_writes();
  EXPECT_FALSE(SetDword("SOFTWARE", "Weight", 5));
  uint32_t value = 0;
  // The refused value must not live on in memory either: a read after the failed write finds
  // nothing.
  EXPECT_FALSE(GetDword("SOFTWARE", "Weight", &value));
}

// ---- the canvas's flips ----

struct Screen {
  os::DisplayDevice* device = nullptr;
  // The canvas size has to be set before the mode, because the canvas's own size is the one mode
  // the display offers. The flipping pair comes last, once the mode is there.
  Screen(uint32_t w, uint32_t h) {
    os::web::SetCanvasSize(w, h);
    device = os::web::kWebScreen.display->createDevice();
    device->SetCooperativeLevel(nullptr, os::CooperativeLevel::ExclusiveFullscreen);
    EXPECT_EQ(device->SetDisplayMode(w, h, 16), os::kDisplayOk);
    EXPECT_EQ(device->CreateFlippingPair(), os::kDisplayOk);
  }
  // Pictures still waiting outlive the device, so they are drained here; otherwise the next test
  // would count them in WaitingRefreshes.
  ~Screen() {
    device->Release();
    // This comes to 1,048,576 bytes, far more than the 128 that an 8 by 4 picture takes at four
    // bytes a pixel.
    std::vector<uint8_t> rgba(4096 * 4096 * 4 / 64);
    uint32_t w, h;
    while (os::web::WaitingRefreshes() > 0) os::web::PresentNext(rgba.data(), rgba.size(), &w, &h);
  }
  // Fills the back buffer with one colour and flips it. The 32 pixels are written in one run,
  // which relies on an 8 by 4 screen whose 16-byte rows lie back to back.
  void Paint(uint16_t colour) {
    os::SurfaceLock lock{};
    ASSERT_EQ(device->LockBackBuffer(&lock), os::kDisplayOk);
    for (int i = 0; i < 8 * 4; ++i) reinterpret_cast<uint16_t*>(lock.pixels)[i] = colour;
    device->UnlockBackBuffer();
    ASSERT_EQ(device->Flip(), os::kDisplayOk);
  }
};

TEST(WebScreen, OffersTheCanvasAsItsOneMode) {
  os::web::SetCanvasSize(1024, 600);
  os::DisplayDevice* device = os::web::kWebScreen.display->createDevice();
  std::vector<os::DisplayModeInfo> modes;
  device->EnumDisplayModes(
      [](const os::DisplayModeInfo& m, void* c) { static_cast<std::vector<os::DisplayModeInfo>*>(c)->push_back(m); },
      &modes);
  ASSERT_EQ(modes.size(), 1u);
  EXPECT_EQ(modes[0].width, 1024u);
  EXPECT_EQ(modes[0].height, 600u);
  EXPECT_EQ(modes[0].format.bitCount, 16u);
  EXPECT_EQ(modes[0].format.greenMask, 0x07E0u);
  // The depth is right but the size is not the canvas's, so the mode is refused.
  EXPECT_NE(device->SetDisplayMode(640, 480, 16), os::kDisplayOk);
  device->Release();
}

TEST(WebScreen, AFlipIsDoneOnceThePageShowedItsPicture) {
  Screen screen(8, 4);
  screen.Paint(0xF800);  // red
  // The flip stays pending until PresentNext hands the picture to the page; time alone does not
  // finish it.
  EXPECT_EQ(screen.device->GetFlipStatus(), os::kDisplayWasStillDrawing);
  uint8_t rgba[8 * 4 * 4];
  uint32_t w = 0, h = 0;
  ASSERT_TRUE(os::web::PresentNext(rgba, sizeof rgba, &w, &h));
  EXPECT_EQ(w, 8u);
  EXPECT_EQ(h, 4u);
  EXPECT_EQ(rgba[0], 0xFF);
  EXPECT_EQ(rgba[1], 0x00);
  EXPECT_EQ(rgba[2], 0x00);
  EXPECT_EQ(rgba[3], 0xFF);
  EXPECT_EQ(screen.device->GetFlipStatus(), os::kDisplayOk);
  EXPECT_FALSE(os::web::PresentNext(rgba, sizeof rgba, &w, &h));
}

TEST(WebScreen, OneWaitingPictureAtATimeTheNewestWins) {
  Screen screen(8, 4);
  screen.Paint(0xF800);
  screen.Paint(0x001F);  // blue
  // The second flip replaces the waiting red picture instead of joining it, so only blue is ever
  // presented.
  EXPECT_EQ(os::web::WaitingRefreshes(), 1u);
  uint8_t rgba[8 * 4 * 4];
  uint32_t w, h;
  ASSERT_TRUE(os::web::PresentNext(rgba, sizeof rgba, &w, &h));
  EXPECT_EQ(rgba[0], 0x00);
  EXPECT_EQ(rgba[2], 0xFF);
}

TEST(WebScreen, QueuedFlipsPlayOneRefreshEachAndRepeatsAreKeptOnce) {
  Screen screen(8, 4);
  os::web::SetPicturesQueued(true);
  screen.Paint(0xF800);
  screen.Paint(0xF800);
  screen.Paint(0xF800);
  screen.Paint(0x07E0);
  // With queueing on, a flip counts as done at once, even though four refreshes are still waiting.
  EXPECT_EQ(screen.device->GetFlipStatus(), os::kDisplayOk);
  // Turning the queue off keeps what is already in it.
  os::web::SetPicturesQueued(false);
  EXPECT_EQ(os::web::WaitingRefreshes(), 4u);
  uint8_t rgba[8 * 4 * 4];
  uint32_t w, h;
  // Each entry is the green byte of the first pixel, or -1 when the refresh brought no new
  // picture: red gives 0x00, green 0xFF.
  std::vector<int> drawn;
  for (int refresh = 0; refresh < 5; ++refresh)
    drawn.push_back(os::web::PresentNext(rgba, sizeof rgba, &w, &h) ? rgba[1] : -1);
  // Red once, kept on the canvas for two more refreshes, then green.
  EXPECT_EQ(drawn, (std::vector<int>{0x00, -1, -1, 0xFF, -1}));
}

TEST(WebScreen, APictureThatDoesNotFitIsNotWritten) {
  Screen screen(8, 4);
  screen.Paint(0xFFFF);
  // Room for 4 pixels where the picture has 32, which need 128 bytes.
  uint8_t rgba[16];
  uint32_t w = 0, h = 0;
  EXPECT_FALSE(os::web::PresentNext(rgba, sizeof rgba, &w, &h));
  // The picture that did not fit is used up all the same and is not offered again with a larger
  // buffer.
  EXPECT_EQ(os::web::WaitingRefreshes(), 0u);
}

// ---- the image's libraries ----

TEST(WebLibraries, ALibraryIsThereWhenItsFileIs) {
  char directory[1024];
  ASSERT_GT(os::web::ImageDirectory(directory, sizeof directory), 0u);
  const std::string module = std::string(directory) + "/libHVKRC.so";
  os::LibraryHandle library = os::LoadLibraryByPath(module.c_str());
  ASSERT_NE(library, nullptr);
  void* entry = os::FindSymbol(library, "GetAppAPI");
  ASSERT_NE(entry, nullptr);
  // An address inside a library leads back to its handle, and a library handle and an HINSTANCE
  // are the same value.
  EXPECT_EQ(os::ModuleOf(entry), reinterpret_cast<HINSTANCE>(library));
  EXPECT_EQ(os::FindSymbol(library, "GetHVVideoDeviceAPI"), nullptr);
  char path[1100];
  ASSERT_GT(os::ModuleFilePath(reinterpret_cast<HINSTANCE>(library), path, sizeof path), 0u);
  EXPECT_EQ(module, path);
  EXPECT_EQ(os::LoadLibraryByPath("libHVKRC.so"), nullptr) << "a relative path";
  EXPECT_EQ(os::LoadLibraryByPath((std::string(directory) + "/plugins/HVNoSuchVideo.so").c_str()), nullptr);
  EXPECT_EQ(os::LoadLibraryByPath("/nowhere/libHVKRC.so"), nullptr) << "no file there";
}

TEST(WebLibraries, ThePlugInsEachAnswerUnderTheUsualName) {
  char directory[1024];
  os::web::ImageDirectory(directory, sizeof directory);
  std::vector<void*> entries;
  for (const char* name : {"HVNullVideo.so", "HV_ClipVideo.so", "HVCapVideo.so"}) {
    os::LibraryHandle library = os::LoadLibraryByPath((std::string(directory) + "/plugins/" + name).c_str());
    ASSERT_NE(library, nullptr) << name;
    // All three export the same name, so the lookup must go by the library's handle; a single
    // table of names for the whole image could hold only one of them.
    entries.push_back(os::FindSymbol(library, "GetHVVideoDeviceAPI"));
    EXPECT_NE(entries.back(), nullptr) << name;
  }
  EXPECT_NE(entries[0], entries[1]);
  EXPECT_NE(entries[1], entries[2]);
}

TEST(WebLibraries, TheImageHoldsTheLocalizationLibraryAndItsBitmapsApartFromTheModules) {
  EXPECT_EQ(GetLocaleDLLInstance(), os::ThisModule());
  char directory[1024];
  os::web::ImageDirectory(directory, sizeof directory);
  HINSTANCE module = reinterpret_cast<HINSTANCE>(
      os::LoadLibraryByPath((std::string(directory) + "/libHVKRC.so").c_str()));
  ASSERT_NE(module, nullptr);
  EXPECT_NE(module, os::ThisModule());
  // Bitmap 136 is the alarm clock's sheet in the module, the no-camera picture in the localization library.
  os::ResourceBytes clock{}, notice{};
  ASSERT_TRUE(os::FindModuleResource(module, os::ResourceType::Bitmap, 136, &clock));
  ASSERT_TRUE(os::FindModuleResource(os::ThisModule(), os::ResourceType::Bitmap, 136, &notice));
  EXPECT_NE(clock.data, notice.data);
  EXPECT_NE(clock.size, notice.size);
  os::ResourceBytes wave{};
  ASSERT_TRUE(os::FindModuleResource(module, os::ResourceType::Wave, 101, &wave));
  // A plain PCM wave file has 44 bytes of headers, so more than that means there are samples too.
  ASSERT_GT(wave.size, 44u);
  EXPECT_EQ(std::memcmp(wave.data, "RIFF", 4), 0);
  // A bitmap without its file header: the info header first.
  EXPECT_EQ(clock.data[0], 40);
  // Wave 101 belongs to the module alone; a lookup in the image must not fall through to it.
  EXPECT_FALSE(os::FindModuleResource(os::ThisModule(), os::ResourceType::Wave, 101, &wave));
}

TEST(WebLibraries, TheMainProgramLendsWhatItsRecordLists) {
  // Found through kTestSymbols at the end of the file; HVHostClock is not listed there and so is
  // not found.
  void* lent = os::FindMainProgramSymbol("HVHostTest");
  ASSERT_NE(lent, nullptr);
  EXPECT_NE(os::ModuleOf(lent), os::ThisModule());
  EXPECT_EQ(os::FindMainProgramSymbol("HVHostClock"), nullptr);
}

// ---- the fault guard ----

volatile int gDivisor = 0;
// Both are volatile so that the compiler can neither work out 7 / 0 beforehand nor drop the unused
// quotient; the division has to run for the trap to happen.
volatile int gResult = 0;

TEST(WebFaultGuard, ATrapEndsTheStretchWithItsCode) {
  os::FaultInfo fault{0, 0};
  gDivisor = 0;
  EXPECT_FALSE(os::RunGuarded([](void*) { gResult = 7 / gDivisor; }, nullptr, &fault));
  EXPECT_EQ(fault.code, os::kFaultIntegerDivideByZero);
  EXPECT_FALSE(os::RunGuarded([](void*) { __builtin_trap(); }, nullptr, &fault));
  EXPECT_EQ(fault.code, os::kFaultIllegalInstruction);
  // The stack is whole again: the next stretch runs as usual.
  int value = 0;
  EXPECT_TRUE(os::RunGuarded([](void* c) { *static_cast<int*>(c) = 42; }, &value, &fault));
  EXPECT_EQ(value, 42);
}

}  // namespace

// Its body does not matter, only its address, which the record below lends out. It stands outside
// the unnamed namespace to keep external linkage.
extern "C" void HVHostTest() {}

namespace {
const os::web::BuiltInSymbol kTestSymbols[] = {{"HVHostTest", reinterpret_cast<void*>(&HVHostTest)}};
// The last field is the number of entries in kTestSymbols and has to change with the table.
const os::web::BuiltInLibrary kTestProgram = {"web_backend_tests.js", kTestSymbols, 1};
struct Registration {
  // Runs during static initialisation, before main starts the tests. Priority 101 puts it ahead of
  // statics with the default priority, so the record is in place for them as well.
  Registration() { web::UseImage(&kTestProgram); }
} gRegistration __attribute__((init_priority(101)));
}  // namespace
