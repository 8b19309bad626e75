// Driver formats and pictures for the camera plug-in's tests: format bytes
// as a capture driver reports them, pictures of any capture layout filled
// from a seed, and a plain per-pixel reference of the conversion.
#pragma once

#include <cstdint>
#include <vector>

#include "pipeline/video_frame.h"

namespace captest {

// A driver's format: the 40-byte header, then `palette` (blue, green, red,
// unused per entry). `height` is stored as given (negative: top-down rows).
std::vector<uint8_t> DriverFormat(PixelFormatType format, int32_t width, int32_t height,
                                  const std::vector<uint8_t>& palette = {}, uint32_t colorsUsed = 0);
// A palette of `entries` colours from a seed.
std::vector<uint8_t> Palette(uint32_t entries, uint32_t seed);
// The bytes one picture of the layout takes (rows padded to 4 bytes when
// uncompressed; planar Y then two chroma planes of half the size, rounded up).
uint32_t PictureBytes(PixelFormatType format, int32_t width, int32_t height);
// A picture of the layout with bytes from a seed.
std::vector<uint8_t> Picture(PixelFormatType format, int32_t width, int32_t height, uint32_t seed);

// The frame the conversion must give: every output pixel worked out on its
// own from the source pixels it samples.
std::vector<uint8_t> Reference(PixelFormatType format, int32_t width, int32_t height, bool bottomUp,
                               const std::vector<uint8_t>& palette, const std::vector<uint8_t>& picture,
                               PixelFormatType out, int32_t outWidth, int32_t outHeight);

// A frame of its own buffer.
struct OwnedFrame {
  OwnedFrame(PixelFormatType format, int32_t width, int32_t height);
  std::vector<uint8_t> pixels;
  VideoFrame frame;
};

}  // namespace captest
