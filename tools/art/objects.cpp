// Models of the nine objects, the globe and the hand: shapes as signed
// distances, colours painted in model space.
#include "objects.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "sdf.h"

namespace art {

namespace {

using namespace sdf;

// Mixes a lattice point into 32 bits. The unsigned casts make negative coordinates and overflow
// wrap in a defined way, and no state is kept, so the same point gives the same value on each run.
uint32_t Hash(int x, int y, int z) {
  uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + uint32_t(z) * 2147483647u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return h ^ (h >> 16);
}

// Uses the low 16 bits, so the result runs from 0 to 1 with both ends possible.
float Lattice(int x, int y, int z) { return float(Hash(x, y, z) & 0xFFFF) / 65535.0f; }

// Takes components in 0..255 and returns them in 0..1, the range the surface colours here are
// mixed in.
Vec3 Rgb255(int r, int g, int b) { return {r / 255.0f, g / 255.0f, b / 255.0f}; }

// ---- Globe ---------------------------------------------------------------

struct LonLat {
  float lon, lat;
};

// Coastlines, coarse, in degrees (longitude east, latitude north).
const std::vector<std::vector<LonLat>>& Continents() {
  // Built once, on the first call. Each outline is closed by InPolygon, which joins the last point
  // to the first, so the first point is not repeated. Outlines may touch or overlap, because one
  // hit is enough for land.
  static const std::vector<std::vector<LonLat>> shapes = {
      // North America
      {{-168, 66}, {-162, 70}, {-140, 70}, {-125, 70}, {-95, 72},  {-80, 73},  {-62, 67},  {-55, 52},
       {-66, 45},  {-70, 42},  {-76, 35},  {-81, 31},  {-80, 25},  {-82, 28},  {-84, 30},  {-90, 29},
       {-97, 27},  {-97, 22},  {-94, 18},  {-88, 21},  {-87, 16},  {-83, 10},  {-78, 8},   {-80, 7},
       {-86, 12},  {-92, 14},  {-105, 20}, {-110, 24}, {-115, 30}, {-118, 33}, {-124, 40}, {-124, 48},
       {-130, 55}, {-140, 60}, {-152, 58}, {-165, 55}, {-158, 60}, {-166, 62}},
      // Greenland
      {{-73, 78}, {-60, 82}, {-30, 83}, {-20, 80}, {-20, 72}, {-40, 65}, {-45, 60}, {-52, 64}, {-58, 70}, {-68, 76}},
      // South America
      {{-80, 9},   {-75, 11},  {-62, 11},  {-52, 5},   {-35, -5},  {-38, -13}, {-40, -22},
       {-48, -26}, {-58, -35}, {-62, -40}, {-66, -47}, {-68, -53}, {-72, -54}, {-75, -50},
       {-73, -40}, {-71, -30}, {-70, -18}, {-76, -14}, {-81, -6},  {-80, 0},   {-78, 3}},
      // Eurasia
      {{-9, 37},  {-9, 43},  {-2, 44},  {-4, 48},  {2, 51},   {8, 54},   {8, 57},   {5, 59},   {5, 62},   {12, 66},
       {18, 70},  {28, 71},  {40, 68},  {44, 67},  {60, 69},  {70, 73},  {80, 73},  {100, 78}, {112, 74}, {130, 72},
       {140, 72}, {160, 70}, {180, 68}, {180, 65}, {170, 60}, {163, 60}, {160, 52}, {155, 57}, {143, 59}, {135, 54},
       {140, 47}, {132, 43}, {128, 39}, {126, 35}, {121, 31}, {122, 28}, {118, 24}, {110, 21}, {108, 17}, {109, 12},
       {105, 9},  {103, 10}, {100, 13}, {100, 8},  {103, 2},  {100, 4},  {98, 9},   {98, 16},  {94, 17},  {92, 22},
       {88, 21},  {86, 20},  {80, 15},  {80, 10},  {77, 8},   {73, 18},  {72, 21},  {68, 23},  {62, 25},  {57, 25},
       {56, 22},  {59, 22},  {55, 17},  {52, 16},  {44, 12},  {42, 15},  {39, 21},  {35, 28},  {34, 31},  {36, 36},
       {30, 36},  {27, 37},  {26, 40},  {23, 40},  {22, 37},  {20, 40},  {19, 42},  {15, 45},  {13, 45},  {12, 44},
       {16, 41},  {16, 38},  {15, 38},  {10, 44},  {7, 44},   {3, 43},   {0, 39},   {-2, 37},  {-5, 36}},
      // Great Britain
      {{-5, 50}, {2, 51}, {0, 54}, {-2, 57}, {-4, 59}, {-6, 57}, {-5, 54}, {-3, 53}, {-5, 52}},
      // Africa
      {{-17, 21}, {-16, 28}, {-10, 30}, {-6, 35},  {10, 37},  {11, 33},  {20, 31},  {30, 31},
       {32, 31},  {35, 28},  {43, 12},  {51, 12},  {51, 10},  {44, 2},   {40, -3},  {39, -8},
       {40, -15}, {35, -22}, {33, -26}, {28, -33}, {20, -35}, {18, -32}, {12, -18}, {13, -12},
       {9, -2},   {9, 4},    {6, 4},    {-2, 5},   {-8, 4},   {-13, 8},  {-17, 14}},
      // Madagascar
      {{44, -12}, {50, -15}, {48, -25}, {44, -24}, {43, -18}},
      // Australia
      {{114, -22},
       {122, -18},
       {130, -12},
       {137, -12},
       {136, -15},
       {141, -12},
       {145, -15},
       {153, -25},
       {150, -37},
       {141, -38},
       {135, -34},
       {131, -31},
       {115, -34},
       {113, -26}},
      // Sumatra, Borneo, Java, New Guinea, Japan, New Zealand
      {{95, 5}, {98, 4}, {106, -3}, {105, -6}, {101, -3}, {96, 3}},
      {{109, 1}, {112, 3}, {117, 7}, {119, 1}, {116, -4}, {110, -3}},
      {{105, -6}, {114, -7}, {114, -8}, {106, -7}},
      {{131, -1}, {141, -3}, {150, -10}, {141, -9}, {137, -5}},
      {{130, 31}, {136, 35}, {141, 41}, {142, 45}, {140, 42}, {136, 37}, {131, 34}},
      {{172, -35}, {178, -38}, {174, -41}, {167, -46}, {171, -44}},
  };
  return shapes;
}

// Hudson Bay, cut out of North America.
const std::vector<LonLat>& HudsonBay() {
  // Closed in the same way as the coastlines, by joining its last point to its first.
  static const std::vector<LonLat> bay = {{-95, 58}, {-88, 56}, {-80, 52}, {-78, 58}, {-82, 63}, {-90, 64}};
  return bay;
}

// Even-odd test: counts the edges crossed by a ray running east from the point, and an odd count
// means inside. For Great Britain and the point (-2, 52), the edge from (2, 51) to (0, 54) is met
// at longitude 1.33, to the east, and the edge from (-3, 53) to (-5, 52) at -5, to the west: one
// crossing, so inside.
bool InPolygon(const std::vector<LonLat>& poly, float lon, float lat) {
  bool inside = false;
  for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
    const LonLat a = poly[i], b = poly[j];
    // One end must lie above the latitude and the other at or below it. A vertex exactly on the
    // ray is thus not counted twice, and level edges drop out, which keeps the division below from
    // having a zero divisor.
    if ((a.lat > lat) != (b.lat > lat)) {
      const float x = a.lon + (lat - a.lat) * (b.lon - a.lon) / (b.lat - a.lat);
      if (lon < x) inside = !inside;
    }
  }
  return inside;
}

// 0 sea, 1 land, 2 desert, 3 ice.
int Terrain(float lon, float lat, float grain) {
  // The southern ice needs no outline: its edge waves three times round the globe, between 65 and
  // 71 degrees south. Both polar tests come before the land test, so ice also covers sea there.
  if (lat < -68.0f + 3.0f * std::sin(Radians(lon) * 3.0f)) return 3;
  if (lat > 82.0f) return 3;
  bool land = false;
  for (const auto& shape : Continents())
    if (InPolygon(shape, lon, lat)) land = true;
  // Must follow the whole loop, since it takes land away again that an outline has given.
  if (land && InPolygon(HudsonBay(), lon, lat)) land = false;
  if (!land) return 0;
  // Reached only for land, so the sea within this box stays sea.
  if (lat > 66.0f && lon > -75.0f && lon < -10.0f) return 3;  // Greenland's ice
  const bool sahara = lat > 14 && lat < 31 && lon > -15 && lon < 58;
  const bool australia = lat < -20 && lat > -32 && lon > 118 && lon < 145;
  const bool gobi = lat > 38 && lat < 46 && lon > 90 && lon < 115;
  // The deserts are plain boxes in degrees; the grain leaves patches of ordinary land in them, so
  // that their straight edges do not show.
  if ((sahara || australia || gobi) && grain > 0.42f) return 2;
  return 1;
}

// Turns the point into longitude and latitude, frays both with noise, and lets Terrain choose the
// colour. Model +y is north, +z is longitude 0 and +x is 90 degrees east.
Surface GlobeSurface(Vec3 p, Vec3) {
  const Vec3 d = Normalize(p);
  // Rounding can push a unit vector's y slightly past 1, where asin would return NaN; hence the
  // clamp.
  float lat = std::asin(std::clamp(d.y, -1.0f, 1.0f)) * 180.0f / kPi;
  float lon = std::atan2(d.x, d.z) * 180.0f / kPi;
  // Ragged coasts.
  lon += (Noise3(d * 9.0f) - 0.5f) * 5.0f;
  // Noise runs from 0 to 1, so each coordinate moves by at most 2.5 degrees. The added offset
  // reads another part of the noise; without it longitude and latitude would shift by equal
  // amounts.
  lat += (Noise3(d * 9.0f + Vec3{5, 1, 3}) - 0.5f) * 5.0f;
  // Finer noise than the coasts use; it only blends between two tones of one terrain.
  const float shade = Noise3(d * 14.0f);
  switch (Terrain(lon, lat, Noise3(d * 6.0f + Vec3{2, 7, 1}))) {
    case 1:
      return {Mix(Rgb255(40, 140, 45), Rgb255(95, 160, 50), shade), 0.05f, 10};
    case 2:
      return {Mix(Rgb255(190, 165, 95), Rgb255(215, 190, 120), shade), 0.05f, 10};
    case 3:
      return {Rgb255(240, 245, 250), 0.1f, 10};
    default:
      return {Mix(Rgb255(25, 75, 185), Rgb255(35, 100, 205), shade), 0.22f, 45};
  }
}

// ---- Toy block -------------------------------------------------------------

struct LetterMask {
  // A letter as a grid of coverage values, read with bilinear blending so that its edges stay
  // smooth when the frame's pixels do not line up with the grid.
  Coverage coverage;
  float At(float u, float v) const {  // u, v in -1..1 across the letter box
    // Maps -1..1 onto the first to last column. With 96 columns, u = 0 gives 47.5, an even blend
    // of columns 47 and 48.
    const float x = (u * 0.5f + 0.5f) * float(coverage.width - 1);
    // Rows count downwards while v points up, so v = 1 is the top row.
    const float y = (0.5f - v * 0.5f) * float(coverage.height - 1);
    // floor rather than a plain cast, because the block asks slightly beyond the box: u = -1.087
    // gives x = -4.13, whose cell is -5, not -4. Coverage::At therefore gets coordinates outside
    // the grid, on both sides.
    const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
    const float fx = x - float(x0), fy = y - float(y0);
    return (coverage.At(x0, y0) * (1 - fx) + coverage.At(x0 + 1, y0) * fx) * (1 - fy) +
           (coverage.At(x0, y0 + 1) * (1 - fx) + coverage.At(x0 + 1, y0 + 1) * fx) * fy;
  }
};

// A square coverage box with the letter centred in it.
LetterMask MakeLetter(const Font& font, const std::string& letter) {
  const Coverage raw = font.Render(letter, 96, 0);
  // Starts as an empty range, bottom above top, so that a letter without ink can be told apart
  // below.
  int top = raw.height, bottom = -1;
  for (int y = 0; y < raw.height; ++y)
    for (int x = 0; x < raw.width; ++x)
      if (raw.At(x, y) > 0.02f) {
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
  LetterMask m;
  const int size = 96;
  m.coverage.width = m.coverage.height = size;
  m.coverage.value.assign(size_t(size) * size, 0.0f);
  // No ink found: the mask stays blank, and the face shows only its paint.
  if (bottom < top) return m;
  // Centres sideways by the rendered width but vertically by the inked rows, so blank space above
  // or below the letter does not push it off centre. Ink in rows 20 to 89 of a picture 60 wide
  // gives ox = 18 and oy = 13 - 20 = -7, which leaves 13 free rows above and below.
  const int ox = (size - raw.width) / 2, oy = (size - (bottom - top + 1)) / 2 - top;
  for (int y = 0; y < raw.height; ++y)
    for (int x = 0; x < raw.width; ++x) {
      const int tx = x + ox, ty = y + oy;
      // Whatever falls outside the square is cut off, which also keeps the index within the array.
      if (tx >= 0 && ty >= 0 && tx < size && ty < size) m.coverage.value[size_t(ty) * size + tx] = raw.At(x, y);
    }
  return m;
}

// ---- Human head --------------------------------------------------------------

float HeadDistance(Vec3 p) {
  // The head is built around a centre raised by 0.12. HeadSurface subtracts the same offset and
  // repeats the hair ellipsoid, so a change to either must be made in both functions.
  const Vec3 c = p - Vec3{0, 0.12f, 0};
  float d = Ellipsoid(c, {0.6f, 0.78f, 0.68f});
  // Jaw and chin: a narrower ellipsoid lower and forward.
  d = SmoothUnion(d, Ellipsoid(c - Vec3{0, -0.32f, 0.12f}, {0.45f, 0.45f, 0.5f}), 0.12f);
  // Neck.
  d = SmoothUnion(d, CylinderY(c - Vec3{0, -0.82f, -0.08f}, 0.3f, 0.3f, 0.05f), 0.12f);
  // Nose.
  d = SmoothUnion(d, TaperedCapsule(c, {0, 0.02f, 0.62f}, {0, -0.16f, 0.76f}, 0.05f, 0.09f), 0.05f);
  // Ears.
  for (float side : {-1.0f, 1.0f})
    d = SmoothUnion(d, Ellipsoid(c - Vec3{side * 0.6f, -0.02f, -0.04f}, {0.07f, 0.17f, 0.12f}), 0.04f);
  // Hair: a cap over the top and back.
  const float hair = Ellipsoid(c - Vec3{0, 0.06f, -0.04f}, {0.65f, 0.8f, 0.72f});
  // Negative where hair may grow. The hairline is at height 0.12 in front and sinks towards the
  // back: at c.z = -0.6 it is 0.12 - 0.33 = -0.21.
  const float hairRegion = std::max(0.12f - c.y - 0.55f * std::max(0.0f, -c.z), -1.0f);
  // The larger of the two terms keeps only what satisfies both: above the hairline and behind c.z
  // = 0.45, so the cap leaves the face free.
  d = Union(d, Intersect(hair, std::max(hairRegion, c.z - 0.45f)));
  return d;
}

// The first matching test gives the colour: hair, then eyes, brows and mouth, and skin for the
// rest. The features are only painted; they do not change the shape.
Surface HeadSurface(Vec3 p, Vec3) {
  const Vec3 c = p - Vec3{0, 0.12f, 0};
  const Vec3 skin = Rgb255(238, 190, 150);
  // Hair where the cap is.
  const float hair = Ellipsoid(c - Vec3{0, 0.06f, -0.04f}, {0.65f, 0.8f, 0.72f});
  // The point must lie on the cap's ellipsoid, give or take 0.012. The hairline is set 0.07 lower
  // than in HeadDistance, so the cut edge of the cap takes the hair colour too.
  if (hair > -0.012f && c.y > 0.05f - 0.55f * std::max(0.0f, -c.z) && c.z < 0.45f)
    return {Mix(Rgb255(80, 45, 20), Rgb255(110, 65, 30), Noise3(p * 30.0f)), 0.15f, 12};
  // Keeps eyes and mouth on the front; the tests inside look at x and y alone and would otherwise
  // paint the back of the head as well.
  if (c.z > 0.3f) {
    for (float side : {-1.0f, 1.0f}) {
      const float ex = c.x - side * 0.22f, ey = c.y - 0.12f;
      // An ellipse 0.12 by 0.07 in half-axes, with values below 1 inside it. The iris is a circle
      // of radius 0.055 and the pupil the part under 0.35, a radius of about 0.033; the smaller
      // areas must be tested first.
      const float eye = (ex * ex) / (0.12f * 0.12f) + (ey * ey) / (0.07f * 0.07f);
      if (eye < 1.0f) {
        const float iris = (ex * ex + ey * ey) / (0.055f * 0.055f);
        if (iris < 0.35f) return {Rgb255(20, 20, 30), 0.6f, 40};
        if (iris < 1.0f) return {Rgb255(60, 110, 170), 0.4f, 40};
        return {Rgb255(250, 250, 250), 0.3f, 30};
      }
      // Eyebrow.
      const float by = c.y - 0.27f - 0.03f * (1.0f - std::fabs(ex) / 0.15f);
      if (std::fabs(ex) < 0.15f && std::fabs(by) < 0.025f) return {Rgb255(80, 45, 20), 0, 10};
    }
    // Mouth: a smile.
    const float my = c.y + 0.36f - 0.9f * c.x * c.x;
    // The line bends upwards to the sides: from -0.36 in the middle to -0.334 at x = 0.17.
    if (std::fabs(c.x) < 0.17f && std::fabs(my) < 0.03f) return {Rgb255(190, 70, 70), 0.2f, 20};
  }
  // 1 at the middle of either cheek, falling evenly to 0 at a distance of 0.13; fabs serves both
  // cheeks with one formula.
  const float blush = c.z > 0.4f ? std::max(0.0f, 1.0f - Length(Vec3{std::fabs(c.x) - 0.3f, c.y + 0.12f, 0}) / 0.13f)
                                 : 0;
  return {Mix(skin, Rgb255(235, 150, 130), blush * 0.5f), 0.12f, 16};
}

// ---- Crescent moon -------------------------------------------------------------

float Circle(float x, float y, float cx, float cy, float r) {
  // Signed distance: negative inside the circle, zero on it, positive outside.
  return std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy)) - r;
}

