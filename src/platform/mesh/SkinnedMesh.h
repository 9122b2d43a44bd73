// A mesh deformed by bones: the mesh, the root bone and one bone node per joint slot of the mesh.
// A slot may be empty (never set, or its bone destroyed); its vertices then keep their bind
// position for that joint's share, placed by this node's world matrix: where a bone at its rest
// pose puts it, since at rest every bone's world matrix times its inverse bind matrix is the mesh
// node's world matrix. A joint index past the end of the bone list is left out (see Skinning).
// A mesh without joints is placed by the node's world matrix alone. Deform computes world-space
// positions (and normals) from the bones' current world matrices; the headless scene runs it only
// where asked (tests, cloth). Prefab fields: "mesh" (resource), "rootBone" (path), "bones" (array
// of paths, "" for an empty slot). Main thread only.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "platform/Component.h"
#include "platform/Handle.h"
#include "platform/Math.h"
#include "platform/mesh/Mesh.h"
#include "platform/mesh/Skinning.h"

namespace engine {

class Node;

class SkinnedMesh : public CloneableComponent<SkinnedMesh> {
 public:
  std::shared_ptr<const Mesh> mesh;
  Handle<Node> rootBone;
  std::vector<Handle<Node>> bones;
  // One weight per blend shape of the mesh (0..1); missing entries count 0.
  std::vector<float> blendShapeWeights;

  // The index of the mesh's blend shape of that name, or -1 (also without a mesh).
  int BlendShapeIndex(std::string_view name) const;
  // Sets one blend shape weight, growing the weight list as far as that index; an index the mesh
  // does not have is ignored.
  void SetBlendShapeWeight(int index, float weight);

  void VisitReferences(ReferenceMap& refs) override;

  // World-space positions of every vertex (blend shapes, then skin); normals when asked.
  // Without a mesh, both come out empty.
  void Deform(std::vector<Vec3>& positions, std::vector<Vec3>* normals = nullptr) const;

  static void RegisterType();
};

}  // namespace engine
