// Assembles one glTF 2.0 model: a node tree with one root, meshes made by MeshBuilder (vertex
// attributes, indices and morph targets in one embedded buffer), skins over nodes of the tree
// with their inverse bind matrices, animations of node transforms, and node extras (components, carried as JSON). Written as
// pretty-printed .gltf text with the buffer embedded, so the file is a reviewable diff.
#pragma once

#include <boost/json/value.hpp>
#include <string>
#include <vector>

#include <tiny_gltf.h>

#include "MeshBuilder.h"
#include "platform/Math.h"

namespace avatar_gen {

class GltfModelBuilder {
 public:
  GltfModelBuilder();

  // A node under `parent` (-1: the root; there must be exactly one) at `translation`.
  int AddNode(const std::string& name, int parent, Vec3 translation = Vec3::Zero());
  // Component descriptions for the converter: [{"type": ..., "fields": {...}}, ...].
  void SetComponents(int node, const boost::json::array& components);
  int AddMesh(const std::string& name, const MeshBuilder& mesh);
  // A skin over `joints` (node indices) whose inverse bind matrices come from the joints' current
  // world transforms (translations only: the rest pose has no rotation).
  int AddSkin(const std::string& name, const std::vector<int>& joints, int skeleton);
  void SetMesh(int node, int mesh, int skin = -1);
  // A glTF animation of linear tracks; each track drives "translation" (3 values a key) or
  // "rotation" (x, y, z, w a key) of one node.
  struct Track {
    int node = -1;
    std::string property;
    std::vector<float> times;
    std::vector<float> values;
  };
  int AddAnimation(const std::string& name, const std::vector<Track>& tracks);

  Vec3 WorldPosition(int node) const;
  const tinygltf::Model& model() const { return model_; }
  // False with `error` set when the file cannot be written.
  bool Write(const std::string& path, std::string& error);

 private:
  int AddAccessor(const void* data, size_t bytes, int componentType, int type, size_t count, int target,
                  const std::vector<double>& min = {}, const std::vector<double>& max = {});

  tinygltf::Model model_;
  std::vector<int> parents_;
};

tinygltf::Value ToGltfValue(const boost::json::value& value);

}  // namespace avatar_gen
