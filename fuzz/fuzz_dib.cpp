// libFuzzer target for the bitmap reader and the sprite loader: the input
// is the bytes of a bitmap resource after two bytes that choose the grid.
// Every frame of a loaded sheet is then read whole, in every screen form.
#include <cstddef>
#include <cstdint>

#include "sprites/dib.h"
#include "sprites/sprite.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint32_t columns = 1 + data[0] % 16, rows = 1 + data[1] % 16;
  data += 2;
  size -= 2;

  DibImage image;
  if (ReadDib8(data, size, &image) == kDibOk) {
    // Every stored byte the reader promised is there.
    volatile uint32_t sum = 0;
    for (uint32_t r = 0; r < image.height; ++r)
      for (uint32_t x = 0; x < image.width; ++x) sum = sum + image.bits[static_cast<size_t>(r) * image.stride + x];
  }
  uint8_t palette[256][4];
  ReadDibColourTable(data, size, palette);

  CSprite sprite;
  if (!sprite.LoadFromBitmapBytes(data, size, columns, rows)) return 0;
  volatile uint32_t sum = 0;
  for (uint32_t f = 0; f <= columns * rows; ++f) {  // one beyond the grid too
    sprite.SetPositionAndFrame(0, 0, f);
    const uint32_t* forms[3] = {sprite.GetScreenColours(PF_RGB555), sprite.GetScreenColours(PF_RGB565),
                                sprite.GetScreenColours(PF_RGB24)};
    const uint8_t* cells = sprite.GetFrameCells();
    const uint8_t* mask = sprite.GetMask();
    for (uint32_t j = 0; j < sprite.GetFrameHeight(); ++j) {
      for (uint32_t i = 0; i < sprite.GetFrameWidth(); ++i) {
        const size_t at = static_cast<size_t>(j) * sprite.GetSheetWidth() + i;
        sum = sum + mask[at];
        for (const uint32_t* colours : forms) sum = sum + colours[cells[at]];
      }
    }
  }
  return 0;
}
