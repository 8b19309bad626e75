// The DIB reader and the sprite loader on malformed and unusual bitmaps.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "sprites/dib.h"
#include "sprites/sprite.h"

namespace {

// Bitmap fields are stored low byte first whatever the machine. The vector must already reach past
// the field, as nothing is appended here.
void Put32(std::vector<uint8_t>& b, std::size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
void Put16(std::vector<uint8_t>& b, std::size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}

// The defaults describe a valid bitmap of 40 + 256 * 4 + 2 * 4 = 1072 bytes, and a test changes
// only what it is about. tableEntries is separate from coloursUsed so that the table can be
// shorter than the header promises.
struct DibSpec {
  uint32_t headerSize = 40;
  int32_t width = 4;
  int32_t height = 2;
  uint16_t bitCount = 8;
  uint32_t compression = 0;
  uint32_t coloursUsed = 0;
  uint32_t tableEntries = 256;  // entries actually written
  bool pixels = true;           // write the pixel rows
};

// Bytes of a bitmap resource; pixel (x, stored row r) = 10 * r + x + 1,
// colour table entry i = (i, 255 - i, i / 2).
std::vector<uint8_t> MakeDib(const DibSpec& s) {
  std::vector<uint8_t> b(s.headerSize, 0);
  Put32(b, 0, s.headerSize);
  // The 12-byte header has 16-bit sizes and table entries of 3 bytes, with no reserved byte.
  if (s.headerSize == 12) {
    Put16(b, 4, static_cast<uint16_t>(s.width));
    Put16(b, 6, static_cast<uint16_t>(s.height));
    Put16(b, 8, 1);
    Put16(b, 10, s.bitCount);
    for (uint32_t i = 0; i < s.tableEntries; ++i) {
      b.push_back(static_cast<uint8_t>(i));
      b.push_back(static_cast<uint8_t>(255 - i));
      b.push_back(static_cast<uint8_t>(i / 2));
    }
  } else if (s.headerSize >= 40) {
    Put32(b, 4, static_cast<uint32_t>(s.width));
    Put32(b, 8, static_cast<uint32_t>(s.height));
    Put16(b, 12, 1);
    Put16(b, 14, s.bitCount);
    Put32(b, 16, s.compression);
    Put32(b, 32, s.coloursUsed);
    for (uint32_t i = 0; i < s.tableEntries; ++i) {
      b.push_back(static_cast<uint8_t>(i));
      b.push_back(static_cast<uint8_t>(255 - i));
      b.push_back(static_cast<uint8_t>(i / 2));
      // A non-zero reserved byte makes it visible if the reader copies it.
      b.push_back(0x77);
    }
  }
  if (s.pixels && s.width > 0 && s.height > 0) {
    // Stored rows are padded to a multiple of 4 bytes: a width of 5 gives (5 + 3) & ~3 = 8. The
    // padding is 0xEE, so it stands out from the small pixel values.
    const uint32_t stride = (static_cast<uint32_t>(s.width) + 3) & ~3u;
    for (int32_t r = 0; r < s.height; ++r) {
      for (uint32_t x = 0; x < stride; ++x) {
        b.push_back(x < static_cast<uint32_t>(s.width) ? static_cast<uint8_t>(10 * r + x + 1) : 0xEE);
      }
    }
  }
  return b;
}

// The using-declarations make these inherited members public, so the tests can see that a refused
// load left no storage behind.
class TestSprite : public CSprite {
 public:
  using CSprite::cells;
  using CSprite::mask;
  using CSprite::palette;
};

TEST(Dib, ReadsAWellFormedBitmap) {
  DibSpec spec;
  spec.width = 5;  // rows padded to 8 bytes
  spec.height = 3;
  const std::vector<uint8_t> bytes = MakeDib(spec);
  DibImage image;
  ASSERT_EQ(ReadDib8(bytes.data(), bytes.size(), &image), kDibOk);
  EXPECT_EQ(image.width, 5u);
  EXPECT_EQ(image.height, 3u);
  EXPECT_EQ(image.stride, 8u);
  EXPECT_EQ(image.paletteEntries, 256u);
  // The image points into the caller's bytes and owns no copy, so the bytes must outlive it. The
  // pixels follow the 40-byte header and 256 entries of 4 bytes.
  EXPECT_EQ(image.bits, bytes.data() + 40 + 1024);
  // Pixel 0 of stored row 1 is 10 * 1 + 0 + 1 = 11.
  EXPECT_EQ(image.bits[8], 11);  // stored row 1 starts a stride further
  EXPECT_EQ(image.palette[3][0], 3);
  EXPECT_EQ(image.palette[3][1], 252);
  EXPECT_EQ(image.palette[3][2], 1);
  EXPECT_EQ(image.palette[3][3], 0);  // the reserved byte is not taken over
}

TEST(Dib, ColourTableRule) {
  struct Case {
    uint32_t headerSize;
    uint16_t bitCount;
    uint32_t coloursUsed;
    uint32_t written;
    uint32_t expected;
  } cases[] = {
      {40, 8, 0, 256, 256},    // 0 means 2 to the bit count
      {40, 8, 16, 16, 16},     // the colours-used count
      {40, 4, 0, 16, 16},      // a 4-bit table
      {40, 24, 0, 0, 0},       // above 8 bits: no table
      {108, 8, 3, 3, 3},       // a later header version
      {40, 8, 300, 256, 256},  // more entries than a table can have: capped at 256
  };
  for (const Case& c : cases) {
    DibSpec spec;
    spec.headerSize = c.headerSize;
    spec.bitCount = c.bitCount;
    spec.coloursUsed = c.coloursUsed;
    spec.tableEntries = c.written;
    spec.pixels = false;
    std::vector<uint8_t> bytes = MakeDib(spec);
    uint8_t palette[256][4];
    const uint32_t expected = c.expected;
    EXPECT_EQ(ReadDibColourTable(bytes.data(), bytes.size(), palette), expected)
        << c.headerSize << " " << c.bitCount << " " << c.coloursUsed;
    // The palette is not initialised before the call, so the zeros past the count must have been
    // written by the reader.
    for (uint32_t i = expected; i < 256; ++i) EXPECT_EQ(palette[i][0] | palette[i][1] | palette[i][2], 0);
  }
  // A table cut short by the end of the bytes: only what is there.
  DibSpec spec;
  // The header leaves the colour count at 0, which asks for 256 entries, but only 10 follow.
  spec.tableEntries = 10;
  spec.pixels = false;
  std::vector<uint8_t> bytes = MakeDib(spec);
  uint8_t palette[256][4];
  EXPECT_EQ(ReadDibColourTable(bytes.data(), bytes.size(), palette), 10u);
}

TEST(Dib, CoreHeaderReadsWithAnEmptyColourTable) {
  DibSpec spec;
  spec.headerSize = 12;
  const std::vector<uint8_t> bytes = MakeDib(spec);
  DibImage image;
  ASSERT_EQ(ReadDib8(bytes.data(), bytes.size(), &image), kDibOk);
  EXPECT_EQ(image.paletteEntries, 0u);  // headers below 40 bytes give no entries
  // The pixels are still found past a full table of 256 * 3 = 768 bytes, although none of its
  // entries is returned.
  EXPECT_EQ(image.bits, bytes.data() + 12 + 768);
}

// Every malformed bitmap: the reader says why, the sprite stays unloaded
// with nothing allocated.
TEST(Dib, MalformedBitmapsAreRefused) {
  struct Case {
    const char* what;
    DibSpec spec;
    int cut;  // bytes taken off the end
    DibResult expected;
  };
  std::vector<Case> cases;
  // Each case starts from the valid default and applies its own change, so the expected result can
  // be traced to that change. The parameter is auto because every lambda has its own type.
  auto add = [&](const char* what, auto change, int cut, DibResult expected) {
    Case c{what, DibSpec{}, cut, expected};
    change(c.spec);
    cases.push_back(c);
  };
  add(
      "one pixel byte missing", [](DibSpec&) {}, 1, kDibTruncated);
  add(
      "no pixels", [](DibSpec& s) { s.pixels = false; }, 0, kDibTruncated);
  add(
      "colour table cut",
      [](DibSpec& s) {
        s.pixels = false;
        s.tableEntries = 100;
      },
      0, kDibTruncated);
  // The whole bitmap is 1072 bytes and the cut takes 1052, which leaves 20 bytes, half a header.
  add(
      "header cut", [](DibSpec&) {}, 40 + 1024 + 8 - 20, kDibTruncated);
  add(
      "negative height (top-down)", [](DibSpec& s) { s.height = -2; }, 0, kDibBadSize);
  add(
      "negative width", [](DibSpec& s) { s.width = -4; }, 0, kDibBadSize);
  add(
      "zero width", [](DibSpec& s) { s.width = 0; }, 0, kDibBadSize);
  add(
      "zero height", [](DibSpec& s) { s.height = 0; }, 0, kDibBadSize);
  add(
      "over 16 million pixels",
      [](DibSpec& s) {
        // 4097 * 4097 = 16785409, just above 4096 * 4096 = 16777216. The pixels are missing too,
        // so kDibBadSize also shows that the size is judged before the length of the data.
        s.width = 4097;
        s.height = 4097;
        s.pixels = false;
      },
      0, kDibBadSize);
  add(
      "huge both ways",
      [](DibSpec& s) {
        // The product of these sides doesn't fit in 32 bits, so a check on a wrapped product could
        // let it through.
        s.width = 0x7FFFFFFF;
        s.height = 0x7FFFFFFF;
        s.pixels = false;
      },
      0, kDibBadSize);
  add(
      "4 bits per pixel",
      [](DibSpec& s) {
        s.bitCount = 4;
        s.tableEntries = 16;
      },
      0, kDibNotEightBit);
  add(
      "24 bits per pixel",
      [](DibSpec& s) {
        s.bitCount = 24;
        s.tableEntries = 0;
      },
      0, kDibNotEightBit);
  add(
      "1 bit per pixel",
      [](DibSpec& s) {
        s.bitCount = 1;
        s.tableEntries = 2;
      },
      0, kDibNotEightBit);
  add(
      "run-length compressed", [](DibSpec& s) { s.compression = 1; }, 0, kDibCompressed);
  // ReadDibColourTable caps the same count at 256, whereas ReadDib8 refuses the bitmap.
  add(
      "more than 256 colours used", [](DibSpec& s) { s.coloursUsed = 300; }, 0, kDibBadHeader);
  add(
      "unknown header size",
      [](DibSpec& s) {
        s.headerSize = 20;
        s.tableEntries = 0;
        s.pixels = false;
      },
      0, kDibBadHeader);
  // The cut leaves 1000 bytes while the size field still says 4000.
  add(
      "header size beyond the bytes",
      [](DibSpec& s) {
        s.headerSize = 4000;
        s.tableEntries = 0;
        s.pixels = false;
      },
      3000, kDibTruncated);

  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = MakeDib(c.spec);
    if (c.spec.headerSize == 4000) Put32(bytes, 0, 4000);
    // The subtraction below is unsigned and would wrap to a huge size if the cut were longer than
    // the bitmap.
    ASSERT_LE(static_cast<std::size_t>(c.cut), bytes.size());
    bytes.resize(bytes.size() - c.cut);
    DibImage image;
    EXPECT_EQ(ReadDib8(bytes.data(), bytes.size(), &image), c.expected) << c.what;
    // A refusal must leave the image without a pixel pointer.
    EXPECT_EQ(image.bits, nullptr) << c.what;
    TestSprite sprite;
    EXPECT_FALSE(sprite.LoadFromBitmapBytes(bytes.data(), bytes.size(), 1, 1)) << c.what;
    EXPECT_FALSE(sprite.loaded) << c.what;
    EXPECT_EQ(sprite.cells, nullptr) << c.what;
    EXPECT_EQ(sprite.mask, nullptr) << c.what;
    EXPECT_EQ(sprite.GetMask(), nullptr) << c.what;
    EXPECT_EQ(sprite.GetFrameCells(), nullptr) << c.what;
    EXPECT_EQ(sprite.GetScreenColours(PF_RGB565), nullptr) << c.what;
  }
  DibImage image;
  EXPECT_EQ(ReadDib8(nullptr, 0, &image), kDibTruncated);
  // Three bytes don't even hold the four-byte size field.
  const uint8_t three[3] = {40, 0, 0};
  EXPECT_EQ(ReadDib8(three, 3, &image), kDibTruncated);
}

TEST(Dib, LargestAllowedBitmapLoads) {
  DibSpec spec;
  spec.width = 4096;
  spec.height = 4096;  // exactly 16 million pixels
  spec.pixels = false;
  std::vector<uint8_t> bytes = MakeDib(spec);
  // The pixels are added in one step here, as MakeDib would append 16777216 of them one at a time.
  bytes.resize(bytes.size() + size_t{4096} * 4096u, 3);
  DibImage image;
  EXPECT_EQ(ReadDib8(bytes.data(), bytes.size(), &image), kDibOk);
}

}  // namespace