// The unit disc with a second disc cut from its right side, which leaves the horns pointing to +x.
// At height 0.14 the cut starts at 0.5 - 0.84 = -0.34. The nose and lip discs sit on that edge and
// are added after the cut, or it would remove most of them.
float Crescent2D(float x, float y) {
  float d = Subtract(Circle(x, y, 0, 0, 1.0f), Circle(x, y, 0.5f, 0.14f, 0.84f));
  // The profile on the inner edge: nose and lips.
  d = SmoothUnion(d, Circle(x, y, -0.27f, 0.02f, 0.13f), 0.06f);
  d = SmoothUnion(d, Circle(x, y, -0.3f, -0.24f, 0.075f), 0.05f);
  return d;
}

// ---- Alarm clock -----------------------------------------------------------------

float ClockDistance(Vec3 p) {
  // The drum is centred 0.08 below the model's origin. Parts measured from body move with it;
  // those measured from p, such as the bells and feet, do not.
  const Vec3 body = p - Vec3{0, -0.08f, 0};
  float d = CylinderZ(body, 0.62f, 0.24f, 0.08f);
  // Bezel ring standing out of the front.
  d = Union(d, TorusZ(body - Vec3{0, 0, 0.24f}, 0.58f, 0.05f));
  // Bells (domes tilted outwards) on short posts, and feet.
  for (float side : {-1.0f, 1.0f}) {
    // Moves the point into the bell's own frame, so the dome and its knob can be written as if the
    // bell stood upright.
    const Vec3 b = RotateZ(side * 0.6f).ApplyInverse(p - Vec3{side * 0.4f, 0.5f, 0});
    // Half a sphere: the second term keeps the part above b.y = -0.01.
    d = Union(d, Intersect(Sphere(b, 0.25f), -b.y - 0.01f));
    d = Union(d, Sphere(b - Vec3{0, 0.25f, 0}, 0.045f));
    d = Union(d, Capsule(p, {side * 0.3f, 0.4f, 0}, {side * 0.4f, 0.5f, 0}, 0.035f));
    d = Union(d, Capsule(p, {side * 0.3f, -0.6f, 0}, {side * 0.45f, -0.82f, 0}, 0.06f));
  }
  // Winding key and alarm knob on the back.
  d = Union(d, CylinderZ(p - Vec3{0, -0.08f, -0.32f}, 0.06f, 0.06f, 0.01f));
  d = Union(d, Box(p - Vec3{0, -0.08f, -0.4f}, {0.14f, 0.05f, 0.02f}, 0.015f));
  d = Union(d, CylinderZ(p - Vec3{0.3f, 0.12f, -0.3f}, 0.05f, 0.04f, 0.01f));
  // The hammer between the bells: a stem and, overlapping its upper end, a ball.
  d = Union(d, Capsule(p, {0, 0.56f, 0}, {0, 0.74f, 0}, 0.035f));
  d = Union(d, Sphere(p - Vec3{0, 0.76f, 0}, 0.07f));
  return d;
}

