// Builds the triangles of a stylised figure from simple shapes (boxes, open or closed cylinders,
// spheres and free grids), each vertex bound to up to four bones with weights and coloured by a
// cell of the shared palette texture (its UV is the cell's centre). Blend shapes are position
// offsets per vertex, named, filled by the caller for the vertices it adds.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/Math.h"

namespace avatar_gen {

using engine::Vec2;
using engine::Vec3;

// Up to four (joint slot, weight) pairs; unused slots weigh 0.
struct Binding {
  std::array<uint16_t, 4> joints{0, 0, 0, 0};
  std::array<float, 4> weights{1, 0, 0, 0};

  static Binding Rigid(uint16_t joint) { return Binding{{joint, 0, 0, 0}, {1, 0, 0, 0}}; }
  // `a` with weight 1 - t, `b` with weight t.
  static Binding Blend(uint16_t a, uint16_t b, float t);
};

class MeshBuilder {
 public:
  using BindingAt = std::function<Binding(Vec3 position)>;
  struct Range {
    uint32_t first = 0;
    uint32_t count = 0;
  };

  // The palette is a square grid of `paletteColumns` x `paletteColumns` colour cells.
  explicit MeshBuilder(int paletteColumns) : paletteColumns_(paletteColumns) {}

  Range AddBox(Vec3 center, Vec3 halfExtents, int paletteCell, const BindingAt& bind);
  // A tube from `from` to `to` with the given end radii; `capped` closes both ends.
  Range AddCylinder(Vec3 from, Vec3 to, float radiusFrom, float radiusTo, int segments, bool capped,
                    int paletteCell, const BindingAt& bind);
  // Flattens a part front to back: z of its vertices scaled about z = 0, normals corrected, so a
  // round tube becomes an elliptic one (a waist as deep as the chest above it).
  void ScaleDepth(Range range, float factor);
  Range AddSphere(Vec3 center, Vec3 radii, int rings, int segments, int paletteCell, const BindingAt& bind);
  // A grid of rows x columns vertices at `at(row, column)`; `closed` joins the last column to the
  // first (a skirt), so the seam has no duplicate vertices. Normals point away from `inside`.
  Range AddGrid(int rows, int columns, bool closed, const std::function<Vec3(int row, int column)>& at, Vec3 inside,
                int paletteCell, const BindingAt& bind);

  // Adds an empty blend shape (every vertex, also those added later, starts with no offset).
  size_t AddBlendShape(std::string name);
  void SetDelta(size_t shape, uint32_t vertex, Vec3 delta);

  size_t vertexCount() const { return positions.size(); }

  std::vector<Vec3> positions;
  std::vector<Vec3> normals;
  std::vector<Vec2> uvs;
  std::vector<std::array<uint16_t, 4>> joints;
  std::vector<std::array<float, 4>> weights;
  std::vector<uint32_t> indices;
  std::vector<std::string> shapeNames;
  std::vector<std::vector<Vec3>> shapeDeltas;

 private:
  uint32_t AddVertex(Vec3 position, Vec3 normal, int paletteCell, const BindingAt& bind);
  void AddTriangle(uint32_t a, uint32_t b, uint32_t c) { indices.insert(indices.end(), {a, b, c}); }
  void AddQuad(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    AddTriangle(a, b, c);
    AddTriangle(a, c, d);
  }

  int paletteColumns_;
};

Vec3 Normalized(Vec3 v);

}  // namespace avatar_gen
