#include "MeshBuilder.h"

#include <cmath>

namespace avatar_gen {

namespace {
constexpr float kPi = 3.14159265358979f;

// Any unit vector at right angles to `axis`.
Vec3 Perpendicular(Vec3 axis) {
  const Vec3 helper = std::fabs(axis.y) < 0.9f ? Vec3{0, 1, 0} : Vec3{1, 0, 0};
  return Normalized(engine::Cross(axis, helper));
}
}  // namespace

Vec3 Normalized(Vec3 v) {
  const float length = engine::Length(v);
  return length > 0 ? v * (1.0f / length) : Vec3{0, 1, 0};
}

Binding Binding::Blend(uint16_t a, uint16_t b, float t) {
  if (t <= 0) return Rigid(a);
  if (t >= 1) return Rigid(b);
  return Binding{{a, b, 0, 0}, {1 - t, t, 0, 0}};
}

uint32_t MeshBuilder::AddVertex(Vec3 position, Vec3 normal, int paletteCell, const BindingAt& bind) {
  const Binding binding = bind(position);
  positions.push_back(position);
  normals.push_back(Normalized(normal));
  const float cell = 1.0f / static_cast<float>(paletteColumns_);
  uvs.push_back(Vec2{(static_cast<float>(paletteCell % paletteColumns_) + 0.5f) * cell,
                     (static_cast<float>(paletteCell / paletteColumns_) + 0.5f) * cell});
  joints.push_back(binding.joints);
  weights.push_back(binding.weights);
  for (auto& deltas : shapeDeltas) deltas.push_back(Vec3::Zero());
  return static_cast<uint32_t>(positions.size() - 1);
}

MeshBuilder::Range MeshBuilder::AddBox(Vec3 c, Vec3 h, int paletteCell, const BindingAt& bind) {
  Range range{static_cast<uint32_t>(positions.size()), 0};
  // Each face: its normal and two in-plane axes, so that u x v = normal (counter-clockwise outside).
  struct Face {
    Vec3 n, u, v;
  };
  const Face faces[6] = {{{1, 0, 0}, {0, 0, -1}, {0, 1, 0}},  {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
                         {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}},  {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
                         {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},   {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}}};
  for (const Face& f : faces) {
    const Vec3 center = c + Scale(f.n, h);
    const Vec3 du = Scale(f.u, h);
    const Vec3 dv = Scale(f.v, h);
    const uint32_t a = AddVertex(center - du - dv, f.n, paletteCell, bind);
    const uint32_t b = AddVertex(center + du - dv, f.n, paletteCell, bind);
    const uint32_t d = AddVertex(center + du + dv, f.n, paletteCell, bind);
    const uint32_t e = AddVertex(center - du + dv, f.n, paletteCell, bind);
    AddQuad(a, b, d, e);
  }
  range.count = static_cast<uint32_t>(positions.size()) - range.first;
  return range;
}

MeshBuilder::Range MeshBuilder::AddCylinder(Vec3 from, Vec3 to, float r0, float r1, int segments, bool capped,
                                            int paletteCell, const BindingAt& bind) {
  Range range{static_cast<uint32_t>(positions.size()), 0};
  const Vec3 axis = Normalized(to - from);
  const Vec3 side = Perpendicular(axis);
  const Vec3 other = engine::Cross(axis, side);
  const uint32_t ring0 = static_cast<uint32_t>(positions.size());
  for (int end = 0; end < 2; ++end) {
    for (int s = 0; s < segments; ++s) {
      const float angle = 2 * kPi * static_cast<float>(s) / static_cast<float>(segments);
      const Vec3 radial = side * std::cos(angle) + other * std::sin(angle);
      const Vec3 point = end == 0 ? from + radial * r0 : to + radial * r1;
      AddVertex(point, radial, paletteCell, bind);
    }
  }
  const auto at = [&](int end, int s) { return ring0 + static_cast<uint32_t>(end * segments + s % segments); };
  for (int s = 0; s < segments; ++s) AddQuad(at(0, s), at(0, s + 1), at(1, s + 1), at(1, s));
  if (capped) {
    const uint32_t bottom = AddVertex(from, axis * -1.0f, paletteCell, bind);
    const uint32_t top = AddVertex(to, axis, paletteCell, bind);
    for (int s = 0; s < segments; ++s) {
      AddTriangle(bottom, at(0, s + 1), at(0, s));
      AddTriangle(top, at(1, s), at(1, s + 1));
    }
  }
  range.count = static_cast<uint32_t>(positions.size()) - range.first;
  return range;
}

void MeshBuilder::ScaleDepth(Range range, float factor) {
  for (uint32_t i = range.first; i < range.first + range.count; ++i) {
    positions[i].z *= factor;
    normals[i] = Normalized(Vec3{normals[i].x, normals[i].y, normals[i].z / factor});
  }
}

MeshBuilder::Range MeshBuilder::AddSphere(Vec3 c, Vec3 radii, int rings, int segments, int paletteCell,
                                          const BindingAt& bind) {
  Range range{static_cast<uint32_t>(positions.size()), 0};
  const uint32_t first = static_cast<uint32_t>(positions.size());
  const uint32_t top = AddVertex(c + Vec3{0, radii.y, 0}, {0, 1, 0}, paletteCell, bind);
  for (int r = 1; r < rings; ++r) {
    const float polar = kPi * static_cast<float>(r) / static_cast<float>(rings);
    for (int s = 0; s < segments; ++s) {
      const float azimuth = 2 * kPi * static_cast<float>(s) / static_cast<float>(segments);
      const Vec3 unit{std::sin(polar) * std::sin(azimuth), std::cos(polar), std::sin(polar) * std::cos(azimuth)};
      AddVertex(c + Scale(unit, radii), unit, paletteCell, bind);
    }
  }
  const uint32_t bottom = AddVertex(c - Vec3{0, radii.y, 0}, {0, -1, 0}, paletteCell, bind);
  const auto at = [&](int ring, int s) {
    return first + 1 + static_cast<uint32_t>((ring - 1) * segments + s % segments);
  };
  for (int s = 0; s < segments; ++s) AddTriangle(top, at(1, s), at(1, s + 1));
  for (int r = 1; r + 1 < rings; ++r) {
    for (int s = 0; s < segments; ++s) AddQuad(at(r, s), at(r + 1, s), at(r + 1, s + 1), at(r, s + 1));
  }
  for (int s = 0; s < segments; ++s) AddTriangle(bottom, at(rings - 1, s + 1), at(rings - 1, s));
  range.count = static_cast<uint32_t>(positions.size()) - range.first;
  return range;
}

MeshBuilder::Range MeshBuilder::AddGrid(int rows, int columns, bool closed,
                                        const std::function<Vec3(int, int)>& at, Vec3 inside, int paletteCell,
                                        const BindingAt& bind) {
  Range range{static_cast<uint32_t>(positions.size()), 0};
  const uint32_t first = range.first;
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      const Vec3 p = at(r, c);
      Vec3 outward = p - inside;
      outward.y = 0;
      AddVertex(p, outward, paletteCell, bind);
    }
  }
  const auto index = [&](int r, int c) { return first + static_cast<uint32_t>(r * columns + c % columns); };
  const int spans = closed ? columns : columns - 1;
  for (int r = 0; r + 1 < rows; ++r) {
    for (int c = 0; c < spans; ++c) AddQuad(index(r, c), index(r + 1, c), index(r + 1, c + 1), index(r, c + 1));
  }
  range.count = static_cast<uint32_t>(positions.size()) - range.first;
  return range;
}

size_t MeshBuilder::AddBlendShape(std::string name) {
  shapeNames.push_back(std::move(name));
  shapeDeltas.emplace_back(positions.size(), Vec3::Zero());
  return shapeNames.size() - 1;
}

void MeshBuilder::SetDelta(size_t shape, uint32_t vertex, Vec3 delta) { shapeDeltas.at(shape).at(vertex) = delta; }

}  // namespace avatar_gen
