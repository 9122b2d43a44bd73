// A behaviour on a node, with the lifecycle callbacks the engine drives on the main thread:
// Awake when created on an active node (or when its node first becomes active), OnEnable and
// OnDisable with activation, Start before its first frame, Update every frame, OnDestroy when the
// deferred destroy takes effect at the end of the frame. Once its destruction is queued a component
// gets no more Start, Update, pause or quit callbacks and its frame tasks stop resuming. Frame tasks
// a component starts end with it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "platform/Handle.h"
#include "platform/Object.h"
#include "platform/Task.h"

namespace engine {

class Engine;
class Node;

// Maps references that pointed into a copied tree onto the copy (see Engine::Instantiate).
class ReferenceMap {
 public:
  void Add(const Object* from, Object* to) { map_[from] = to; }
  template <class T>
  void operator()(Handle<T>& handle) const {
    if (!handle) return;
    auto it = map_.find(handle.get());
    if (it != map_.end()) handle = Handle<T>(static_cast<T*>(it->second));
  }

 private:
  std::unordered_map<const Object*, Object*> map_;
};

class Component : public Object {
 public:
  Component() = default;
  Component(const Component& other) : Object(other), enabled(other.enabled) {}
  ~Component() override;

  Node* node() const { return node_; }
  Engine& engine() const;
  // False stops Update for this component only.
  bool enabled = true;
  bool IsActiveAndEnabled() const;

  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  virtual void Update() {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}
  virtual void OnApplicationQuit() {}
  virtual void OnApplicationPause(bool /*paused*/) {}

  // A copy of this component for Instantiate, or nullptr when it cannot be copied.
  virtual std::unique_ptr<Component> Clone() const { return nullptr; }
  // Lists the handles this component holds, so a copied tree can point at its own nodes.
  virtual void VisitReferences(ReferenceMap& /*refs*/) {}

  // Runs the task at once up to its first wait; it then resumes on later frames until it ends,
  // is stopped, or this component is destroyed.
  TaskId StartTask(Task task);
  void StopTask(TaskId id);
  void StopAllTasks();

  // The class name without namespaces, for messages.
  std::string TypeName() const;

 private:
  friend class Node;
  friend class Engine;
  Node* node_ = nullptr;
  bool awoken_ = false;
  bool started_ = false;
  bool enabledCalled_ = false;
  bool destroyPending_ = false;
};

// Copyable components derive from this to get Clone() from their copy constructor.
template <class Derived, class Base = Component>
class CloneableComponent : public Base {
 public:
  using Base::Base;
  std::unique_ptr<Component> Clone() const override {
    return std::make_unique<Derived>(static_cast<const Derived&>(*this));
  }
};

}  // namespace engine
