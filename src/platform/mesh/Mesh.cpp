/*
 * Checks a mesh's arrays against one another, so that indexing by vertex, joint slot or triangle
 * corner stays in range. Valid stops at the first mismatch and describes that one only.
 */
#include "platform/mesh/Mesh.h"

namespace engine {

namespace {

// Returns false so a check can return its result directly; a null why drops the text.
bool Fail(std::string* why, std::string text) {
  if (why) *why = std::move(text);
  return false;
}

}  // namespace

bool Mesh::Valid(std::string* why) const {
  const size_t n = positions.size();
  const auto perVertex = [&](size_t size, const char* what) {
    // An empty array means the mesh lacks that attribute; a partly filled one is refused.
    return size == 0 || size == n ? true
                                  : Fail(why, std::string(what) + ": " + std::to_string(size) + " for " +
                                                  std::to_string(n) + " vertices");
  };
  if (!perVertex(normals.size(), "normals") || !perVertex(uvs.size(), "uvs") ||
      !perVertex(joints.size(), "joints") || !perVertex(weights.size(), "weights")) {
    return false;
  }
  const size_t slots = inverseBindMatrices.size();
  for (size_t v = 0; v < joints.size(); ++v) {
    // Weights are not consulted, so even a joint with weight 0 must name an existing slot.
    for (const uint16_t j : joints[v]) {
      if (j >= slots) {
        return Fail(why, "vertex " + std::to_string(v) + " names joint " + std::to_string(j) + " of " +
                             std::to_string(slots));
      }
    }
  }
  if (indices.size() % 3 != 0) return Fail(why, std::to_string(indices.size()) + " indices are no whole triangles");
  for (size_t i = 0; i < indices.size(); ++i) {
    // A mesh without vertices passes only if it has no indices either.
    if (indices[i] >= n) {
      return Fail(why, "index " + std::to_string(i) + " is " + std::to_string(indices[i]) + " of " +
                           std::to_string(n) + " vertices");
    }
  }
  for (const BlendShape& shape : blendShapes) {
    // Unlike normals or uvs, offsets may not be left empty unless the mesh has no vertices.
    if (shape.deltaPositions.size() != n) {
      return Fail(why, "blend shape \"" + shape.name + "\": " + std::to_string(shape.deltaPositions.size()) +
                           " offsets for " + std::to_string(n) + " vertices");
    }
  }
  return true;
}

}  // namespace engine
