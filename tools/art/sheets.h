// The flat sheets: the frame-rate glyphs, the preview, and the localization
// library's titles, logos, animations and messages.
#pragma once

#include <string>
#include <vector>

#include "raster.h"
#include "text.h"

namespace art {

struct Fonts {
  const Font* bold = nullptr;
  const Font* regular = nullptr;
};

// 103: 80 x 32, 10 x 4 glyphs of 8 x 8: 0-9, A-Z, 36 any other character,
// 37 comma, 38 space, 39 colon. Each glyph cell is opaque black, so a glyph
// drawn over an older one replaces it; only the sheet's bottom-left pixel
// holds the colour key.
IndexedBitmap MakeGlyphSheet();

// 111: 612 x 114, four frames of 153 x 114 of a hand tossing a globe. The
// host draws it without a colour key; its background is the key's colour.
IndexedBitmap MakePreviewSheet();

struct LocalizedSheet {
  int id = 0;
  std::string file;  // under localization/bitmaps/
  int columns = 1, rows = 1;
  IndexedBitmap bitmap;
};

// 115, 136, 112, 137, 140, 138, 139, 125 and 123.
std::vector<LocalizedSheet> MakeLocalizedSheets(const Fonts& fonts);

// The words of the end messages: frame 0 the goodbye, frame k the message
// for a device error k (1..14). Two lines each: a headline and advice.
struct EndMessage {
  std::string headline, advice;
};
const std::vector<EndMessage>& EndMessages();

}  // namespace art
