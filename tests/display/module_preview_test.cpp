// The preview as a host drives it: the real module loaded by full path,
// AppSetInstance, AppPreviewInit with a window of this program's screen (it
// lends its screen to the modules it loads), AppPreview frame after frame,
// and the window's picture compared with the module's own bitmap 111.
#include <gtest/gtest.h>

#include <string>

#include "display_test_support.h"
#include "host/host_api.h"
#include "os/libraries.h"
#include "os/resources.h"
#include "sprites/dib.h"

namespace {

using namespace displaytest;
using os::headless::HeadlessWindows;

class ModulePreviewTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    const std::string path = BesideProgram(HV_MODULE_NAME);
    library = os::LoadLibraryByPath(path.c_str());
    ASSERT_NE(library, nullptr) << path;
    auto get = reinterpret_cast<GetAppAPIFn>(os::FindSymbol(library, "GetAppAPI"));
    ASSERT_NE(get, nullptr);
    get(&api);
    ASSERT_NE(api, nullptr);
    module = os::ModuleOf(reinterpret_cast<const void*>(get));
    api->AppSetInstance(module);
  }
  void TearDown() override {
    if (library != nullptr) os::FreeLibrary(library);
    ScreenTest::TearDown();
  }

  // Pixel (x, y) of frame k of the module's preview sheet (4 x 1 frames of 153 x 114).
  uint32_t SheetPixel(uint32_t k, uint32_t x, uint32_t y) {
    const uint8_t index =
        image.bits[static_cast<std::size_t>(image.height - 1 - y) * image.stride + static_cast<size_t>(k) * 153 + x];
    const uint8_t* c = image.palette[index];
    return static_cast<uint32_t>(c[2]) << 16 | static_cast<uint32_t>(c[1]) << 8 | c[0];
  }

  os::LibraryHandle library = nullptr;
  HVAppAPI* api = nullptr;
  HINSTANCE module = nullptr;
  DibImage image{};
};

TEST_F(ModulePreviewTest, ThePreviewPlaysTheModulesSheetInTheHostsWindow) {
  os::ResourceBytes bytes;
  ASSERT_TRUE(os::FindModuleResource(module, os::ResourceType::Bitmap, 111, &bytes));
  ASSERT_EQ(ReadDib8(bytes.data, bytes.size, &image), kDibOk);
  ASSERT_EQ(image.width, 612u);
  ASSERT_EQ(image.height, 114u);

  // A window one pixel smaller than a frame: the picture is stretched over
  // the window's width + 1 and height + 1, here exactly one frame.
  const HWND window = HeadlessWindows::CreateHostWindow(152, 113, 300, 200);
  HeadlessWindows::Fill(window, 0x010203);
  api->AppPreview();  // before AppPreviewInit: nothing
  EXPECT_EQ(HeadlessWindows::StretchCount(), 0u);

  api->AppPreviewInit(window);
  EXPECT_EQ(HeadlessWindows::BitmapCount(), 1u);
  for (uint32_t call = 0; call < 5; ++call) {
    api->AppPreview();
    const uint32_t k = call % 4;  // frames 0, 1, 2, 3, 0
    int wrong = 0;
    for (uint32_t y = 0; y < 113; ++y)
      for (uint32_t x = 0; x < 152; ++x) wrong += HeadlessWindows::Pixel(window, x, y) != SheetPixel(k, x, y);
    EXPECT_EQ(wrong, 0) << "call " << call;
  }
  // The four frames differ: the hand tosses the globe.
  EXPECT_NE(SheetPixel(0, 76, 20), SheetPixel(1, 76, 20));
}

TEST_F(ModulePreviewTest, ASecondInitLeavesOnePictureDrawingIntoTheSecondWindow) {
  const HWND first = HeadlessWindows::CreateHostWindow(30, 20);
  const HWND second = HeadlessWindows::CreateHostWindow(40, 30);
  HeadlessWindows::Fill(first, 0x010203);
  HeadlessWindows::Fill(second, 0x010203);
  api->AppPreviewInit(first);
  api->AppPreviewInit(second);
  EXPECT_EQ(HeadlessWindows::BitmapCount(), 1u);  // the first picture's bitmap was released
  api->AppPreview();
  EXPECT_EQ(HeadlessWindows::StretchCount(), 1u);
  EXPECT_EQ(HeadlessWindows::Pixel(first, 5, 5), 0x010203u);
  EXPECT_NE(HeadlessWindows::Pixel(second, 5, 5), 0x010203u);
  // Unloading the module releases the bitmap, once.
  os::FreeLibrary(library);
  library = nullptr;
  EXPECT_EQ(HeadlessWindows::BitmapCount(), 0u);
}

TEST_F(ModulePreviewTest, AWindowThatIsNotOneDrawsNothing) {
  api->AppPreviewInit(reinterpret_cast<HWND>(uintptr_t{0x4321}));
  api->AppPreview();
  api->AppPreview();
  EXPECT_EQ(HeadlessWindows::StretchCount(), 0u);
}

}  // namespace
