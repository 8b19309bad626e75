// The camera plug-in's reading of driver formats and its conversion of every
// capture layout into the three screen forms, against a plain reference.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

#include "cap_test_support.h"
#include "vfw/capture_convert.h"
#include "vfw/capture_layout.h"

namespace {

using captest::DriverFormat;
using captest::OwnedFrame;
using captest::Palette;
using captest::Picture;
using captest::Reference;

// The flag picks between the two 16-bit layouts, because the same driver format can stand for
// either. A format that can't be read fails the test but still returns a layout.
CaptureLayout Layout(const std::vector<uint8_t>& format, bool is565 = false) {
  CaptureLayout layout;
  EXPECT_TRUE(ReadCaptureLayout(format.data(), static_cast<uint32_t>(format.size()), is565, &layout));
  return layout;
}

// Runs one picture through the required order, Prepare and then Convert. The frame is built with
// the same form and size given to Prepare, since Convert refuses any other.
std::vector<uint8_t> Convert(const CaptureLayout& layout, const std::vector<uint8_t>& picture, PixelFormatType out,
                             int32_t width, int32_t height) {
  CaptureConverter converter;
  EXPECT_TRUE(converter.Prepare(layout, out, width, height));
  OwnedFrame f(out, width, height);
  EXPECT_TRUE(converter.Convert(picture.data(), static_cast<uint32_t>(picture.size()), &f.frame));
  return f.pixels;
}

TEST(CaptureLayout, WhatTheDriversFormatSays) {
  // rowBytes shows the padding rule. Packed rows are rounded up to four bytes: 5 pixels of 4 bits
  // need 3 bytes and take 4, 3 pixels of 16 bits need 6 and take 8, 5 pixels of 24 bits need 15
  // and take 16. Planar rows are not padded, so width 7 stays 7.
  const struct {
    PixelFormatType format;
    int32_t width, height;
    bool is565;
    PixelFormatType expect;
    bool bottomUp;
    uint32_t rowBytes;
  } cases[] = {
      {PF_RGB8, 320, 240, false, PF_RGB8, true, 320},  {PF_RGB6, 7, 3, false, PF_RGB6, true, 8},
      {PF_RGB4, 5, 2, false, PF_RGB4, true, 4},        {PF_RGB555, 3, 2, false, PF_RGB555, true, 8},
      {PF_RGB555, 3, 2, true, PF_RGB565, true, 8},     {PF_RGB24, 5, -4, false, PF_RGB24, false, 16},
      {PF_YV12, 176, 144, false, PF_YV12, false, 176}, {PF_I420, 7, -5, false, PF_I420, false, 7},
      {PF_IYUV, 88, 72, false, PF_IYUV, false, 88},
  };
  for (const auto& c : cases) {
    const std::vector<uint8_t> bytes = DriverFormat(c.format, c.width, c.height);
    CaptureLayout layout;
    ASSERT_TRUE(ReadCaptureLayout(bytes.data(), static_cast<uint32_t>(bytes.size()), c.is565, &layout)) << c.format;
    EXPECT_EQ(layout.format, c.expect);
    EXPECT_EQ(layout.width, c.width);
    // A negative height only marks the row order; the layout keeps the plain row count. Planar
    // formats read as top-down whatever the sign.
    EXPECT_EQ(layout.height, c.height < 0 ? -c.height : c.height);
    EXPECT_EQ(layout.bottomUp, c.bottomUp) << c.format;
    EXPECT_EQ(layout.rowBytes, c.rowBytes) << c.format;
  }
}

TEST(CaptureLayout, FormatsThatCannotBeRead) {
  // Overwrites four bytes, lowest first, in a copy of a good 24-bit header, so each case differs
  // from a readable format in one place. At offset 14 the four bytes cover the bit count and the
  // lower half of the compression field, which becomes zero.
  const auto with = [](uint32_t at, uint32_t value, std::vector<uint8_t> b = DriverFormat(PF_RGB24, 320, 240)) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(value >> (8 * i));
    return b;
  };
  // The most negative height needs a case of its own because it has no positive counterpart in 32
  // bits, so its sign can't simply be dropped. -4097 shows that the size limit applies to top-down
  // pictures as well.
  const std::vector<std::vector<uint8_t>> refused = {
      with(0, 41),           // the header claims more than there is
      with(0, 39),           // a header too short
      with(4, 0),            // no width
      with(4, 4097),         // too wide
      with(8, 0),            // no rows
      with(8, 0x80000000u),  // the most negative height
      with(8, static_cast<uint32_t>(-4097)),
      with(16, 3),                       // bit fields
      with(16, 0x47504A4D),              // a compressed format
      DriverFormat(PF_RGB32, 320, 240),  // 32 bits
      with(14, 15),                      // 15 bits
  };
  for (size_t i = 0; i < refused.size(); ++i) {
    CaptureLayout layout;
    EXPECT_FALSE(ReadCaptureLayout(refused[i].data(), static_cast<uint32_t>(refused[i].size()), false, &layout)) << i;
  }
  const std::vector<uint8_t> header = DriverFormat(PF_RGB24, 320, 240);
  CaptureLayout layout;
  // The bytes are good here and only the stated length is one short of the 40-byte header; the
  // next call has a good length but no bytes.
  EXPECT_FALSE(ReadCaptureLayout(header.data(), 39, false, &layout));
  EXPECT_FALSE(ReadCaptureLayout(nullptr, 40, false, &layout));
}

