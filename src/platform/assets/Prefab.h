// A node tree decoded from a bundle, ready to be built into the scene as often as needed: each
// node's name, active flag, local transform, components (their type, their fields as JSON, and the
// resources of the same bundle they use, decoded with the prefab) and children.
//
// The JSON form, one object per node:
//   {"name":"Root","active":true,"position":[x,y,z],"rotation":[x,y,z,w],"scale":[x,y,z],
//    "components":[{"type":"SkinnedMesh","resources":{"mesh":{"kind":"mesh","name":"body"}},
//                   "fields":{"rootBone":"Skeleton/Root","bones":["Skeleton/Root", ...]}}],
//    "children":[ ... ]}
// Only "name" is required. A reference to a node inside the prefab is its path from the prefab's
// root ("" for the root itself). Components of a type the registry does not know are left out with
// a log line, and so is a resource the bundle lacks (the component then sees it as empty).
// Immutable once decoded; any thread, except Instantiate (main thread).
#pragma once

#include <boost/json/object.hpp>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Math.h"
#include "platform/assets/Asset.h"

namespace engine {

class Engine;
class Node;

class Prefab : public Asset {
 public:
  struct ComponentDesc {
    std::string type;
    boost::json::object fields;
    std::map<std::string, std::shared_ptr<const Asset>> resources;
  };
  struct NodeDesc {
    std::string name;
    bool active = true;
    Vec3 position = Vec3::Zero();
    Quat rotation = Quat::Identity();
    Vec3 scale = Vec3::One();
    std::vector<ComponentDesc> components;
    std::vector<NodeDesc> children;
  };
  // Decodes a resource a component names ("kind" and "name"), or nullptr when there is none.
  using ResourceLookup = std::function<std::shared_ptr<const Asset>(AssetKind kind, std::string_view name)>;

  // nullptr with a log line when the text is not a prefab (bad JSON, wrong types, deeper than
  // kMaxDepth or more than kMaxNodes nodes).
  static std::shared_ptr<const Prefab> Parse(std::string_view json, std::string name, const ResourceLookup& lookup);
  static constexpr int kMaxDepth = 64;
  static constexpr size_t kMaxNodes = 20000;

  explicit Prefab(std::string name, NodeDesc root) : Asset(std::move(name)), root_(std::move(root)) {}
  AssetKind kind() const override { return AssetKind::Prefab; }
  const NodeDesc& root() const { return root_; }

  // Builds the tree under `parent` (nullptr: a scene root) with the local transforms it holds.
  // All nodes exist and every component has its fields before any component wakes, so a component
  // reads its references and its surroundings from Awake on.
  Node* Instantiate(Engine& engine, Node* parent = nullptr) const;

 private:
  NodeDesc root_;
};

}  // namespace engine