// Goes by position, with the first match winning, so the broad tests on height and depth take
// precedence over the dial. The drum's offset must agree with the one in ClockDistance.
Surface ClockSurface(Vec3 p, Vec3 n) {
  const Vec3 body = p - Vec3{0, -0.08f, 0};
  const float r = std::sqrt(body.x * body.x + body.y * body.y);
  if (p.y > 0.38f || p.y < -0.66f) return {Rgb255(196, 198, 210), 0.6f, 40};  // nickel bells, hammer, feet
  if (body.z < -0.28f) return {Rgb255(196, 198, 210), 0.6f, 40};              // knobs on the back
  // Only points near the front, facing forward and within the bezel belong to the dial.
  if (body.z > 0.2f && n.z > 0.5f && r < 0.53f) {
    // The dial: ticks, numbers' places, hands at ten past ten.
    const float angle = std::atan2(body.x, body.y);  // 0 at twelve, clockwise
    const float hourStep = 2 * kPi / 12;
    // The direction of the closest hour mark; 0.5 radians is 0.95 steps, so it belongs to one
    // o'clock. The angle left over, times r, is the distance from the mark along the arc.
    const float nearest = std::round(angle / hourStep) * hourStep;
    const float tickOff = std::fabs(angle - nearest) * r;
    // True at 12, 3, 6 and 9, which get wider marks. The small addition guards against rounding: a
    // quotient of 2.9999998 would otherwise leave a remainder near 3 instead of near 0.
    const bool major = std::fabs(std::fmod(std::fabs(nearest / hourStep) + 0.001f, 3.0f)) < 0.01f;
    if (r > 0.4f && r < 0.5f && tickOff < (major ? 0.05f : 0.028f)) return {Rgb255(30, 30, 40), 0, 10};
    // Splits the point into a distance along the hand and one across it. The hand reaches 0.06
    // behind the centre and narrows to half its width at the tip.
    auto hand = [&](float handAngle, float length, float width) {
      const float hx = std::sin(handAngle), hy = std::cos(handAngle);
      const float along = body.x * hx + body.y * hy;
      const float across = std::fabs(body.x * hy - body.y * hx);
      return along > -0.06f && along < length && across < width * (1.0f - 0.5f * along / length);
    };
    // Ten minutes are 0.17 of an hour, hence 10.17 for the short hand; the long one stands at the
    // 2. Both come before the hub, so they are drawn over it.
    if (hand(2 * kPi * (10.17f / 12.0f), 0.28f, 0.055f)) return {Rgb255(25, 25, 35), 0.2f, 20};
    if (hand(2 * kPi * (2.0f / 12.0f), 0.42f, 0.04f)) return {Rgb255(25, 25, 35), 0.2f, 20};
    if (r < 0.05f) return {Rgb255(200, 40, 40), 0.3f, 20};
    return {Rgb255(250, 248, 235), 0.15f, 20, 0.15f};
  }
  if (r > 0.5f && body.z > 0.15f && n.z > 0.0f) return {Rgb255(225, 225, 235), 0.9f, 60};  // bezel
  return {Rgb255(215, 40, 40), 0.5f, 30};
}

