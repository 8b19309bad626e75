// libFuzzer target for the drawing code: a sprite sheet, a camera frame and
// a screen surface of sizes, places and frames the input chooses, each in
// a buffer of exactly its size, so that any access outside is caught.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "display/surface_drawing.h"
#include "sprites/sprite.h"

namespace {

struct Input {
  const uint8_t* data;
  size_t size;
  uint32_t U32() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = v << 8 | (size > 0 ? (--size, *data++) : 0);
    return v;
  }
  uint8_t U8() { return size > 0 ? (--size, *data++) : 0; }
};

// A bitmap resource of width x height, pixel (x, r) = x * 7 + r.
std::vector<uint8_t> Sheet(uint32_t width, uint32_t height) {
  const uint32_t stride = (width + 3) & ~3u;
  std::vector<uint8_t> b(40 + 1024 + static_cast<size_t>(stride) * height, 0);
  auto put = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  put(0, 40);
  put(4, width);
  put(8, height);
  b[12] = 1;
  b[14] = 8;
  for (uint32_t i = 0; i < 1024; ++i) b[40 + i] = static_cast<uint8_t>(i * 13);
  for (uint32_t r = 0; r < height; ++r)
    for (uint32_t x = 0; x < width; ++x) b[40 + 1024 + r * stride + x] = static_cast<uint8_t>(x * 7 + r);
  return b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in{data, size};
  const uint32_t sheetWidth = 1 + in.U8() % 64, sheetHeight = 1 + in.U8() % 64;
  const uint32_t columns = 1 + in.U8() % 8, rows = 1 + in.U8() % 8;
  const uint32_t screenWidth = in.U8() % 80, screenHeight = in.U8() % 80;
  const PixelFormatType forms[] = {PF_RGB555, PF_RGB565, PF_RGB24, PF_RGB32, PF_NONE, PF_YV12};
  const PixelFormatType screenForm = forms[in.U8() % 6];
  const PixelFormatType cameraForm = forms[in.U8() % 6];
  const int32_t pitchExtra = in.U8() % 9;
  const int32_t frameWidth = static_cast<int32_t>(in.U8() % 70) - 2,
                frameHeight = static_cast<int32_t>(in.U8() % 70) - 2;

  const std::vector<uint8_t> sheet = Sheet(sheetWidth, sheetHeight);
  CSprite sprite;
  if (!sprite.LoadFromBitmapBytes(sheet.data(), sheet.size(), columns, rows)) return 0;

  const uint32_t rowBytes = BytesForPixels(screenWidth, GetBitsPerPixel(screenForm));
  const int32_t pitch = static_cast<int32_t>(rowBytes) + pitchExtra - 4;  // sometimes shorter than a row
  const size_t surfaceBytes = pitch > 0 ? static_cast<size_t>(pitch) * screenHeight : 0;
  std::vector<uint8_t> screen(surfaceBytes + 1);  // +1: a valid address for an empty surface
  const ScreenSurface surface = MakeScreenSurface(os::SurfaceLock{screen.data(), pitch}, screenWidth, screenHeight,
                                                  screenForm);
  // A row never takes more than the pitch.
  if (surface.pixels != nullptr && surface.rowBytes > static_cast<uint32_t>(pitch)) __builtin_trap();

  std::vector<uint8_t> camera;
  std::vector<uint8_t> mask;
  VideoFrame frame{1, cameraForm, frameWidth, frameHeight, nullptr, nullptr};
  if (frameWidth > 0 && frameHeight > 0) {
    camera.resize(BytesForPixels(static_cast<uint32_t>(frameWidth * frameHeight), GetBitsPerPixel(cameraForm)) + 1);
    mask.resize(static_cast<size_t>(frameWidth * frameHeight));
    frame.pixels = camera.data();
    frame.intensity = mask.data();
  }

  while (in.size >= 9) {
    const int32_t x = static_cast<int32_t>(in.U32()), y = static_cast<int32_t>(in.U32());
    switch (in.U8() % 4) {
      case 0:
        sprite.SetPositionAndFrame(x, y, in.U8());
        DrawSpriteOnSurface(surface, sprite);
        break;
      case 1:
        EraseOnSurface(surface, x, y, in.U32(), in.U32());
        break;
      case 2:
        CopyCameraToSurface(surface, frame, x, y);
        break;
      default:
        FrameShowsMotion(frame);
        break;
    }
  }
  return 0;
}
