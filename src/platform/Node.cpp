#include "platform/Node.h"

#include "platform/Engine.h"

namespace engine {

Node::~Node() {
  // Children first, then this node's components, each releasing what it owns.
  children_.clear();
  while (!components_.empty()) components_.pop_back();
}

void Node::Attach(std::unique_ptr<Component> component) {
  Component* raw = component.get();
  raw->node_ = this;
  components_.push_back(std::move(component));
  engine_->Register(raw);
  // A component added to a node on its way out goes with it.
  if (IsDestroyQueued()) engine_->MarkDestroyQueued(raw);
  if (activeInHierarchy_) engine_->Wake(raw);
}

std::unique_ptr<Component> Node::TakeComponent(Component* component) {
  for (auto it = components_.begin(); it != components_.end(); ++it) {
    if (it->get() == component) {
      auto owned = std::move(*it);
      components_.erase(it);
      return owned;
    }
  }
  return nullptr;
}

void Node::SetActive(bool active) {
  if (activeSelf_ == active) return;
  activeSelf_ = active;
  RefreshActive(parent_ ? parent_->activeInHierarchy_ : true);
}

void Node::RefreshActive(bool parentActive) {
  const bool now = parentActive && activeSelf_;
  if (now == activeInHierarchy_) return;
  activeInHierarchy_ = now;
  // A callback may release this node (an immediate destroy); a queued destroy leaves it whole.
  const auto alive = lifetime();
  for (size_t i = 0; alive->alive && i < components_.size(); ++i) {
    Component* c = components_[i].get();
    if (now) {
      engine_->Wake(c);
    } else if (c->enabledCalled_) {
      c->enabledCalled_ = false;
      c->OnDisable();
    }
  }
  for (size_t i = 0; alive->alive && i < children_.size(); ++i) children_[i]->RefreshActive(activeInHierarchy_);
}

void Node::SetParent(Node* parent) {
  if (parent == parent_) return;
  for (Node* p = parent; p; p = p->parent_) {
    if (p == this) return;  // a node cannot move under its own subtree
  }
  std::unique_ptr<Node> owned;
  if (parent_) {
    auto& siblings = parent_->children_;
    for (auto it = siblings.begin(); it != siblings.end(); ++it) {
      if (it->get() == this) {
        owned = std::move(*it);
        siblings.erase(it);
        break;
      }
    }
  } else {
    owned = engine_->ReleaseRoot(this);
  }
  if (!owned) return;
  if (parent) {
    parent_ = parent;
    parent->children_.push_back(std::move(owned));
  } else {
    engine_->AdoptRoot(std::move(owned));
  }
  engine_->AfterParentChange(this);
  RefreshActive(parent_ ? parent_->activeInHierarchy_ : true);
}

int Node::SiblingIndex() const {
  if (!parent_) return 0;
  for (size_t i = 0; i < parent_->children_.size(); ++i) {
    if (parent_->children_[i].get() == this) return static_cast<int>(i);
  }
  return 0;
}

Node* Node::Find(std::string_view path) const {
  const Node* current = this;
  while (!path.empty()) {
    const size_t slash = path.find('/');
    const std::string_view name = path.substr(0, slash);
    const Node* next = nullptr;
    for (const auto& child : current->children_) {
      if (child->name_ == name) {
        next = child.get();
        break;
      }
    }
    if (!next) return nullptr;
    current = next;
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return const_cast<Node*>(current);
}

Vec3 Node::WorldPosition() const {
  if (!parent_) return localPosition;
  return parent_->WorldPosition() +
         parent_->WorldRotation().Rotate(Scale(localPosition, parent_->WorldScale()));
}

Quat Node::WorldRotation() const {
  return parent_ ? parent_->WorldRotation() * localRotation : localRotation;
}

Vec3 Node::WorldScale() const { return parent_ ? Scale(parent_->WorldScale(), localScale) : localScale; }

Mat4 Node::LocalToWorld() const {
  const Mat4 local = Mat4::FromTRS(localPosition, localRotation, localScale);
  return parent_ ? parent_->LocalToWorld() * local : local;
}

void Node::SetWorldPosition(Vec3 world) {
  if (!parent_) {
    localPosition = world;
    return;
  }
  const Quat r = parent_->WorldRotation();
  const Quat inverse{-r.x, -r.y, -r.z, r.w};
  const Vec3 s = parent_->WorldScale();
  const Vec3 local = inverse.Rotate(world - parent_->WorldPosition());
  localPosition = {s.x != 0 ? local.x / s.x : 0, s.y != 0 ? local.y / s.y : 0, s.z != 0 ? local.z / s.z : 0};
}

}  // namespace engine