// ---- Clothes iron ---------------------------------------------------------------------

// Sole outline seen from above (x forward, z sideways): a pointed lens with
// a straight heel at x = -0.8, point at x = 1.0.
float Sole2D(float x, float z, float inset) {
  // The lens is where two large discs overlap, their centres at z = -2.986 and 2.986. The heel cut
  // is at x = -0.85, with half-width 3.436 - 2.986 = 0.45. The arcs meet where x - x0 is the root
  // of 3.436² - 2.986², which is 1.70, so the point lies at x = 0.85.
  const float c = 2.986f, radius = 3.436f;
  const float shift = 0.1f;  // heel at -0.75 - shift
  const float x0 = -0.75f - shift;
  float d = std::max(std::sqrt((x - x0) * (x - x0) + (z + c) * (z + c)) - radius,
                     std::sqrt((x - x0) * (x - x0) + (z - c) * (z - c)) - radius);
  // Cuts away the half of the lens behind the heel line.
  d = std::max(d, -(x - x0));
  // Adding to a distance moves its zero line inwards, so a larger inset gives a smaller outline.
  return d + inset;
}

float IronDistance(Vec3 p) {
  const Vec3 q = p + Vec3{0.05f, 0.3f, 0};
  // Soleplate: a thin metal slab.
  float d = Extrude(Sole2D(q.x, q.z, 0), q.y + 0.02f, 0.06f, 0.03f);
  // Shell: narrower as it rises.
  const float h = Clamp01((q.y - 0.02f) / 0.34f);
  // The inset grows with the square of the height: 0.04 at the bottom, 0.08 halfway and 0.20 at
  // the top, so the sides start steep and then draw in.
  const float shell = Extrude(Sole2D(q.x, q.z, 0.04f + 0.16f * h * h), q.y - 0.19f, 0.17f, 0.08f);
  d = SmoothUnion(d, shell, 0.03f);
  // Handle: rear post, grip, front post.
  d = Union(d, Capsule(q, {-0.62f, 0.25f, 0}, {-0.52f, 0.66f, 0}, 0.085f));
  // Starts at the point where the rear post ends and stops where the front post starts, so the
  // handle has no gaps.
  d = Union(d, Capsule(q, {-0.52f, 0.66f, 0}, {0.3f, 0.66f, 0}, 0.09f));
  d = SmoothUnion(d, Capsule(q, {0.3f, 0.66f, 0}, {0.5f, 0.3f, 0}, 0.08f), 0.05f);
  // Temperature dial on the heel.
  d = Union(d, CylinderY(q - Vec3{-0.3f, 0.38f, 0}, 0.13f, 0.04f, 0.02f));
  return d;
}

