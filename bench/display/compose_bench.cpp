// One picture of the saver's scene: a 640 x 480 screen in 5-6-5, the
// 320 x 240 camera window at (160, 152), the object (the globe sheet, 4 x 16
// frames) over the camera window changing frame and place every picture,
// four still sheets in the corners, the frame-rate text. The baseline is
// memcpy of the camera window's 320 x 240 x 2 bytes, run in the same program.
// Beside it, the drawing of the object's frame alone.
//
//   build/<dir>/bin/display_bench --benchmark_repetitions=5
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "display/fullscreen.h"
#include "display/surface_drawing.h"
#include "os/display.h"
#include "os/environment.h"
#include "os/headless/fake_clock.h"
#include "os/headless/headless_display.h"
#include "os/headless/headless_windows.h"
#include "os/libraries.h"
#include "run/benchmark.h"
#include "sprites/sprite.h"

namespace {

using os::headless::FakeClock;
using os::headless::HeadlessDisplay;

constexpr int kCameraWidth = 320, kCameraHeight = 240;

struct Scene {
  explicit Scene(bool sleepMode) {
    os::SelectScreen("headless");
    HeadlessDisplay::Reset();
    os::headless::HeadlessWindows::Reset();
    FakeClock::Install();
    FakeClock::SetMilliseconds(1000);
    FakeClock::SetCalendarSeconds(1'000'000);
    os::PutEnvironment("HVDoNotShowInitLogo=TRUE");
    rate.SetKind(CBenchmark::kFiveSeconds);  // a result of 31 on the screen
    rate.CountFrame();
    for (int i = 0; i < 154; ++i) rate.CountFrame();
    FakeClock::AdvanceMilliseconds(5001);
    rate.CountFrame();

    display = CFullscreen::Create(os::ThisModule(), 640, 480, kCameraWidth, kCameraHeight, &rate, sleepMode, 5);
    display->OpenDisplay(nullptr, nullptr, nullptr, nullptr);
    display->SetVideoPosition(160, 152);
    const HINSTANCE self = os::ThisModule();
    glyphs.Load(self, 103, 10, 4);
    display->SetGlyphSprite(&glyphs);
    const struct {
      uint32_t id;
      int32_t x, y;
    } still[4] = {{129, 10, 60}, {133, 560, 60}, {135, 10, 400}, {142, 560, 400}};
    for (int i = 0; i < 4; ++i) {
      corners[i].Load(self, still[i].id, 4, 16);
      corners[i].SetPositionAndFrame(still[i].x, still[i].y, 0);
      corners[i].visible = 1;
      display->AddSpriteAtFront(&corners[i]);
    }
    object.Load(self, 116, 4, 16);
    object.visible = 1;
    display->AddSprite(&object);

    pixels.resize(static_cast<size_t>(kCameraWidth) * kCameraHeight * 2);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 7);
    mask.assign(static_cast<size_t>(kCameraWidth) * kCameraHeight,
                0);  // a still user: the sleep check reads the whole mask
    frame = VideoFrame{1, PF_RGB565, kCameraWidth, kCameraHeight, pixels.data(), mask.data()};
  }
  ~Scene() {
    display->Close();
    delete display;
    os::PutEnvironment("HVDoNotShowInitLogo=");
    FakeClock::Uninstall();
  }

  void Picture(uint32_t n) {
    object.SetPositionAndFrame(300 + static_cast<int32_t>(n % 8), 250 + static_cast<int32_t>(n % 5), n % 64);
    frame.refCount = 1;
    display->Receive(&frame);
  }

  CBenchmark rate;
  gsl::owner<CFullscreen*> display = nullptr;
  CSprite glyphs, object, corners[4];
  std::vector<uint8_t> pixels, mask;
  VideoFrame frame{};
};

void BM_ComposePicture(benchmark::State& state) {
  Scene scene(state.range(0) != 0);
  uint32_t n = 0;
  scene.Picture(n++);  // the first pictures draw everything; measure the steady state
  scene.Picture(n++);
  for (auto _ : state) {
    scene.Picture(n++);
    benchmark::ClobberMemory();
  }
  state.SetLabel(state.range(0) ? "sleep mode on" : "sleep mode off");
}
BENCHMARK(BM_ComposePicture)->Arg(1)->Arg(0);

// The drawing of one sprite frame alone (the object, 48 x 48, a new frame
// each time) on a 640 x 480 surface in memory.
void BM_DrawObjectFrame(benchmark::State& state) {
  const PixelFormatType form = static_cast<PixelFormatType>(state.range(0));
  const uint32_t bytes = form == PF_RGB24 ? 3 : 2;
  std::vector<uint8_t> screen(size_t{640} * 480 * bytes);
  const os::SurfaceLock lock{screen.data(), static_cast<int32_t>(640 * bytes)};
  const ScreenSurface surface = MakeScreenSurface(lock, 640, 480, form);
  CSprite object;
  object.Load(os::ThisModule(), 116, 4, 16);
  uint32_t n = 0;
  for (auto _ : state) {
    object.SetPositionAndFrame(300, 250, n++ % 64);
    DrawSpriteOnSurface(surface, object);
    benchmark::ClobberMemory();
  }
  state.SetLabel(form == PF_RGB24 ? "24-bit" : "5-6-5");
}
BENCHMARK(BM_DrawObjectFrame)->Arg(PF_RGB565)->Arg(PF_RGB24);

void BM_MemcpyCameraWindow(benchmark::State& state) {
  std::vector<uint8_t> source(static_cast<size_t>(kCameraWidth) * kCameraHeight * 2, 3), target(source.size());
  for (auto _ : state) {
    std::memcpy(target.data(), source.data(), source.size());
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(source.size()));
}
BENCHMARK(BM_MemcpyCameraWindow);

}  // namespace

BENCHMARK_MAIN();
