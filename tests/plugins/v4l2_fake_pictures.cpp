/*
 * Draws a numbered test picture and encodes it the way a camera would deliver it. PictureRgb
 * paints RGB rows without padding, and ToYuyv and ToJpeg take that buffer with the same width and
 * height. ToJpeg hands its result to WithoutHuffmanTables when the tables are unwanted. No state
 * is shared, so calls need no order beyond that.
 */
#include "v4l2_fake_pictures.h"

#include <turbojpeg.h>

#include <cstddef>

namespace fakecam {

using std::size_t;

namespace {

uint8_t Clamp(int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

}  // namespace

std::vector<uint8_t> PictureRgb(uint32_t sequence, uint32_t width, uint32_t height) {
  static const uint8_t kBars[8][3] = {{250, 250, 250}, {240, 220, 30}, {40, 200, 230}, {50, 190, 60},
                                      {210, 60, 200},  {220, 50, 40},  {40, 60, 220},  {30, 30, 30}};
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
  // The code row is the bottom eighth: at height 240 it starts at row 210.
  const uint32_t codeTop = height - height / 8;
  const uint32_t lit = sequence % kPictureCycle;
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
      if (y >= codeTop) {
        // At width 320 a cell is 20 pixels wide, so x = 45 falls in cell 2, lit for sequence 2 and
        // 18.
        const bool on = x * kPictureCycle / width == lit;
        p[0] = p[1] = p[2] = on ? 245 : 20;
        continue;
      }
      const uint8_t* bar = kBars[x * 8 / width];
      // Full brightness at the top, three quarters at the code row.
      const int scale = 256 - static_cast<int>(64 * y / codeTop);
      for (int k = 0; k < 3; ++k) p[k] = static_cast<uint8_t>(bar[k] * scale / 256);
    }
  }
  return rgb;
}

std::vector<uint8_t> ToYuyv(const std::vector<uint8_t>& rgb, uint32_t width, uint32_t height, uint32_t stride) {
  std::vector<uint8_t> out(static_cast<size_t>(stride) * height, 0x5A);
  const auto luma = [](const uint8_t* p) { return Clamp(((66 * p[0] + 129 * p[1] + 25 * p[2] + 128) >> 8) + 16); };
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; x += 2) {
      const uint8_t* a = &rgb[(static_cast<size_t>(y) * width + x) * 3];
      // With an odd width the last pixel is paired with itself; the pair still takes four bytes,
      // which `stride` must leave room for.
      const uint8_t* b = x + 1 < width ? a + 3 : a;
      const int r = (a[0] + b[0] + 1) / 2, g = (a[1] + b[1] + 1) / 2, bl = (a[2] + b[2] + 1) / 2;
      uint8_t* o = &out[static_cast<size_t>(y) * stride + static_cast<size_t>(x) * 2];
      o[0] = luma(a);
      o[1] = Clamp(((-38 * r - 74 * g + 112 * bl + 128) >> 8) + 128);
      o[2] = luma(b);
      o[3] = Clamp(((112 * r - 94 * g - 18 * bl + 128) >> 8) + 128);
    }
  }
  return out;
}

std::vector<uint8_t> WithoutHuffmanTables(const std::vector<uint8_t>& jpeg) {
  std::vector<uint8_t> out;
  size_t i = 0;
  // Also lets through the empty vector that ToJpeg passes on when encoding failed.
  if (jpeg.size() < 2) return jpeg;
  out.insert(out.end(), jpeg.begin(), jpeg.begin() + 2);  // SOI
  i = 2;
  while (i + 4 <= jpeg.size() && jpeg[i] == 0xFF) {
    const uint8_t marker = jpeg[i + 1];
    // Big-endian, counting its own two bytes but not the marker's: a length of 31 moves i on by
    // 33.
    const size_t length = static_cast<size_t>(jpeg[i + 2]) << 8 | jpeg[i + 3];
    if (marker == 0xDA) break;  // the scan: the rest as it is
    if (marker != 0xC4)
      out.insert(out.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(i),
                 jpeg.begin() + static_cast<std::ptrdiff_t>(i + 2 + length));
    i += 2 + length;
  }
  out.insert(out.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(i), jpeg.end());
  return out;
}

std::vector<uint8_t> ToJpeg(const std::vector<uint8_t>& rgb, uint32_t width, uint32_t height, int subsampling,
                            bool huffman) {
  tjhandle encoder = tjInitCompress();
  unsigned char* data = nullptr;
  unsigned long size = 0;
  std::vector<uint8_t> jpeg;
  // Given null and 0, TurboJPEG allocates the output, so it is released with tjFree. Pitch 0 means
  // unpadded rows. On failure `jpeg` stays empty.
  if (encoder != nullptr && tjCompress2(encoder, rgb.data(), static_cast<int>(width), 0, static_cast<int>(height),
                                        TJPF_RGB, &data, &size, subsampling, 90, 0) == 0) {
    jpeg.assign(data, data + size);
  }
  tjFree(data);
  if (encoder != nullptr) tjDestroy(encoder);
  return huffman ? jpeg : WithoutHuffmanTables(jpeg);
}

}  // namespace fakecam
