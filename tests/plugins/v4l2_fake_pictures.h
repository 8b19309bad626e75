// The pictures of the tests' fake V4L2 camera, shared by the camera (in
// process and preloaded) and the tests that check what reached the frames:
// eight colour bars over a brightness ramp, and along the bottom a row of
// sixteen cells of which cell (sequence mod 16) is lit, so that every
// picture of a cycle of sixteen differs and tells its number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fakecam {

constexpr uint32_t kPictureCycle = 16;

// Red, green, blue bytes of picture `sequence` (its number mod 16) at width x height.
std::vector<uint8_t> PictureRgb(uint32_t sequence, uint32_t width, uint32_t height);

// The RGB picture as YUYV (BT.601 limited range, chroma of each pair
// averaged), rows `stride` bytes apart (padding bytes are 0x5A).
std::vector<uint8_t> ToYuyv(const std::vector<uint8_t>& rgb, uint32_t width, uint32_t height, uint32_t stride);

// The RGB picture as a JPEG (TurboJPEG; `subsampling` a TJSAMP value,
// quality 90); without its Huffman tables (DHT segments) when `huffman` is
// false, as many cameras send their MJPEG frames.
std::vector<uint8_t> ToJpeg(const std::vector<uint8_t>& rgb, uint32_t width, uint32_t height, int subsampling,
                            bool huffman);

// The JPEG with every DHT segment taken out.
std::vector<uint8_t> WithoutHuffmanTables(const std::vector<uint8_t>& jpeg);

}  // namespace fakecam
