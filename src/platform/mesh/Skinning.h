// The skinning routine on its own: positions (and normals) of a mesh deformed by the world
// matrices of its joint slots, in the renderer's linear-blend form. Any thread (it keeps a scratch
// array per thread, so a call allocates only when a mesh needs more than the thread has seen).
//
// A vertex is first moved by the blend shapes (bind position plus each shape's offset times its
// weight), then placed by the sum over its four influences of weight * jointWorld[j] * inverseBind[j].
// The weights are divided by their sum when they do not add up to 1. An influence is left out when
// its weight is not a positive finite number, its joint index has no slot (not below both
// jointWorld.size() and inverseBindMatrices.size()), or its skin matrix is not finite. An empty slot
// (nullptr) is the bind pose: its share of the vertex is placed by `bindPose`, where a bone left at
// its rest pose would put it. A vertex with no influence left, and every vertex of a mesh without
// joints or weights, is placed by `bindPose` alone. Normals (only when the mesh has one per vertex)
// follow the same blended matrix through its cofactor matrix, so non-uniform scale keeps them
// perpendicular, and come out of unit length.
#pragma once

#include <vector>

#include "platform/Math.h"
#include "platform/mesh/Mesh.h"

namespace engine {

class Skinning {
 public:
  // The bind pose is the identity: an empty slot keeps the bind position as it is.
  static void Deform(const Mesh& mesh, const std::vector<const Mat4*>& jointWorld, const std::vector<float>& shapeWeights,
                     std::vector<Vec3>& positions, std::vector<Vec3>* normals);
  static void Deform(const Mesh& mesh, const std::vector<const Mat4*>& jointWorld, const std::vector<float>& shapeWeights,
                     const Mat4& bindPose, std::vector<Vec3>& positions, std::vector<Vec3>* normals);
};

}  // namespace engine
