// Small vector and rotation types for transforms.
#pragma once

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

}  // namespace engine
