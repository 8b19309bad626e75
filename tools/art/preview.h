// Review pictures straight from the generated bitmaps: each sheet with its
// colour key shown as a checkerboard and its frame grid marked.
#pragma once

#include <string>

#include "raster.h"

namespace art {

// Writes `bitmap` as a PNG, scaled up `zoom` times, transparent (index 0)
// pixels as a grey checkerboard and the columns x rows grid in thin lines.
bool WriteSheetPreview(const std::string& path, const IndexedBitmap& bitmap, int columns, int rows, int zoom,
                       bool keyIsShown = false);

}  // namespace art