// The colour table: as many entries as the driver gave, however many it
// claims; indices past them are black.
TEST(CaptureLayout, ThePalette) {
  const std::vector<uint8_t> palette = Palette(3, 7);
  // The header claims 200 colours while only three entries of four bytes follow it, so the reader
  // has to stop at the end of the data.
  const std::vector<uint8_t> claimsMore = DriverFormat(PF_RGB8, 4, 1, palette, 200);
  const CaptureLayout layout = Layout(claimsMore);
  EXPECT_EQ(std::memcmp(layout.palette, palette.data(), 12), 0);
  // The three colour bytes are joined with OR, so the result is 0 only when all of them are. The
  // fourth byte is not checked.
  for (int i = 3; i < 256; ++i) EXPECT_EQ(layout.palette[i][0] | layout.palette[i][1] | layout.palette[i][2], 0) << i;
  // Four bits: 16 entries at most even when the driver appends more.
  const CaptureLayout four = Layout(DriverFormat(PF_RGB4, 4, 1, Palette(20, 3)));
  // Entry 15 is the last that four bits can reach, so it is kept and entry 16 is dropped, although
  // the driver supplied 20.
  EXPECT_EQ(four.palette[16][0] | four.palette[16][1] | four.palette[16][2], 0);
  EXPECT_NE(four.palette[15][0] | four.palette[15][1] | four.palette[15][2], 0);
}

TEST(CaptureLayout, TheRequestKeepsWhatItDoesNotSet) {
  // The buffer starts as an 8-bit format with a full palette, so the request has old values to
  // replace and other bytes it must leave alone.
  std::vector<uint8_t> bytes = DriverFormat(PF_RGB8, 160, 120, Palette(256, 1), 256);
  const std::vector<uint8_t> before = bytes;
  ASSERT_TRUE(WriteCaptureRequest(bytes.data(), static_cast<uint32_t>(bytes.size()), PF_I420, 176, 144));
  BitmapHeader h;
  ASSERT_TRUE(ReadBitmapHeader(bytes.data(), static_cast<uint32_t>(bytes.size()), &h));
  EXPECT_EQ(h.size, 40u);
  EXPECT_EQ(h.width, 176);
  EXPECT_EQ(h.height, 144);
  EXPECT_EQ(h.planes, 1);
  EXPECT_EQ(h.bitCount, 12);
  EXPECT_EQ(h.compression, kFourCC_I420);
  // 176 x 144 is 25344 pixels; at 12 bits each that makes 38016 bytes.
  EXPECT_EQ(h.imageSize, 176u * 144 * 12 / 8);
  EXPECT_EQ(h.colorsUsed, 0u);
  EXPECT_EQ(std::memcmp(bytes.data() + 24, before.data() + 24, 8), 0) << "resolution fields";
  // Comparing bytes 24 to 31 and then everything from 36 on leaves out only the four between them,
  // the colour count, which the request sets to 0.
  EXPECT_EQ(std::memcmp(bytes.data() + 36, before.data() + 36, before.size() - 36), 0) << "the rest and the palette";
  // Each refused call has one thing wrong: a buffer a byte too short, a format that can't be
  // requested, or a width of zero.
  EXPECT_FALSE(WriteCaptureRequest(bytes.data(), 39, PF_RGB24, 320, 240));
  EXPECT_FALSE(WriteCaptureRequest(bytes.data(), 40, PF_NONE, 320, 240));
  EXPECT_FALSE(WriteCaptureRequest(bytes.data(), 40, static_cast<PixelFormatType>(13), 320, 240));
  EXPECT_FALSE(WriteCaptureRequest(bytes.data(), 40, PF_RGB24, 0, 240));
}