// Colours by height above the sole, after the same shift as in IronDistance. The dial is tested
// before the handle and shell because it lies within their range of heights.
Surface IronSurface(Vec3 p, Vec3) {
  const Vec3 q = p + Vec3{0.05f, 0.3f, 0};
  if (q.y < 0.045f) return {Rgb255(205, 210, 220), 0.9f, 50};  // polished sole
  if (std::sqrt((q.x + 0.3f) * (q.x + 0.3f) + q.z * q.z) < 0.14f && q.y > 0.32f && q.y < 0.44f) {
    const float a = std::atan2(q.z, q.x + 0.3f);
    // The dial's pointer: a wedge of 0.25 radians to either side of +x, painted on the top face
    // only.
    if (std::fabs(a) < 0.25f && q.y > 0.4f) return {Rgb255(240, 60, 40), 0.3f, 20};
    return {Rgb255(240, 240, 240), 0.4f, 30};
  }
  // Above 0.5 all is handle; the second condition adds the lower part of the front post.
  if (q.y > 0.5f || (q.x > 0.34f && q.y > 0.3f)) return {Rgb255(30, 35, 45), 0.4f, 30};  // handle
  if (q.y < 0.1f) return {Rgb255(230, 230, 235), 0.6f, 40};                              // trim
  return {Rgb255(40, 150, 200), 0.55f, 40};                                              // shell
}

// ---- Chair --------------------------------------------------------------------------------

float ChairDistance(Vec3 p) {
  const Vec3 q = p + Vec3{0, 0.05f, 0};
  float d = Box(q - Vec3{0, 0, 0}, {0.5f, 0.06f, 0.48f}, 0.025f);                // seat
  d = Union(d, Box(q - Vec3{0, 0.085f, 0.02f}, {0.44f, 0.045f, 0.42f}, 0.04f));  // cushion
  for (float sx : {-1.0f, 1.0f}) {
    for (float sz : {-1.0f, 1.0f}) {
      // The rear legs run on upwards to carry the back rest, while the front ones end inside the
      // seat.
      const float top = sz < 0 ? 0.85f : -0.03f;
      // The feet are at -0.95, and the box is centred halfway to the top. Rear: centre -0.05,
      // half-height 0.9, up to 0.85. Front: centre -0.49, half-height 0.46, up to -0.03.
      const Vec3 c{sx * 0.42f, (top - 0.95f) / 2.0f, sz * 0.4f};
      d = Union(d, Box(q - c, {0.07f, (top + 0.95f) / 2.0f, 0.07f}, 0.02f));
    }
    // Stretchers between the legs.
    d = Union(d, Box(q - Vec3{sx * 0.42f, -0.62f, 0}, {0.035f, 0.035f, 0.38f}, 0.01f));
  }
  // Back rest: top rail and two slats.
  d = Union(d, Box(q - Vec3{0, 0.74f, -0.4f}, {0.44f, 0.12f, 0.045f}, 0.03f));
  d = Union(d, Box(q - Vec3{0, 0.44f, -0.4f}, {0.42f, 0.05f, 0.035f}, 0.015f));
  return d;
}

