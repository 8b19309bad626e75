// Loading a sprite sheet and converting its cells to the screen's forms.
#include "display/sprite.h"

#include <cstring>
#include <new>

#include "display/dib.h"
#include "os/resources.h"

bool CSprite::Load(HINSTANCE module, uint32_t resource, uint32_t newColumns, uint32_t newRows) {
  // A sprite loads once; a second call fails and leaves the first sheet in place.
  if (loaded) return false;
  // Set before the resource is looked up, so the grid is known even if the resource is missing.
  // Only the low 16 bits count.
  columns = newColumns & 0xFFFFu;
  rows = newRows & 0xFFFFu;
  os::ResourceBytes bytes;
  if (!os::FindModuleResource(module, os::ResourceType::Bitmap, resource, &bytes)) return false;
  return LoadFromBitmapBytes(bytes.data, bytes.size, newColumns, newRows);
}

bool CSprite::LoadFromBitmapBytes(const uint8_t* data, std::size_t size, uint32_t newColumns, uint32_t newRows) {
  if (loaded) return false;
  // The grid is kept even when the picture cannot be read: a show that runs
  // over an unloaded sprite's frames still knows how many there are.
  columns = newColumns & 0xFFFFu;
  rows = newRows & 0xFFFFu;
  if (columns == 0 || rows == 0) return false;  // no frame could be cut

  DibImage image;
  if (ReadDib8(data, size, &image) != kDibOk) return false;

  const std::size_t pixels = static_cast<std::size_t>(image.width) * image.height;
  // Four bytes per cell: byte 0 holds the palette index, bytes 1 to 3 are room for the converted
  // colour that FrameCell fills in.
  uint8_t* newCells = new (std::nothrow) uint8_t[pixels * 4];
  uint8_t* newMask = newCells != nullptr ? new (std::nothrow) uint8_t[pixels] : nullptr;
  // Covers the failure of either allocation; no buffer has been stored in the sprite yet, so it
  // stays unloaded.
  if (newMask == nullptr) {
    delete[] newCells;
    return false;
  }

  sheetWidth = image.width;
  sheetHeight = image.height;
  // Whole division: a sheet 100 wide in 3 columns gives frames of 33, and the last pixel column
  // belongs to no frame.
  frameWidth = sheetWidth / columns;
  frameHeight = sheetHeight / rows;
  // The colour key: the first stored pixel, the sheet's bottom-left one.
  transparentIndex = image.bits[0];

  for (uint32_t stored = 0; stored < sheetHeight; ++stored) {
    const uint8_t* source = image.bits + static_cast<std::size_t>(stored) * image.stride;
    // Turns the bottom-up stored rows top-down: in a sheet 4 high, stored row 0 becomes row 3.
    const std::size_t row = sheetHeight - 1 - stored;
    uint8_t* cell = newCells + row * sheetWidth * 4;
    uint8_t* maskRow = newMask + row * sheetWidth;
    for (uint32_t i = 0; i < sheetWidth; ++i) {
      const uint8_t index = source[i];
      cell[i * 4 + 0] = index;
      cell[i * 4 + 1] = 0;
      cell[i * 4 + 2] = 0;
      cell[i * 4 + 3] = 0;
      maskRow[i] = index != transparentIndex ? 1 : 0;
    }
  }
  cells = newCells;
  mask = newMask;
  converted = 0;
  convertedFormat = PF_NONE;
  std::memcpy(palette, image.palette, sizeof palette);
  loaded = 1;
  return true;
}

const uint8_t* CSprite::FrameCell(PixelFormatType form) {
  if (!loaded) return nullptr;
  // The whole sheet is converted at once and kept until another form is asked for. Conversion
  // happens in place, so a pointer returned earlier then shows the new form's bytes.
  if (!converted || convertedFormat != form) {
    const std::size_t count = static_cast<std::size_t>(sheetWidth) * sheetHeight;
    uint8_t* cell = cells;
    for (std::size_t i = 0; i < count; ++i, cell += 4) {
      // Byte 0 is never overwritten, which is what allows converting again from the palette.
      const uint8_t* colour = palette[cell[0]];
      const uint32_t b = colour[0], g = colour[1], r = colour[2];
      if (form == PF_RGB24) {
        cell[1] = static_cast<uint8_t>(b);
        cell[2] = static_cast<uint8_t>(g);
        cell[3] = static_cast<uint8_t>(r);
      } else {
        // Any form other than RGB24 and RGB555 is packed as 5-6-5. Red 255, green 128, blue 0
        // gives 0xFC00 there and 0x7E00 in 5-5-5, stored low byte first.
        const uint32_t value = form == PF_RGB555 ? (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3)
                                                 : (r >> 3) << 11 | (g >> 2) << 5 | (b >> 3);
        cell[2] = static_cast<uint8_t>(value);
        cell[3] = static_cast<uint8_t>(value >> 8);
      }
    }
    converted = 1;
    convertedFormat = form;
  }
  return cells + static_cast<std::size_t>(FrameOffset()) * 4;
}

const uint8_t* CSprite::GetFramePixels555() { return FrameCell(PF_RGB555); }
const uint8_t* CSprite::GetFramePixels565() { return FrameCell(PF_RGB565); }
const uint8_t* CSprite::GetFramePixelsRGB24() { return FrameCell(PF_RGB24); }