// Every capture layout into every screen form, at odd sizes, scaled up and
// down and kept, both row orders, against the reference.
TEST(CaptureConvert, EveryLayoutIntoEveryForm) {
  const PixelFormatType layouts[] = {PF_RGB8, PF_RGB555, PF_RGB565, PF_RGB24, PF_YV12,
                                     PF_I420, PF_IYUV,   PF_RGB4,   PF_RGB6};
  // The first size is kept, and the others scale up or down by uneven factors. Odd widths and
  // heights matter for the planar layouts, whose chroma planes have to cover the last column and
  // row, and 1 x 1 is the smallest picture possible.
  const struct {
    int32_t width, height, outWidth, outHeight;
  } sizes[] = {{7, 5, 7, 5}, {5, 3, 13, 9}, {17, 11, 6, 4}, {160, 120, 320, 240}, {352, 288, 320, 240}, {1, 1, 3, 2}};
  // The seed goes up with every picture, so the cases use different data, yet each run repeats the
  // same sequence and a failure can be reproduced.
  uint32_t seed = 1;
  for (PixelFormatType in : layouts) {
    for (const auto& s : sizes) {
      for (bool bottomUp : {true, false}) {
        const bool planar = in == PF_YV12 || in == PF_I420 || in == PF_IYUV;
        if (planar && !bottomUp) continue;  // planar rows are always top-down
        // Only the indexed layouts have a palette, with one entry for each index they can hold;
        // the others get an empty one.
        const uint32_t entries = in == PF_RGB4 ? 16 : in == PF_RGB6 ? 64 : in == PF_RGB8 ? 256 : 0;
        const std::vector<uint8_t> palette = Palette(entries, seed);
        // The sign of the height is how the driver format states the row order, so top-down packed
        // pictures pass a negative one.
        const std::vector<uint8_t> format = DriverFormat(in, s.width, planar || bottomUp ? s.height : -s.height,
                                                         palette);
        const CaptureLayout layout = Layout(format, in == PF_RGB565);
        const std::vector<uint8_t> picture = Picture(in, s.width, s.height, ++seed);
        for (PixelFormatType out : {PF_RGB555, PF_RGB565, PF_RGB24}) {
          // Six packed layouts in two row orders and three planar ones in a single order, over six
          // sizes and three forms, make 270 comparisons.
          const std::vector<uint8_t> got = Convert(layout, picture, out, s.outWidth, s.outHeight);
          const std::vector<uint8_t> want = Reference(in, s.width, s.height, !planar && bottomUp, palette, picture, out,
                                                      s.outWidth, s.outHeight);
          // ASSERT stops at the first difference, so one broken layout does not print hundreds of
          // pixel dumps.
          ASSERT_EQ(got, want) << "layout " << in << " " << s.width << "x" << s.height << " -> " << s.outWidth << "x"
                               << s.outHeight << " form " << out << (bottomUp ? " bottom-up" : " top-down");
        }
      }
    }
  }
}