Surface ChairSurface(Vec3 p, Vec3) {
  const Vec3 q = p + Vec3{0, 0.05f, 0};
  // A box slightly wider than the cushion and starting at the top of the seat, so that the
  // cushion's visible part is red and the seat under it stays wood.
  if (q.y > 0.06f && q.y < 0.14f && std::fabs(q.x) < 0.45f && std::fabs(q.z - 0.02f) < 0.43f)
    return {Mix(Rgb255(190, 35, 40), Rgb255(210, 50, 50), Noise3(p * 40.0f)), 0.15f, 12};
  // Slanted stripes from a sine, brought into 0..1; the noise shifts their phase and bends them
  // like wood grain.
  const float grain = 0.5f + 0.5f * std::sin((q.x * 3.0f + q.y * 1.5f + q.z * 2.0f) * 14.0f + 4.0f * Noise3(p * 6.0f));
  return {Mix(Rgb255(140, 85, 40), Rgb255(175, 115, 60), grain), 0.2f, 16};
}

// ---- Small car ----------------------------------------------------------------------------

float CarDistance(Vec3 p) {
  const Vec3 q = p - Vec3{0, 0.02f, 0};
  float d = Box(q - Vec3{0, -0.04f, 0}, {0.95f, 0.16f, 0.4f}, 0.12f);
  // Cabin, slanted front and back.
  float cabin = Box(q - Vec3{-0.08f, 0.25f, 0}, {0.5f, 0.18f, 0.36f}, 0.1f);
  // Dot with an outward normal is the signed distance to a plane, and intersecting keeps the side
  // behind it. This one slopes the front of the cabin, the next one the rear.
  cabin = Intersect(cabin, Dot(q - Vec3{0.38f, 0.1f, 0}, Normalize({0.75f, 0.55f, 0})));
  cabin = Intersect(cabin, Dot(q - Vec3{-0.56f, 0.1f, 0}, Normalize({-0.8f, 0.45f, 0})));
  d = SmoothUnion(d, cabin, 0.06f);
  // Wheel arches carved, then the wheels.
  for (float sx : {-0.6f, 0.6f}) {
    // The arch is carved before its wheels are added, or it would cut them away as well. Its
    // radius of 0.24 around a wheel of 0.2 leaves a gap of 0.04, and the cut goes through the full
    // width of the body.
    d = Subtract(d, CylinderZ(q - Vec3{sx, -0.2f, 0}, 0.24f, 0.5f, 0));
    for (float sz : {-1.0f, 1.0f}) d = Union(d, CylinderZ(q - Vec3{sx, -0.2f, sz * 0.33f}, 0.2f, 0.07f, 0.04f));
  }
  return d;
}

// The wheels come first because the later tests do not look for them: the trim's band of heights,
// for instance, also crosses the tyres.
Surface CarSurface(Vec3 p, Vec3 n) {
  const Vec3 q = p - Vec3{0, 0.02f, 0};
  for (float sx : {-0.6f, 0.6f}) {
    const float r = std::sqrt((q.x - sx) * (q.x - sx) + (q.y + 0.2f) * (q.y + 0.2f));
    // Slightly larger than the wheel's radius of 0.2 but smaller than the arch's 0.24, so the arch
    // keeps the body colour.
    if (r < 0.215f && std::fabs(q.z) > 0.24f) {
      if (r < 0.09f) return {Rgb255(200, 200, 210), 0.8f, 40};
      return {Rgb255(35, 35, 40), 0.1f, 10};
    }
  }
  // Windows all round the cabin.
  if (q.y > 0.17f && q.y < 0.37f && (std::fabs(n.y) < 0.75f)) return {Rgb255(120, 170, 210), 0.9f, 60};
  // Lights.
  if (q.x > 0.9f && std::fabs(std::fabs(q.z) - 0.27f) < 0.08f && std::fabs(q.y + 0.02f) < 0.06f)
    return {Rgb255(255, 250, 200), 0.6f, 30, 0.5f};
  if (q.x < -0.9f && std::fabs(std::fabs(q.z) - 0.27f) < 0.08f && std::fabs(q.y + 0.02f) < 0.06f)
    return {Rgb255(230, 30, 30), 0.6f, 30, 0.3f};
  // A strip along the sides that stops short of both bumpers.
  if (std::fabs(q.y + 0.15f) < 0.03f && q.x > -0.92f && q.x < 0.92f) return {Rgb255(230, 230, 235), 0.8f, 40};  // trim
  return {Rgb255(245, 200, 30), 0.7f, 40};
}

// ---- Beach ball -----------------------------------------------------------------------------

Surface BeachBallSurface(Vec3 p, Vec3) {
  const Vec3 d = Normalize(p);
  // The six panels end at a white cap about 20 degrees from either pole; the red spot is on the
  // upper cap only.
  if (std::fabs(d.y) > 0.94f) {
    if (d.y > 0.985f) return {Rgb255(230, 40, 40), 0.6f, 40};  // valve
    return {Rgb255(250, 250, 250), 0.7f, 40};
  }
  const float lon = std::atan2(d.x, d.z) + kPi;
  // atan2 can return exactly pi, which makes the quotient 6; the remainder brings it back to panel
  // 0. A point on +x has lon = 1.5 pi, 0.75 of a turn, hence 4.5 and panel 4.
  const int gore = int(lon / (2 * kPi) * 6.0f) % 6;
  static const Vec3 colours[6] = {Rgb255(230, 35, 35),   Rgb255(250, 250, 250), Rgb255(30, 90, 220),
                                  Rgb255(250, 250, 250), Rgb255(250, 205, 20),  Rgb255(250, 250, 250)};
  return {colours[gore], 0.7f, 40};
}

}  // namespace

