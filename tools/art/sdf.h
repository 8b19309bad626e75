// Signed distance primitives and combinators from which the objects are
// modelled (distances in model units; negative inside).
#pragma once

#include "math3d.h"

namespace art::sdf {

inline float Sphere(Vec3 p, float r) { return Length(p) - r; }

// Box of half-sizes b with edges rounded by r (r inside b).
inline float Box(Vec3 p, Vec3 b, float r = 0) {
  const Vec3 q = Abs(p) - b + Vec3{r, r, r};
  return Length(Max(q, 0)) + std::min(std::max(q.x, std::max(q.y, q.z)), 0.0f) - r;
}

// Capsule from a to b of radius r.
inline float Capsule(Vec3 p, Vec3 a, Vec3 b, float r) {
  const Vec3 pa = p - a, ba = b - a;
  const float h = Clamp01(Dot(pa, ba) / Dot(ba, ba));
  return Length(pa - ba * h) - r;
}

// Capsule whose radius goes from ra at a to rb at b (a cone with round ends, near enough).
inline float TaperedCapsule(Vec3 p, Vec3 a, Vec3 b, float ra, float rb) {
  const Vec3 pa = p - a, ba = b - a;
  const float h = Clamp01(Dot(pa, ba) / Dot(ba, ba));
  return Length(pa - ba * h) - (ra + (rb - ra) * h);
}

// Cylinder along y, radius r, half-height h, edges rounded by e.
inline float CylinderY(Vec3 p, float r, float h, float e = 0) {
  const float dx = std::sqrt(p.x * p.x + p.z * p.z) - r + e;
  const float dy = std::fabs(p.y) - h + e;
  return std::min(std::max(dx, dy), 0.0f) +
         std::sqrt(std::max(dx, 0.0f) * std::max(dx, 0.0f) + std::max(dy, 0.0f) * std::max(dy, 0.0f)) - e;
}
// Cylinder along z (a disc facing the viewer at rest).
inline float CylinderZ(Vec3 p, float r, float h, float e = 0) { return CylinderY({p.x, p.z, p.y}, r, h, e); }
// Cylinder along x (an axle).
inline float CylinderX(Vec3 p, float r, float h, float e = 0) { return CylinderY({p.y, p.x, p.z}, r, h, e); }

// Torus in the xz plane: ring radius R, tube radius r.
inline float TorusY(Vec3 p, float R, float r) {
  const float q = std::sqrt(p.x * p.x + p.z * p.z) - R;
  return std::sqrt(q * q + p.y * p.y) - r;
}
// Torus in the xy plane (facing the viewer).
inline float TorusZ(Vec3 p, float R, float r) { return TorusY({p.x, p.z, p.y}, R, r); }

// Ellipsoid of radii r (a bound, good enough for marching with small steps).
inline float Ellipsoid(Vec3 p, Vec3 r) {
  const float k0 = Length(p / r);
  const float k1 = Length(p / (r * r));
  return k1 > 0 ? k0 * (k0 - 1.0f) / k1 : -std::min(r.x, std::min(r.y, r.z));
}

// A 2D distance swept along z with half-depth h and rounding e.
inline float Extrude(float d2, float z, float h, float e) {
  const float wx = d2 + e, wy = std::fabs(z) - h + e;
  return std::min(std::max(wx, wy), 0.0f) +
         std::sqrt(std::max(wx, 0.0f) * std::max(wx, 0.0f) + std::max(wy, 0.0f) * std::max(wy, 0.0f)) - e;
}

inline float Union(float a, float b) { return std::min(a, b); }
inline float Subtract(float a, float b) { return std::max(a, -b); }
inline float Intersect(float a, float b) { return std::max(a, b); }
inline float SmoothUnion(float a, float b, float k) {
  const float h = Clamp01(0.5f + 0.5f * (b - a) / k);
  return b + (a - b) * h - k * h * (1.0f - h);
}
inline float SmoothSubtract(float a, float b, float k) { return -SmoothUnion(-a, b, k); }

}  // namespace art::sdf
