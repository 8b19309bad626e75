// Palette building for one sheet: its colours snapped to what a 5-5-5 screen
// shows, reduced to at most 255 entries, with index 0 kept for the colour key.
#pragma once

#include "raster.h"

namespace art {

// Turns a picture into an 8-bit bitmap. Transparent pixels get index 0,
// whose palette colour is `key`; opaque pixels get indices 1..255, chosen by
// median cut refined with a few rounds of k-means. Every palette colour is
// exact in 5-5-5 (each channel's low three bits repeat its top bits), so the
// sheet looks the same in 5-5-5, 5-6-5 and 24-bit. Deterministic.
IndexedBitmap Quantize(const Picture& picture, Rgb key);

// The 5-5-5 value that a 0..1 colour shows as, as a 24-bit colour.
Rgb Snap555(Vec3 colour);

}  // namespace art