// Smooth noise in 0..1: blends the lattice values at the eight corners of the unit cell around p,
// first along x, then y, then z. At a whole-numbered point it equals that point's lattice value.
float Noise3(Vec3 p) {
  // floor keeps the fractions in 0..1 for negative coordinates too; a cast would round those
  // towards zero.
  const int x0 = int(std::floor(p.x)), y0 = int(std::floor(p.y)), z0 = int(std::floor(p.z));
  // Smooth flattens the blend at the cell borders, so the cells do not show as creases.
  const float fx = Smooth(0, 1, p.x - float(x0)), fy = Smooth(0, 1, p.y - float(y0)),
              fz = Smooth(0, 1, p.z - float(z0));
  auto lerp = [](float a, float b, float t) { return a + (b - a) * t; };
  const float c00 = lerp(Lattice(x0, y0, z0), Lattice(x0 + 1, y0, z0), fx);
  const float c10 = lerp(Lattice(x0, y0 + 1, z0), Lattice(x0 + 1, y0 + 1, z0), fx);
  const float c01 = lerp(Lattice(x0, y0, z0 + 1), Lattice(x0 + 1, y0, z0 + 1), fx);
  const float c11 = lerp(Lattice(x0, y0 + 1, z0 + 1), Lattice(x0 + 1, y0 + 1, z0 + 1), fx);
  return lerp(lerp(c00, c10, fy), lerp(c01, c11, fy), fz);
}

// A plain unit sphere: land and sea are painted by GlobeSurface and have no relief.
Model MakeGlobeModel() {
  Model m;
  m.distance = [](Vec3 p) { return Sphere(p, 1.0f); };
  m.surface = GlobeSurface;
  m.boundRadius = 1.02f;
  return m;
}

Model MakeBeachBallModel() {
  Model m;
  m.distance = [](Vec3 p) { return Sphere(p, 1.0f); };
  m.surface = BeachBallSurface;
  m.boundRadius = 1.02f;
  return m;
}

Model MakeHandModel() {
  Model m;
  m.distance = [](Vec3 p) {
    // Palm, facing up, slightly cupped.
    float d = Box(p - Vec3{0, 0, 0}, {0.42f, 0.1f, 0.36f}, 0.09f);
    // Fingers, spread along +x, curling up at the tips.
    const float zs[4] = {0.27f, 0.09f, -0.09f, -0.27f};
    const float ls[4] = {0.36f, 0.44f, 0.42f, 0.32f};
    // Each finger is two capsules sharing the joint b, the second rising to the curled tip. The
    // factors 1.1 and 1.15 on z spread the fingers as they get longer.
    for (int i = 0; i < 4; ++i) {
      const Vec3 a{0.38f, 0.0f, zs[i]};
      const Vec3 b{0.38f + ls[i], 0.05f, zs[i] * 1.1f};
      const Vec3 c{0.38f + ls[i] + 0.2f, 0.2f, zs[i] * 1.15f};
      d = SmoothUnion(d, Capsule(p, a, b, 0.075f), 0.04f);
      d = SmoothUnion(d, Capsule(p, b, c, 0.068f), 0.03f);
    }
    // Thumb, towards the viewer.
    d = SmoothUnion(d, Capsule(p, {0.05f, 0.0f, 0.32f}, {0.3f, 0.08f, 0.55f}, 0.085f), 0.06f);
    d = SmoothUnion(d, Capsule(p, {0.3f, 0.08f, 0.55f}, {0.5f, 0.2f, 0.58f}, 0.075f), 0.03f);
    // Wrist and forearm going down and back.
    d = SmoothUnion(d, Capsule(p, {-0.35f, -0.02f, 0}, {-1.2f, -0.55f, 0}, 0.26f), 0.12f);
    return d;
  };
  m.surface = [](Vec3 p, Vec3) -> Surface {
    // The sleeve is the part of the forearm beyond x = -0.75, by colour alone.
    if (p.x < -0.75f) return {Rgb255(40, 80, 160), 0.1f, 10};  // sleeve
    return {Rgb255(238, 190, 150), 0.12f, 16};
  };
  // The forearm reaches farthest: its end is 1.32 from the origin, and with its radius of 0.26
  // that makes 1.58, just inside this bound.
  m.boundRadius = 1.6f;
  return m;
}

