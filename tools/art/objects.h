// The flying objects: one implicit model per sheet with the turntable set-up
// that shows it best, and the globe and hand of the preview and start logo.
#pragma once

#include <string>
#include <vector>

#include "render3d.h"
#include "text.h"

namespace art {

struct ObjectSheet {
  int id = 0;        // bitmap resource id
  std::string file;  // file name under resources/bitmaps/
  Model model;
  TurntableSetup setup;  // frame size, grid, camera
};

// The nine sheets of the object table, in its order. `letters` is the font
// painted on the toy block.
std::vector<ObjectSheet> MakeObjectSheets(const Font& letters);

Model MakeGlobeModel();
Model MakeBeachBallModel();
// A right hand, palm up, fingers along +x, seen from the thumb side.
Model MakeHandModel();

// Deterministic value noise in 0..1.
float Noise3(Vec3 p);

}  // namespace art
