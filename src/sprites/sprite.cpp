// Loading a sprite sheet and converting its palette to the screen's forms.
#include "sprites/sprite.h"

#include <cstring>
#include <new>

#include "os/resources.h"
#include "sprites/dib.h"

namespace {

// Where the colour table starts behind `pixels` index bytes.
std::size_t ColourTableOffset(std::size_t pixels) { return (pixels + 3) & ~std::size_t{3}; }

}  // namespace

bool CSprite::Load(HINSTANCE module, uint32_t resource, uint32_t newColumns, uint32_t newRows) {
  if (loaded) return false;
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
  std::unique_ptr<uint8_t[]> newCells(new (std::nothrow) uint8_t[ColourTableOffset(pixels) + 256 * sizeof(uint32_t)]);
  std::unique_ptr<uint8_t[]> newMask(newCells != nullptr ? new (std::nothrow) uint8_t[pixels] : nullptr);
  if (newMask == nullptr) return false;

  sheetWidth = image.width;
  sheetHeight = image.height;
  frameWidth = sheetWidth / columns;
  frameHeight = sheetHeight / rows;
  // The colour key: the first stored pixel, the sheet's bottom-left one.
  transparentIndex = image.bits[0];

  for (uint32_t stored = 0; stored < sheetHeight; ++stored) {
    const uint8_t* source = image.bits + static_cast<std::size_t>(stored) * image.stride;
    const std::size_t row = sheetHeight - 1 - stored;
    std::memcpy(newCells.get() + row * sheetWidth, source, sheetWidth);
    uint8_t* maskRow = newMask.get() + row * sheetWidth;
    for (uint32_t i = 0; i < sheetWidth; ++i) maskRow[i] = source[i] != transparentIndex ? 1 : 0;
  }
  cells = std::move(newCells);
  mask = std::move(newMask);
  converted = 0;
  convertedFormat = PF_NONE;
  std::memcpy(palette, image.palette, sizeof palette);
  loaded = 1;
  return true;
}

void CSprite::Unload() {
  cells.reset();
  mask.reset();
  loaded = 0;
  converted = 0;
  convertedFormat = PF_NONE;
  sheetWidth = sheetHeight = frameWidth = frameHeight = 0;
}

uint32_t* CSprite::Colours() const {
  return reinterpret_cast<uint32_t*>(cells.get() +
                                     ColourTableOffset(static_cast<std::size_t>(sheetWidth) * sheetHeight));
}

const uint32_t* CSprite::GetScreenColours(PixelFormatType form) {
  if (!loaded || (form != PF_RGB555 && form != PF_RGB565 && form != PF_RGB24)) return nullptr;
  uint32_t* colours = Colours();
  if (!converted || convertedFormat != form) {
    for (int i = 0; i < 256; ++i) {
      const uint32_t b = palette[i][0], g = palette[i][1], r = palette[i][2];
      switch (form) {
        case PF_RGB555:
          colours[i] = (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3);
          break;
        case PF_RGB565:
          colours[i] = (r >> 3) << 11 | (g >> 2) << 5 | (b >> 3);
          break;
        default:
          colours[i] = b | g << 8 | r << 16;
          break;
      }
    }
    converted = 1;
    convertedFormat = form;
  }
  return colours;
}
