// Turns a glTF 2.0 model into a prefab and its meshes. The scene's one root node is the prefab's
// root; every node becomes a prefab node (name, translation, rotation, scale; a matrix is taken
// apart into these), and its glTF extras may add:
//   "active": false                   the node starts inactive
//   "components": [{"type": "...", "fields": {...}, "resources": {...}}, ...]
//                                     components passed through as they stand; a field naming a
//                                     node holds its path from the prefab root
// A node with a mesh gets a "SkinnedMesh" component first: with a skin, the bones are the skin's
// joints and the root bone its skeleton (else its first joint); without one, the mesh follows its
// own node (one bone, the node itself, with an identity bind matrix). Meshes become Mesh resources
// named after the glTF mesh: positions, normals, TEXCOORD_0, JOINTS_0 and WEIGHTS_0, triangle
// indices, the skin's inverse bind matrices, and morph targets as blend shapes named by the mesh's
// extras "targetNames". All primitives of a mesh are joined into one. Animations become animation
// clips named after the glTF animation, with curves on the nodes' paths (GltfAnimationReader).
//
// Anything the conversion cannot carry faithfully is refused with a BuildError naming the file
// and the fault: damaged or out-of-range accessors, a node with two parents or in a cycle, a
// missing or ambiguous name on a path, joint indices past the skin, a primitive that is not
// triangles, primitives with different attributes.
#pragma once

#include <boost/json/object.hpp>
#include <memory>
#include <string>
#include <vector>

#include "platform/assets/AnimationClipAsset.h"
#include "platform/mesh/Mesh.h"

namespace tinygltf {
class Model;
}

namespace bundle {

struct ConvertedModel {
  std::string name;            // the prefab's resource name: the root node's name
  boost::json::object prefab;  // the node tree in the prefab's JSON form
  std::vector<std::shared_ptr<engine::Mesh>> meshes;
  std::vector<std::shared_ptr<engine::AnimationClipAsset>> clips;  // the model's animations
};

class GltfConverter {
 public:
  // Reads a .gltf (text, buffers embedded or beside it) or .glb file.
  static ConvertedModel ConvertFile(const std::string& path);
  // The same from .gltf text in memory; external buffers are looked up in `baseDir`.
  static ConvertedModel ConvertText(const std::string& text, const std::string& baseDir, const std::string& label);
  static ConvertedModel Convert(const tinygltf::Model& model, const std::string& label);
};

}  // namespace bundle
