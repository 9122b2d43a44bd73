// Mesh data in the form a renderer uploads as it is: one array per vertex attribute (positions,
// normals, UVs, four joint indices and four weights per vertex), triangle indices, the inverse bind
// matrix of each joint slot, and blend shapes as position offsets (the mouth and the eyes). Every
// array that is not empty has one element per vertex. Immutable once decoded; any thread.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Math.h"
#include "platform/assets/Asset.h"

namespace engine {

struct BlendShape {
  std::string name;
  std::vector<Vec3> deltaPositions;  // one per vertex
};

class Mesh : public Asset {
 public:
  Mesh() = default;
  explicit Mesh(std::string name) : Asset(std::move(name)) {}
  AssetKind kind() const override { return AssetKind::Mesh; }
  using Asset::SetAssetName;

  size_t vertexCount() const { return positions.size(); }
  // Joint indices below inverseBindMatrices.size(), attribute arrays empty or one per vertex,
  // triangle indices below the vertex count and a multiple of three, blend shapes one offset per
  // vertex. The decoder refuses a mesh that fails this.
  bool Valid(std::string* why = nullptr) const;

  std::vector<Vec3> positions;
  std::vector<Vec3> normals;
  std::vector<Vec2> uvs;
  std::vector<std::array<uint16_t, 4>> joints;
  std::vector<std::array<float, 4>> weights;
  std::vector<uint32_t> indices;
  std::vector<Mat4> inverseBindMatrices;
  std::vector<BlendShape> blendShapes;
};

}  // namespace engine
