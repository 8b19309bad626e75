// Small vector and rotation types for the art generators' software renderer.
#pragma once

#include <algorithm>
#include <cmath>

namespace art {

constexpr float kPi = 3.14159265358979f;

struct Vec3 {
  float x = 0, y = 0, z = 0;
  constexpr Vec3() = default;
  constexpr Vec3(float ax, float ay, float az) : x(ax), y(ay), z(az) {}
  constexpr Vec3 operator+(Vec3 o) const { return {x + o.x, y + o.y, z + o.z}; }
  constexpr Vec3 operator-(Vec3 o) const { return {x - o.x, y - o.y, z - o.z}; }
  constexpr Vec3 operator-() const { return {-x, -y, -z}; }
  constexpr Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
  // Component by component, as for tinting a colour; Dot and Cross are the vector products.
  constexpr Vec3 operator*(Vec3 o) const { return {x * o.x, y * o.y, z * o.z}; }
  constexpr Vec3 operator/(float s) const { return {x / s, y / s, z / s}; }
  constexpr Vec3 operator/(Vec3 o) const { return {x / o.x, y / o.y, z / o.z}; }
  Vec3& operator+=(Vec3 o) {
    x += o.x;
    y += o.y;
    z += o.z;
    return *this;
  }
};

inline float Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// Right-handed: the cross product of +x and +y is +z.
inline Vec3 Cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline float Length(Vec3 a) { return std::sqrt(Dot(a, a)); }
// A zero vector comes back as zero instead of dividing by zero and spreading NaN.
inline Vec3 Normalize(Vec3 a) {
  const float l = Length(a);
  return l > 0 ? a / l : Vec3{0, 0, 0};
}
inline Vec3 Abs(Vec3 a) { return {std::fabs(a.x), std::fabs(a.y), std::fabs(a.z)}; }
// Raises each component to at least m; with m = 0 negative components become 0.
inline Vec3 Max(Vec3 a, float m) { return {std::max(a.x, m), std::max(a.y, m), std::max(a.z, m)}; }
// t is not clamped: 0 gives a, 1 gives b, and values outside 0..1 go beyond them.
inline Vec3 Mix(Vec3 a, Vec3 b, float t) { return a + (b - a) * t; }
inline float Clamp01(float v) { return std::min(1.0f, std::max(0.0f, v)); }
inline float Smooth(float e0, float e1, float v) {
  const float t = Clamp01((v - e0) / (e1 - e0));
  return t * t * (3 - 2 * t);
}
inline float Radians(float degrees) { return degrees * kPi / 180.0f; }

// A 3x3 rotation, rows r[0..2]; Apply multiplies a column vector.
struct Mat3 {
  // Starts as the identity, so Mat3{} means no rotation.
  Vec3 r[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  Vec3 Apply(Vec3 v) const { return {Dot(r[0], v), Dot(r[1], v), Dot(r[2], v)}; }
  // The inverse of a rotation is its transpose.
  Vec3 ApplyInverse(Vec3 v) const { return r[0] * v.x + r[1] * v.y + r[2] * v.z; }
  // The right factor acts first: (a * b).Apply(v) equals a.Apply(b.Apply(v)). c0 to c2 are the
  // columns of o.
  Mat3 operator*(const Mat3& o) const {
    Mat3 m;
    for (int i = 0; i < 3; ++i) {
      const Vec3 c0{o.r[0].x, o.r[1].x, o.r[2].x};
      const Vec3 c1{o.r[0].y, o.r[1].y, o.r[2].y};
      const Vec3 c2{o.r[0].z, o.r[1].z, o.r[2].z};
      m.r[i] = {Dot(r[i], c0), Dot(r[i], c1), Dot(r[i], c2)};
    }
    return m;
  }
};

// Angles are in radians. A positive angle turns +y towards +z.
inline Mat3 RotateX(float a) {
  const float c = std::cos(a), s = std::sin(a);
  Mat3 m;
  m.r[0] = {1, 0, 0};
  m.r[1] = {0, c, -s};
  m.r[2] = {0, s, c};
  return m;
}
// A positive angle turns +z towards +x.
inline Mat3 RotateY(float a) {
  const float c = std::cos(a), s = std::sin(a);
  Mat3 m;
  m.r[0] = {c, 0, s};
  m.r[1] = {0, 1, 0};
  m.r[2] = {-s, 0, c};
  return m;
}
// A positive angle turns +x towards +y.
inline Mat3 RotateZ(float a) {
  const float c = std::cos(a), s = std::sin(a);
  Mat3 m;
  m.r[0] = {c, -s, 0};
  m.r[1] = {s, c, 0};
  m.r[2] = {0, 0, 1};
  return m;
}

}  // namespace art
