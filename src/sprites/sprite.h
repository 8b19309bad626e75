// A sprite: one 8-bit palettised bitmap resource cut into a grid of equal
// frames, with a screen position, a current frame, visibility, a colour key,
// an opacity mask (read by the hot-spot tracker), its pixels kept as their
// palette indices and the palette's colours in the screen's own form (read
// by the composition).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "os/types.h"
#include "pipeline/pixel_format.h"

class CSprite {
 public:
  CSprite() = default;
  // The cells and the mask go with the sprite. Sprites are members of their
  // owners and never deleted through a base pointer, so this is not virtual.
  ~CSprite() = default;
  CSprite(const CSprite&) = delete;
  CSprite& operator=(const CSprite&) = delete;

  // Slot 0. Address of the mask byte of the current frame's top-left pixel
  // (rows GetSheetWidth bytes apart; 1 = opaque). Null when not loaded.
  virtual const uint8_t* GetMask() { return loaded ? mask.get() + FrameOffset() : nullptr; }
  // Slot 1. The distance between rows of the mask and of the cells, in pixels.
  virtual uint32_t GetSheetWidth() { return sheetWidth; }
  // Slots 2, 3. Size of one frame.
  virtual uint32_t GetFrameWidth() { return frameWidth; }
  virtual uint32_t GetFrameHeight() { return frameHeight; }
  // Slots 4, 5. Screen position of the current frame's top-left pixel.
  virtual int32_t GetX() { return x; }
  virtual int32_t GetY() { return y; }
  // Slot 6. Loaded and wanted visible by the owner.
  virtual int IsVisible() { return loaded && visible; }
  // Slot 7. Per-picture update, called by the display before each
  // composition. Default: nothing; animated sprites step their frame here.
  virtual void Animate() {}

  // Loads bitmap `resource` of `module` cut into columns x rows frames (each
  // taken modulo 65536). Once only: a second Load returns false and changes
  // nothing. False, with nothing allocated, for a missing or malformed bitmap.
  bool Load(HINSTANCE module, uint32_t resource, uint32_t columns, uint32_t rows);
  // The same from the bytes of a bitmap resource (a .bmp file without its
  // 14-byte file header): 8 bits per pixel, bottom-up, no compression, at
  // most 16 million pixels. A grid of 0 columns or rows is refused.
  bool LoadFromBitmapBytes(const uint8_t* data, std::size_t size, uint32_t columns, uint32_t rows);
  // Stores the position and the low 16 bits of the frame index.
  void SetPositionAndFrame(int32_t newX, int32_t newY, uint32_t newFrame) {
    x = newX;
    y = newY;
    frame = newFrame & 0xFFFFu;
  }
  // Frees the sheet: the sprite is unloaded as before its Load (grid,
  // position, frame and visibility stay) and may be loaded again.
  void Unload();
  // The current frame's top-left cell: one palette index per pixel, the
  // cell of frame pixel (i, j) i + j x GetSheetWidth cells further on. Null
  // when not loaded.
  const uint8_t* GetFrameCells() const { return loaded ? cells.get() + FrameOffset() : nullptr; }
  // The colour of each of the 256 palette indices in the screen form
  // `form`: the 16-bit word of 5-5-5 (2) or 5-6-5 (3), or blue | green << 8
  // | red << 16 for 24-bit (6). The table is converted first when it holds
  // another form. Null when not loaded, and for any other form.
  const uint32_t* GetScreenColours(PixelFormatType form);
  // Sheet coordinates of the current frame's top-left pixel (the frame that
  // GetMask and the pixel operations address).
  void GetFrameOrigin(uint32_t* left, uint32_t* top) const {
    const uint32_t f = CheckedFrame();
    *left = columns == 0 ? 0 : (f % columns) * frameWidth;
    *top = columns == 0 ? 0 : (f / columns) * frameHeight;
  }
  // Frames in the grid (columns x rows).
  uint32_t GetFrameCount() const { return columns * rows; }

  // Written by the hot-spot tracker, read by the bouncing object.
  int32_t motionPercent = 0;  // share 0..100 of the opaque pixels in the video window that move
  int32_t motionColumn = 0;   // column of the median moving pixel within the frame
  int32_t motionRow = 0;      // row of the median moving pixel within the frame

  int32_t loaded = 0;   // a Load succeeded
  int32_t visible = 0;  // set by the owner; cleared by animated sprites

  uint32_t sheetWidth = 0, sheetHeight = 0;
  uint32_t frameWidth = 0, frameHeight = 0;  // sheet size / grid, truncated
  uint32_t columns = 0, rows = 0;            // 16-bit values
  uint32_t frame = 0;                        // 16-bit value; frames row by row from the top-left
  uint8_t transparentIndex = 0;              // colour key: the stored bitmap's first pixel
  int32_t x = 0, y = 0;

 protected:
  // The current frame, or 0 when it lies beyond the grid or, for a grid that
  // does not fit the sheet, beyond the sheet: a reader of one frame never
  // leaves the sheet.
  uint32_t CheckedFrame() const {
    const uint32_t count = columns * rows;
    if (count == 0 || frame >= count) return 0;
    const uint64_t right = static_cast<uint64_t>(frame % columns + 1) * frameWidth;
    const uint64_t bottom = static_cast<uint64_t>(frame / columns + 1) * frameHeight;
    return right <= sheetWidth && bottom <= sheetHeight ? frame : 0;
  }
  // Pixel offset of the current frame's top-left pixel in the sheet.
  uint32_t FrameOffset() const {
    const uint32_t f = CheckedFrame();
    return columns == 0 ? 0 : (f / columns) * frameHeight * sheetWidth + (f % columns) * frameWidth;
  }
  // The screen colours behind the cells (see `cells`).
  uint32_t* Colours() const;

  // sheetWidth * sheetHeight palette indices, top-down, then, at the next
  // multiple of 4 bytes, the 256 colours of the converted form.
  std::unique_ptr<uint8_t[]> cells;
  int32_t converted = 0;  // the colours hold convertedFormat
  PixelFormatType convertedFormat = PF_NONE;
  uint8_t palette[256][4] = {};     // blue, green, red, unused
  std::unique_ptr<uint8_t[]> mask;  // sheetWidth * sheetHeight bytes, top-down
};
