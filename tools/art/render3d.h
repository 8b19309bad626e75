// A small software renderer: ray-marched implicit models under an
// orthographic camera with Lambert shading, ambient occlusion and a
// highlight, supersampled, into a Picture (opaque silhouette, no alpha).
#pragma once

#include <functional>
#include <vector>

#include "math3d.h"
#include "raster.h"

namespace art {

// What a surface point looks like (albedo as a display colour, 0..1).
struct Surface {
  Vec3 albedo{0.8f, 0.8f, 0.8f};
  float specular = 0.0f;  // strength of the highlight
  float shininess = 24.0f;
  float glow = 0.0f;  // share of the albedo shown unlit
};

// A model in its own space, where it fits the sphere of `boundRadius`.
struct Model {
  std::function<float(Vec3)> distance;
  std::function<Surface(Vec3 point, Vec3 normal)> surface;
  float boundRadius = 1.0f;
};

// One model placed in the world: rotation (model to world), position, scale.
struct Instance {
  const Model* model = nullptr;
  Mat3 rotation;
  Vec3 position;
  float scale = 1.0f;
};

// Orthographic camera looking at `target` from above the horizon by
// `elevation` degrees; `pixelsPerUnit` world units to pixels; the target
// lands on picture pixel (centreX, centreY).
struct Camera {
  float elevation = 15.0f;
  float pixelsPerUnit = 20.0f;
  Vec3 target{0, 0, 0};
  float centreX = 0, centreY = 0;
};

struct RenderOptions {
  int samples = 4;         // per pixel and axis
  float coverage = 0.45f;  // share of samples hit for a pixel to be opaque
  float outline = 0.0f;    // darkening of silhouette pixels (0 none .. 1 black)
};

// Renders the instances into a picture of w x h.
Picture RenderScene(const std::vector<Instance>& instances, int w, int h, const Camera& camera,
                    const RenderOptions& options = {});

// A turntable sheet: `frames` views of the model turning once about its axis
// (the model's y axis, tilted towards the viewer by `axisTilt` degrees about
// x and sideways by `axisLean` degrees about z), laid out in `columns`
// columns, frame f in column f mod columns, row f div columns. The camera
// fits all frames inside frameWidth x frameHeight with `margin` transparent
// pixels all round; an empty picture (0 x 0) when it cannot.
struct TurntableSetup {
  int frameWidth = 48, frameHeight = 48;
  int columns = 4, frames = 64;
  float elevation = 15.0f;
  float axisTilt = 0.0f, axisLean = 0.0f;
  Mat3 rest;  // orientation of the model before it turns
  int margin = 2;
  RenderOptions options;
};
Picture RenderTurntable(const Model& model, const TurntableSetup& setup);

// Darkens opaque pixels that touch a transparent one (4-neighbourhood), by
// `amount`, inside each w x h cell of the picture.
void DarkenOutline(Picture& picture, float amount, int cellWidth, int cellHeight);

}  // namespace art