// Small pictures worked out by hand.
TEST(CaptureConvert, BottomUpRowsArePadded) {
  // 3 x 2, 24 bits: each row 9 bytes and 3 of padding; the bottom row first.
  const std::vector<uint8_t> picture = {
      1,  2,  3,  4,  5,  6,  7,  8,  9,  0xEE, 0xEE, 0xEE,  // bottom row
      10, 11, 12, 13, 14, 15, 16, 17, 18, 0xEE, 0xEE, 0xEE,  // top row
  };
  // The output begins with the top row, which is stored second, and has no padding, so no 0xEE may
  // show up in it.
  const std::vector<uint8_t> got = Convert(Layout(DriverFormat(PF_RGB24, 3, 2)), picture, PF_RGB24, 3, 2);
  EXPECT_EQ(got, (std::vector<uint8_t>{10, 11, 12, 13, 14, 15, 16, 17, 18, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  // With a negative height the same bytes are read from the top, so the rows keep their stored
  // order.
  const std::vector<uint8_t> topDown = Convert(Layout(DriverFormat(PF_RGB24, 3, -2)), picture, PF_RGB24, 3, 2);
  EXPECT_EQ(topDown, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18}));
}

TEST(CaptureConvert, PalettesAndHalfBytes) {
  // Entries: 0 black, 1 blue, 2 green, 3 red (blue, green, red, unused).
  const std::vector<uint8_t> palette = {0, 0, 0, 0, 255, 0, 0, 0, 0, 255, 0, 0, 0, 0, 255, 0};
  // Four bits, 3 x 1: the left pixel in the high half of each byte.
  const std::vector<uint8_t> nibbles = {0x12, 0x30, 0, 0};
  // 0x12 and 0x30 hold the indices 1, 2 and 3, giving blue, green and red as blue-green-red bytes.
  // The low half of 0x30 lies past the width and is ignored.
  EXPECT_EQ(Convert(Layout(DriverFormat(PF_RGB4, 3, 1, palette, 4)), nibbles, PF_RGB24, 3, 1),
            (std::vector<uint8_t>{255, 0, 0, 0, 255, 0, 0, 0, 255}));
  // Eight bits with four entries: index 9 has none and is black.
  const std::vector<uint8_t> indices = {3, 9, 1, 0};
  // Indices 3, 9 and 1 give red, black and blue; the fourth byte only pads the row.
  EXPECT_EQ(Convert(Layout(DriverFormat(PF_RGB8, 3, 1, palette, 4)), indices, PF_RGB24, 3, 1),
            (std::vector<uint8_t>{0, 0, 255, 0, 0, 0, 255, 0, 0}));
}

TEST(CaptureConvert, SixteenBitWords) {
  // 5-5-5 white and red, 5-6-5 red and green, through each form.
  const std::vector<uint8_t> words555 = {0xFF, 0x7F, 0x00, 0x7C};
  const CaptureLayout l555 = Layout(DriverFormat(PF_RGB555, 2, 1));
  // Five bits all set must widen to 255, not to the 248 that a plain shift would give.
  EXPECT_EQ(Convert(l555, words555, PF_RGB24, 2, 1), (std::vector<uint8_t>{255, 255, 255, 0, 0, 255}));
  EXPECT_EQ(Convert(l555, words555, PF_RGB555, 2, 1), (std::vector<uint8_t>{0xFF, 0x7F, 0x00, 0x7C}));
  // Green grows from five bits to six, and full green has to stay full: 0x7FFF becomes 0xFFFF, and
  // red moves from 0x7C00 to 0xF800.
  EXPECT_EQ(Convert(l555, words555, PF_RGB565, 2, 1), (std::vector<uint8_t>{0xFF, 0xFF, 0x00, 0xF8}));
  const std::vector<uint8_t> words565 = {0x00, 0xF8, 0xE0, 0x07};
  const CaptureLayout l565 = Layout(DriverFormat(PF_RGB555, 2, 1), true);
  EXPECT_EQ(Convert(l565, words565, PF_RGB565, 2, 1), words565);
  // Going the other way green loses its lowest bit, so 0x07E0 becomes 0x03E0.
  EXPECT_EQ(Convert(l565, words565, PF_RGB555, 2, 1), (std::vector<uint8_t>{0x00, 0x7C, 0xE0, 0x03}));
}

TEST(CaptureConvert, PlanarColoursAndPlaneOrder) {
  // 2 x 2: Y, then one byte of each chroma plane.
  const std::vector<uint8_t> black = {16, 16, 16, 16, 128, 128};
  const std::vector<uint8_t> white = {235, 235, 235, 235, 128, 128};
  const std::vector<uint8_t> red = {81, 81, 81, 81, 90, 240};  // I420: U then V
  const CaptureLayout i420 = Layout(DriverFormat(PF_I420, 2, 2));
  const CaptureLayout yv12 = Layout(DriverFormat(PF_YV12, 2, 2));
  // Luma runs from 16 for black to 235 for white, and 128 in both chroma planes means no colour,
  // so the two ends have to reach exactly 0 and 255.
  EXPECT_EQ(Convert(i420, black, PF_RGB24, 1, 1), (std::vector<uint8_t>{0, 0, 0}));
  EXPECT_EQ(Convert(i420, white, PF_RGB24, 1, 1), (std::vector<uint8_t>{255, 255, 255}));
  // U at 90 is below the neutral 128 and lowers blue, while V at 240 is far above it and raises
  // red. Results outside 0 to 255 have to be clamped.
  EXPECT_EQ(Convert(i420, red, PF_RGB24, 1, 1), (std::vector<uint8_t>{0, 0, 255}));
  EXPECT_EQ(Convert(Layout(DriverFormat(PF_IYUV, 2, 2)), red, PF_RGB24, 1, 1), (std::vector<uint8_t>{0, 0, 255}));
  // The same bytes as "YV12" read V first: 90 is V, 240 is U, a strong blue.
  const std::vector<uint8_t> asYv12 = Convert(yv12, red, PF_RGB24, 1, 1);
  // Pixels are stored blue, green, red, so index 0 is blue and index 2 is red.
  EXPECT_GT(asYv12[0], 200);
  EXPECT_LT(asYv12[2], 50);
}

TEST(CaptureConvert, ShortPicturesAndWrongFrames) {
  const CaptureLayout layout = Layout(DriverFormat(PF_RGB24, 4, 4));
  CaptureConverter converter;
  ASSERT_TRUE(converter.Prepare(layout, PF_RGB565, 8, 8));
  // Four pixels of three bytes make 12, already a multiple of four, and four rows of that make 48.
  EXPECT_EQ(converter.PictureBytes(), 48u);
  const std::vector<uint8_t> picture = Picture(PF_RGB24, 4, 4, 9);
  OwnedFrame f(PF_RGB565, 8, 8);
  // This copy is taken before the refused call to show that a picture one byte short is turned
  // down before any pixel is written.
  const std::vector<uint8_t> untouched = f.pixels;
  EXPECT_FALSE(converter.Convert(picture.data(), 47, &f.frame));
  EXPECT_EQ(f.pixels, untouched);
  // The frame has to match what Prepare was given: this one has the right size but the other
  // 16-bit form, and the next has the right form but one row too few.
  OwnedFrame other(PF_RGB555, 8, 8);
  EXPECT_FALSE(converter.Convert(picture.data(), 48, &other.frame));
  OwnedFrame small(PF_RGB565, 8, 7);
  EXPECT_FALSE(converter.Convert(picture.data(), 48, &small.frame));
  // The refusals above leave the converter prepared, so a good picture and frame still work.
  EXPECT_TRUE(converter.Convert(picture.data(), 48, &f.frame));

  CaptureConverter refused;
  // 8-bit colour is a layout that can be read but not a screen form to write. The other two calls
  // fail on the output size, zero or past the limit, and after all three Convert has to refuse
  // even a good picture.
  EXPECT_FALSE(refused.Prepare(layout, PF_RGB8, 8, 8));
  EXPECT_FALSE(refused.Prepare(layout, PF_RGB24, 0, 8));
  EXPECT_FALSE(refused.Prepare(layout, PF_RGB24, 8, 4097));
  EXPECT_FALSE(refused.IsPrepared());
  EXPECT_FALSE(refused.Convert(picture.data(), 48, &f.frame));
}

}  // namespace
