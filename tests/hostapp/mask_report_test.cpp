// The replay's numbers of a motion mask: the vector count of moving pixels
// against the byte-at-a-time reference, and the hash against the function
// as xxHash publishes it.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "mask_report.h"

namespace {

TEST(MaskReport, CountsTheMovingPixelsAsTheReferenceDoes) {
  // Lengths around the vector width, the 64-byte step and the 255 steps a
  // lane counts before it is summed; the camera windows' masks.
  const size_t lengths[] = {0,
                            1,
                            15,
                            16,
                            17,
                            31,
                            63,
                            64,
                            65,
                            127,
                            255 * 64 - 1,
                            size_t{255} * 64,
                            255 * 64 + 1,
                            255 * 64 + 17,
                            256 * 64 + 5,
                            76800,
                            76803,
                            101376};
  struct Fill {
    const char* what;
    uint8_t (*byte)(size_t i);
  };
  const Fill fills[] = {
      {"all moving", [](size_t) -> uint8_t { return 0xFF; }},
      {"none moving", [](size_t) -> uint8_t { return 0; }},
      {"0xFF and 0xFE in turn", [](size_t i) -> uint8_t { return i % 2 ? 0xFE : 0xFF; }},
      {"scattered values",
       [](size_t i) -> uint8_t {
         static const uint8_t values[] = {0, 0xFF, 0xFE, 0x7F, 1, 0xFF, 0x80};
         return values[(i * 2654435761u >> 7) % 7];
       }},
  };
  for (const Fill& fill : fills) {
    for (size_t length : lengths) {
      for (size_t offset : {0, 1, 7}) {
        std::vector<uint8_t> bytes(length + offset + 1, 0xFF);
        for (size_t i = 0; i < length; ++i) bytes[offset + i] = fill.byte(i);
        const uint8_t* mask = bytes.data() + offset;
        EXPECT_EQ(hostapp::CountMoving(mask, length), hostapp::CountMovingPlain(mask, length))
            << fill.what << ", " << length << " bytes from " << offset;
      }
    }
  }
  const std::vector<uint8_t> all(76800, 0xFF);
  EXPECT_EQ(hostapp::CountMovingPlain(all.data(), all.size()), all.size());
}

// XXH3-64 with seed 0: the published value for no bytes at all, and for one "a".
TEST(MaskReport, HashIsXxh3With64Bits) {
  EXPECT_EQ(hostapp::MaskHash(nullptr, 0), 0x2D06800538D394C2ull);
  const uint8_t a = 'a';
  EXPECT_EQ(hostapp::MaskHash(&a, 1), 0xE6C632B61E964E1Full);
}

}  // namespace
