// The component types a prefab may name, by type name: how to add one to a node and how to set
// its fields from the prefab. The platform's own types are known from the start; the product adds
// its types before it loads a bundle. Registering a name again replaces the earlier entry.
// Main thread only.
#pragma once

#include <boost/json/object.hpp>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/Math.h"
#include "platform/assets/Asset.h"

namespace engine {

class Component;
class Node;

// What a component's reader sees while a prefab is built: its fields, its resources and the nodes
// of the instance being built. Faults (a field of the wrong type, a path that is not there) are
// logged by the reader and leave that field at its default.
class PrefabFields {
 public:
  PrefabFields(Node& root, Node& node, const boost::json::object& fields,
               const std::map<std::string, std::shared_ptr<const Asset>>& resources)
      : root_(root), node_(node), fields_(fields), resources_(resources) {}

  Node& root() const { return root_; }
  Node& node() const { return node_; }
  const boost::json::object& fields() const { return fields_; }
  // The node at a path from the instance root ("" is the root), or nullptr.
  Node* NodeAt(std::string_view path) const;
  template <class T>
  std::shared_ptr<const T> Resource(std::string_view key) const {
    auto it = resources_.find(std::string(key));
    return it == resources_.end() ? nullptr : std::dynamic_pointer_cast<const T>(it->second);
  }
  // Typed field reads: false (and `out` unchanged) when the field is absent; a field of the
  // wrong type is logged as well.
  bool Number(std::string_view key, float& out) const;
  bool Integer(std::string_view key, int& out) const;
  bool Bool(std::string_view key, bool& out) const;
  bool String(std::string_view key, std::string& out) const;
  bool Vector(std::string_view key, Vec3& out) const;

 private:
  Node& root_;
  Node& node_;
  const boost::json::object& fields_;
  const std::map<std::string, std::shared_ptr<const Asset>>& resources_;
};

class ComponentRegistry {
 public:
  struct Codec {
    std::function<Component*(Node&)> add;
    std::function<void(Component&, const PrefabFields&)> read;
  };
  static void Register(std::string type, Codec codec);
  // The entry for a type, or nullptr.
  static const Codec* Find(std::string_view type);

  // The common case: T is default-constructible and `read` sets its fields.
  template <class T>
  static void Register(std::string type, std::function<void(T&, const PrefabFields&)> read = {}) {
    Register(std::move(type), Codec{[](Node& node) -> Component* { return AddTo<T>(node); },
                                    [read](Component& c, const PrefabFields& f) {
                                      if (read) read(static_cast<T&>(c), f);
                                    }});
  }

 private:
  // The platform's own component types, registered on first use of the registry.
  static void RegisterBuiltins();
  template <class T>
  static Component* AddTo(Node& node);
};

}  // namespace engine

#include "platform/Node.h"

template <class T>
engine::Component* engine::ComponentRegistry::AddTo(Node& node) {
  return node.AddComponent<T>();
}
