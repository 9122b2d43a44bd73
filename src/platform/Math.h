// Small vector, rotation and matrix types for transforms and meshes.
#pragma once

#include <array>
#include <cmath>

namespace engine {

struct Vec3 {
  float x = 0, y = 0, z = 0;

  friend Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
  friend Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
  friend Vec3 operator*(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
  friend Vec3 Scale(Vec3 a, Vec3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
  friend bool operator==(Vec3 a, Vec3 b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
  static Vec3 Zero() { return {0, 0, 0}; }
  static Vec3 One() { return {1, 1, 1}; }
};

struct Quat {
  float x = 0, y = 0, z = 0, w = 1;

  static Quat Identity() { return {0, 0, 0, 1}; }
  // Rotation in degrees about the z, then x, then y axis, as 3D engines order Euler angles.
  static Quat Euler(float xDeg, float yDeg, float zDeg) {
    const float k = 3.14159265358979f / 360.0f;
    const float cx = std::cos(xDeg * k), sx = std::sin(xDeg * k);
    const float cy = std::cos(yDeg * k), sy = std::sin(yDeg * k);
    const float cz = std::cos(zDeg * k), sz = std::sin(zDeg * k);
    return {sx * cy * cz + cx * sy * sz, cx * sy * cz - sx * cy * sz, cx * cy * sz - sx * sy * cz,
            cx * cy * cz + sx * sy * sz};
  }
  friend Quat operator*(Quat a, Quat b) {
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
  }
  Vec3 Rotate(Vec3 v) const {
    const Vec3 u{x, y, z};
    const Vec3 t = Cross(u, v) * 2.0f;
    return v + t * w + Cross(u, t);
  }
  friend bool operator==(Quat a, Quat b) { return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w; }

 private:
  static Vec3 Cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
};

struct Vec2 {
  float x = 0, y = 0;
  friend bool operator==(Vec2 a, Vec2 b) { return a.x == b.x && a.y == b.y; }
};

inline float Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 Cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline float Length(Vec3 a) { return std::sqrt(Dot(a, a)); }

// A 4x4 matrix, column-major (m[column * 4 + row]), as renderers upload it; points are columns.
struct Mat4 {
  std::array<float, 16> m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

  static Mat4 Identity() { return {}; }
  // Translation * rotation * scale.
  static Mat4 FromTRS(Vec3 t, Quat r, Vec3 s) {
    const float x = r.x, y = r.y, z = r.z, w = r.w;
    Mat4 out;
    out.m = {(1 - 2 * (y * y + z * z)) * s.x, (2 * (x * y + z * w)) * s.x, (2 * (x * z - y * w)) * s.x, 0,
             (2 * (x * y - z * w)) * s.y, (1 - 2 * (x * x + z * z)) * s.y, (2 * (y * z + x * w)) * s.y, 0,
             (2 * (x * z + y * w)) * s.z, (2 * (y * z - x * w)) * s.z, (1 - 2 * (x * x + y * y)) * s.z, 0,
             t.x, t.y, t.z, 1};
    return out;
  }
  friend Mat4 operator*(const Mat4& a, const Mat4& b) {
    Mat4 out;
    for (int c = 0; c < 4; ++c) {
      for (int r = 0; r < 4; ++r) {
        float v = 0;
        for (int k = 0; k < 4; ++k) v += a.m[k * 4 + r] * b.m[c * 4 + k];
        out.m[c * 4 + r] = v;
      }
    }
    return out;
  }
  Vec3 MultiplyPoint(Vec3 p) const {
    return {m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12], m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
            m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]};
  }
  Vec3 MultiplyVector(Vec3 v) const {
    return {m[0] * v.x + m[4] * v.y + m[8] * v.z, m[1] * v.x + m[5] * v.y + m[9] * v.z,
            m[2] * v.x + m[6] * v.y + m[10] * v.z};
  }
  // Column 0, 1 or 2: where the matrix sends the x, y or z axis (scale included).
  Vec3 Axis(int i) const { return {m[i * 4], m[i * 4 + 1], m[i * 4 + 2]}; }
  Vec3 Translation() const { return {m[12], m[13], m[14]}; }
  // The longest of the three axes: how much the matrix stretches a radius at most.
  float MaxAxisScale() const {
    const float a = std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]);
    const float b = std::sqrt(m[4] * m[4] + m[5] * m[5] + m[6] * m[6]);
    const float c = std::sqrt(m[8] * m[8] + m[9] * m[9] + m[10] * m[10]);
    return a > b ? (a > c ? a : c) : (b > c ? b : c);
  }
  // The inverse of an affine matrix (the bottom row taken as 0 0 0 1), shear and non-uniform
  // scale included; a singular matrix gives the identity and false in `ok`.
  Mat4 AffineInverse(bool* ok = nullptr) const {
    const Vec3 c0 = Axis(0), c1 = Axis(1), c2 = Axis(2);
    // The rows of the inverse of the 3x3 part are the cross products of its columns over the determinant.
    const Vec3 r0 = Cross(c1, c2), r1 = Cross(c2, c0), r2 = Cross(c0, c1);
    const float det = c0.x * r0.x + c0.y * r0.y + c0.z * r0.z;
    if (!(std::fabs(det) > 1e-30f) || !std::isfinite(det)) {
      if (ok) *ok = false;
      return Identity();
    }
    const float k = 1.0f / det;
    Mat4 out;
    out.m = {r0.x * k, r1.x * k, r2.x * k, 0, r0.y * k, r1.y * k, r2.y * k, 0,
             r0.z * k, r1.z * k, r2.z * k, 0, 0, 0, 0, 1};
    const Vec3 t = out.MultiplyVector(Translation());
    out.m[12] = -t.x;
    out.m[13] = -t.y;
    out.m[14] = -t.z;
    if (ok) *ok = true;
    return out;
  }
};

}  // namespace engine
