// Generator-side review pictures of the sheets.
#include "preview.h"

namespace art {

// Enlarges each bitmap pixel to a zoom x zoom block on a canvas prefilled with the grid colour, so
// the lines are simply the pixels no block covers.
bool WriteSheetPreview(const std::string& path, const IndexedBitmap& bitmap, int columns, int rows, int zoom,
                       bool keyIsShown) {
  const int fw = bitmap.width / columns, fh = bitmap.height / rows;
  RgbImage image(bitmap.width * zoom + columns + 1, bitmap.height * zoom + rows + 1, {255, 0, 160});
  for (int y = 0; y < bitmap.height; ++y)
    for (int x = 0; x < bitmap.width; ++x) {
      const uint8_t index = bitmap.pixels[size_t(y) * bitmap.width + x];
      for (int j = 0; j < zoom; ++j)
        for (int i = 0; i < zoom; ++i) {
          // Each frame passed shifts the output by one more pixel. With fw = 32 and zoom = 2, x =
          // 31 ends at column 64 and x = 32 starts at 66, leaving 65 as the line.
          const int ox = x * zoom + i + x / fw + 1, oy = y * zoom + j + y / fh + 1;
          Rgb c = bitmap.palette[index];
          if (index == 0 && !keyIsShown) {
            const bool dark = (((x * zoom + i) / 4) + ((y * zoom + j) / 4)) % 2 == 0;
            c = dark ? Rgb{40, 40, 48} : Rgb{60, 60, 70};
          }
          image.Put(ox, oy, c);
        }
    }
  return WritePng(path, image);
}

}  // namespace art
