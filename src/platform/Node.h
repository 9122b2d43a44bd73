// A scene node: name, active flag, parent and ordered children, local transform, components.
// Nodes are created and destroyed through the Engine; a node owns its children and components.
// Main thread only.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/Component.h"
#include "platform/Math.h"
#include "platform/Object.h"

namespace engine {

class Engine;

class Node : public Object {
 public:
  ~Node() override;
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;

  Engine& engine() const { return *engine_; }
  const std::string& name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }

  bool activeSelf() const { return activeSelf_; }
  bool activeInHierarchy() const { return activeInHierarchy_; }
  // Components of a node that becomes active in the hierarchy are woken (first time) and enabled;
  // those of a node that stops being active are disabled.
  void SetActive(bool active);

  Node* parent() const { return parent_; }
  size_t childCount() const { return children_.size(); }
  Node* child(size_t index) const { return index < children_.size() ? children_[index].get() : nullptr; }
  // Moves this node under `parent` (nullptr: to the scene root), keeping its local transform.
  void SetParent(Node* parent);
  int SiblingIndex() const;
  // The descendant at a "a/b/c" path of child names, or nullptr.
  Node* Find(std::string_view path) const;

  Vec3 localPosition = Vec3::Zero();
  Quat localRotation = Quat::Identity();
  Vec3 localScale = Vec3::One();
  Vec3 WorldPosition() const;
  Quat WorldRotation() const;
  Vec3 WorldScale() const;
  void SetWorldPosition(Vec3 world);
  // The matrix from this node's space to the world: the local TRS matrices of the chain of parents,
  // multiplied from the root down (what skinning and colliders place their points with).
  Mat4 LocalToWorld() const;

  // Survives a scene unload.
  bool dontDestroyOnLoad = false;

  template <class T, class... A>
  T* AddComponent(A&&... args) {
    auto component = std::make_unique<T>(std::forward<A>(args)...);
    T* raw = component.get();
    Attach(std::move(component));
    return raw;
  }
  template <class T>
  T* GetComponent() const {
    for (const auto& c : components_) {
      if (auto* t = dynamic_cast<T*>(c.get())) return t;
    }
    return nullptr;
  }
  template <class T>
  T* GetComponentInChildren() const {
    if (auto* t = GetComponent<T>()) return t;
    for (const auto& child : children_) {
      if (auto* t = child->GetComponentInChildren<T>()) return t;
    }
    return nullptr;
  }
  size_t componentCount() const { return components_.size(); }
  Component* component(size_t index) const {
    return index < components_.size() ? components_[index].get() : nullptr;
  }

 private:
  friend class Engine;
  Node(Engine& engine, std::string name) : engine_(&engine), name_(std::move(name)) {}

  void Attach(std::unique_ptr<Component> component);
  void RefreshActive(bool parentActive);
  std::unique_ptr<Component> TakeComponent(Component* component);

  Engine* engine_;
  std::string name_;
  bool activeSelf_ = true;
  bool activeInHierarchy_ = true;
  Node* parent_ = nullptr;
  std::vector<std::unique_ptr<Node>> children_;
  std::vector<std::unique_ptr<Component>> components_;
};

}  // namespace engine