// Builds one entry per object, its model together with the view it is rendered in. The letters
// font is needed only here, for the toy block, whose masks are finished before the function
// returns.
std::vector<ObjectSheet> MakeObjectSheets(const Font& letters) {
  std::vector<ObjectSheet> sheets;
  // Sets what differs between the sheets from its arguments and gives all of them the same margin,
  // samples and outline. The model is moved into the sheet, so the caller's m must not be used
  // afterwards.
  auto add = [&](int id, const char* file, int fw, int fh, Model model, float elevation, float tilt, float lean,
                 Mat3 rest) {
    ObjectSheet s;
    s.id = id;
    s.file = file;
    s.model = std::move(model);
    s.setup.frameWidth = fw;
    s.setup.frameHeight = fh;
    s.setup.elevation = elevation;
    s.setup.axisTilt = tilt;
    s.setup.axisLean = lean;
    s.setup.rest = rest;
    s.setup.margin = 2;
    s.setup.options.samples = 4;
    s.setup.options.outline = 0.35f;
    sheets.push_back(std::move(s));
  };

  // 116: globe, axis leaning like the earth's.
  add(116, "globe.bmp", 48, 48, MakeGlobeModel(), 8, 0, -23.5f, Mat3{});

  // 129: lettered toy block.
  {
    // Held by a shared pointer that the surface function captures by value: the masks outlive this
    // block, and copies of the function share them.
    auto faces = std::make_shared<std::vector<LetterMask>>();
    // The order is the face number used below: A front (+z), B right (+x), C back, D left, E top,
    // F bottom.
    for (const char* l : {"A", "B", "C", "D", "E", "F"}) faces->push_back(MakeLetter(letters, l));
    Model m;
    m.distance = [](Vec3 p) { return Box(p, {0.6f, 0.6f, 0.6f}, 0.07f); };
    m.surface = [faces](Vec3 p, Vec3 n) -> Surface {
      // Which face, and where on it.
      const Vec3 a = Abs(n);
      int face;
      float u, v;
      // The largest component of the normal picks the face, also on the rounded edges; on a tie y
      // goes before x, and x before z.
      if (a.y >= a.x && a.y >= a.z) {
        face = n.y > 0 ? 4 : 5;
        u = p.x;
        v = -p.z * (n.y > 0 ? 1.0f : -1.0f);
      } else if (a.x >= a.z) {
        face = n.x > 0 ? 1 : 3;
        // The sign flips from one side to the opposite one, so that u runs to the right for
        // someone facing that side and the letters are not mirrored.
        u = n.x > 0 ? -p.z : p.z;
        v = p.y;
      } else {
        face = n.z > 0 ? 0 : 2;
        u = n.z > 0 ? p.x : -p.x;
        v = p.y;
      }
      static const Vec3 paint[6] = {Rgb255(220, 40, 40),  Rgb255(40, 95, 215),  Rgb255(40, 165, 60),
                                    Rgb255(245, 190, 20), Rgb255(235, 110, 25), Rgb255(150, 60, 190)};
      static const Vec3 ink[6] = {Rgb255(255, 240, 60), Rgb255(255, 255, 255), Rgb255(255, 255, 255),
                                  Rgb255(200, 30, 30),  Rgb255(255, 255, 255), Rgb255(255, 240, 60)};
      const float edge = std::max(std::fabs(u), std::fabs(v));
      // The faces reach 0.6 from the centre, so the rim is the outer 0.1.
      if (edge > 0.5f) return {Rgb255(235, 200, 140), 0.2f, 16};  // wooden rim
      const float cover = (*faces)[size_t(face)].At(u / 0.46f, v / 0.46f);
      // Within the rim the letter box spans 0.46 each way. The narrow step from 0.35 to 0.65
      // sharpens the blended coverage but keeps a soft edge between paint and ink.
      return {Mix(paint[face], ink[face], Smooth(0.35f, 0.65f, cover)), 0.35f, 30};
    };
    m.boundRadius = 1.06f;
    add(129, "toy_block.bmp", 48, 48, std::move(m), 28, 0, 0, RotateY(Radians(25)));
  }

  // 144: beach ball.
  add(144, "beach_ball.bmp", 72, 72, MakeBeachBallModel(), 10, 35, -20, Mat3{});

  // 133: chair.
  {
    Model m;
    m.distance = ChairDistance;
    m.surface = ChairSurface;
    m.boundRadius = 1.2f;
    add(133, "chair.bmp", 48, 48, std::move(m), 22, 0, 0, RotateY(Radians(35)));
  }

  // 137: crescent moon with a face.
  {
    Model m;
    m.distance = [](Vec3 p) { return Extrude(Crescent2D(p.x, p.y), p.z, 0.2f, 0.14f); };
    m.surface = [](Vec3 p, Vec3 n) -> Surface {
      const Vec3 base = Mix(Rgb255(250, 215, 70), Rgb255(255, 235, 120), Noise3(p * 7.0f));
      // The flat sides face along z, and fabs paints the face on both of them, leaving the rounded
      // edge plain.
      if (std::fabs(n.z) > 0.55f) {
        // Closed eye: a short arc; a rosy cheek below it; a smile by the lips.
        const float ex = p.x + 0.56f, ey = p.y - 0.24f;
        // Distance to a circle of radius 0.13 whose centre is 0.12 below the eye; the height
        // condition keeps only its upper part, which makes the closed lid.
        const float arc = std::fabs(std::sqrt(ex * ex + (ey + 0.12f) * (ey + 0.12f)) - 0.13f);
        if (arc < 0.04f && ey > -0.05f) return {Rgb255(110, 60, 15), 0, 10};
        const float cheek = Length(Vec3{p.x + 0.56f, p.y + 0.08f, 0});
        // Pink in the middle and the base colour at radius 0.12, so the cheek has no visible
        // border.
        if (cheek < 0.12f) return {Mix(Rgb255(250, 140, 90), base, cheek / 0.12f), 0.1f, 10};
        const float mx = p.x + 0.44f, my = p.y + 0.3f;
        // A short parabola, higher at both ends than in the middle: 1.6 * 0.13² lifts them by
        // 0.027.
        if (std::fabs(my - 1.6f * mx * mx) < 0.032f && std::fabs(mx) < 0.13f) return {Rgb255(140, 60, 30), 0, 10};
      }
      return {base, 0.25f, 20, 0.12f};
    };
    m.boundRadius = 1.12f;
    add(137, "moon.bmp", 48, 48, std::move(m), 6, 0, 0, Mat3{});
  }

  // 136: alarm clock.
  {
    Model m;
    m.distance = ClockDistance;
    m.surface = ClockSurface;
    m.boundRadius = 1.15f;
    add(136, "alarm_clock.bmp", 48, 48, std::move(m), 10, 0, 0, Mat3{});
  }

  // 138: small car, seen from low down so it fits its wide, flat frame.
  {
    Model m;
    m.distance = CarDistance;
    m.surface = CarSurface;
    m.boundRadius = 1.15f;
    add(138, "car.bmp", 72, 28, std::move(m), 6, 0, 0, Mat3{});
  }

  // 142: clothes iron.
  {
    Model m;
    m.distance = IronDistance;
    m.surface = IronSurface;
    m.boundRadius = 1.2f;
    add(142, "iron.bmp", 64, 64, std::move(m), 24, 0, 0, RotateY(Radians(-30)));
  }

  // 135: human head.
  {
    Model m;
    m.distance = HeadDistance;
    m.surface = HeadSurface;
    m.boundRadius = 1.25f;
    add(135, "head.bmp", 48, 48, std::move(m), 6, 0, 0, Mat3{});
  }
  return sheets;
}

}  // namespace art
