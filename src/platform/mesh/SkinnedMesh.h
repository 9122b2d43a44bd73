// A mesh deformed by bones: the mesh, the root bone and one bone node per joint slot of the mesh.
// A slot may be empty; its vertices then keep their bind position for that joint's share. Deform
// computes world-space positions (and normals) from the bones' current world matrices; the
// headless scene runs it only where asked (tests, cloth). Prefab fields: "mesh" (resource),
// "rootBone" (path), "bones" (array of paths, "" for an empty slot). Main thread only.
#pragma once

#include <vector>

#include "platform/Component.h"
#include "platform/Handle.h"
#include "platform/Math.h"
#include "platform/mesh/Mesh.h"

namespace engine {

class Node;

class SkinnedMesh : public CloneableComponent<SkinnedMesh> {
 public:
  std::shared_ptr<const Mesh> mesh;
  Handle<Node> rootBone;
  std::vector<Handle<Node>> bones;
  // One weight per blend shape of the mesh (0..1); missing entries count 0.
  std::vector<float> blendShapeWeights;

  void VisitReferences(ReferenceMap& refs) override;

  // World-space positions of every vertex (blend shapes, then skin); normals when asked.
  // Without a mesh, both come out empty.
  void Deform(std::vector<Vec3>& positions, std::vector<Vec3>* normals = nullptr) const;

  static void RegisterType();
};

// The skinning routine on its own: positions (and normals) of `mesh` deformed by the world
// matrices of its joint slots (an empty slot is given as nullptr and counts as the bind pose).
class Skinning {
 public:
  static void Deform(const Mesh& mesh, const std::vector<const Mat4*>& jointWorld, const std::vector<float>& shapeWeights,
                     std::vector<Vec3>& positions, std::vector<Vec3>* normals);
};

}  // namespace engine
