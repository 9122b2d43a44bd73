// Turns the animations of a glTF model into animation clips: each channel (translation, rotation,
// scale or morph-target weights of one node) becomes a curve on the node's path from the prefab
// root, the same paths the prefab uses. Keys are linear: LINEAR samplers are taken as they stand,
// STEP samplers become linear keys that jump (two keys at each step's time); CUBICSPLINE is
// refused. A clip's length is its last key time.
//
// Refused with a BuildError naming the file, the animation and the fault: an animation without a
// name or with a name used twice, no channels, a sampler or node that does not exist, a node
// outside the prefab, an unknown target path, two channels on one property of one node, key times
// that are negative or not ascending, outputs that are not one value (or one per morph target) per
// key, rotations that are not unit quaternions, weights on a node without morph targets.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "GltfAccessorReader.h"
#include "platform/assets/AnimationClipAsset.h"

namespace bundle {

class GltfAnimationReader {
 public:
  // `paths` holds each node's path from the prefab root, `inPrefab` whether the root reaches it.
  GltfAnimationReader(const tinygltf::Model& model, std::string label, const std::vector<std::string>& paths,
                      const std::vector<bool>& inPrefab);

  std::vector<std::shared_ptr<engine::AnimationClipAsset>> ReadAll() const;

 private:
  std::shared_ptr<engine::AnimationClipAsset> Read(size_t index) const;
  // The morph target names of the node's mesh, as the mesh conversion names its blend shapes.
  std::vector<std::string> TargetNames(int node, const std::string& what) const;
  [[noreturn]] void Fail(const std::string& fault) const;

  const tinygltf::Model& model_;
  std::string label_;
  const std::vector<std::string>& paths_;
  const std::vector<bool>& inPrefab_;
  GltfAccessorReader reader_;
};

}  // namespace bundle
