#include "platform/Engine.h"

#include <algorithm>

#include "platform/Log.h"

namespace engine {
namespace {
Engine* g_current = nullptr;
}

Engine::Engine(std::unique_ptr<ClockSource> source) : source_(std::move(source)), clock_(*source_) {
  g_current = this;
}

Engine::~Engine() {
  Shutdown();
  if (g_current == this) g_current = nullptr;
}

Engine* Engine::Current() { return g_current; }

Node* Engine::CreateNode(std::string name, Node* parent) {
  std::unique_ptr<Node> node(new Node(*this, std::move(name)));
  Node* raw = node.get();
  if (parent) {
    raw->parent_ = parent;
    raw->activeInHierarchy_ = parent->activeInHierarchy_;
    parent->children_.push_back(std::move(node));
    AfterParentChange(raw);
  } else {
    AdoptRoot(std::move(node));
  }
  return raw;
}

void Engine::AdoptRoot(std::unique_ptr<Node> node) {
  node->parent_ = nullptr;
  roots_.push_back(std::move(node));
}

std::unique_ptr<Node> Engine::ReleaseRoot(Node* node) {
  for (auto it = roots_.begin(); it != roots_.end(); ++it) {
    if (it->get() == node) {
      auto owned = std::move(*it);
      roots_.erase(it);
      return owned;
    }
  }
  return nullptr;
}

Node* Engine::FindRoot(std::string_view name) const {
  for (const auto& r : roots_) {
    if (r->name() == name) return r.get();
  }
  return nullptr;
}

size_t Engine::componentCount() const { return liveComponents_; }

void Engine::Register(Component* component) {
  components_.push_back(component);
  ++liveComponents_;
}

void Engine::Unregister(Component* component) {
  auto it = std::find(components_.rbegin(), components_.rend(), component);
  if (it != components_.rend()) {
    *it = nullptr;
    --liveComponents_;
  }
}

void Engine::MarkDestroyQueued(Component* c) {
  c->destroyPending_ = true;
  c->lifetime()->destroyQueued = true;
}

void Engine::MarkDestroyQueued(Node* node) {
  node->lifetime()->destroyQueued = true;
  for (const auto& c : node->components_) MarkDestroyQueued(c.get());
  for (const auto& child : node->children_) MarkDestroyQueued(child.get());
}

void Engine::AfterParentChange(Node* node) {
  const bool parentQueued = node->parent_ && node->parent_->IsDestroyQueued();
  if (parentQueued && !node->IsDestroyQueued()) {
    // It goes with its parent at the end of the frame, so it reads as gone from now on.
    MarkDestroyQueued(node);
  } else if (!parentQueued && node->IsDestroyQueued()) {
    // Moved out of a subtree on its way out: it still goes, now on its own.
    destroyNodes_.push_back({node, node->lifetime()});
  }
}

void Engine::Wake(Component* c) {
  Handle<Component> alive(c);
  if (!c->awoken_) {
    c->awoken_ = true;
    c->Awake();
  }
  if (alive && !c->destroyPending_ && c->node_->activeInHierarchy() && !c->enabledCalled_) {
    c->enabledCalled_ = true;
    c->OnEnable();
  }
}

Node* Engine::CopyTree(const Node& original, Node* parent, bool parentActive, ReferenceMap& refs,
                       std::vector<Component*>& created) {
  Node* copy = CreateNode(original.name(), parent);
  refs.Add(&original, copy);
  copy->activeSelf_ = original.activeSelf_;
  copy->activeInHierarchy_ = original.activeSelf_ && parentActive;
  copy->localPosition = original.localPosition;
  copy->localRotation = original.localRotation;
  copy->localScale = original.localScale;
  copy->dontDestroyOnLoad = original.dontDestroyOnLoad;
  for (const auto& c : original.components_) {
    auto clone = c->Clone();
    if (!clone) continue;
    Component* raw = clone.get();
    refs.Add(c.get(), raw);
    raw->node_ = copy;
    raw->awoken_ = raw->started_ = raw->enabledCalled_ = raw->destroyPending_ = false;
    copy->components_.push_back(std::move(clone));
    Register(raw);
    created.push_back(raw);
  }
  for (const auto& child : original.children_) {
    CopyTree(*child, copy, copy->activeInHierarchy_, refs, created);
  }
  return copy;
}

Node* Engine::Instantiate(const Node& original, Node* parent) {
  ReferenceMap refs;
  std::vector<Component*> created;
  // The copy is built as a root and placed under `parent` once complete, so a parent inside the
  // original does not get copied into itself.
  Node* copy = CopyTree(original, nullptr, parent ? parent->activeInHierarchy_ : true, refs, created);
  if (parent) {
    auto owned = ReleaseRoot(copy);
    owned->parent_ = parent;
    parent->children_.push_back(std::move(owned));
    AfterParentChange(copy);
  }
  std::vector<std::shared_ptr<Lifetime>> lives;
  lives.reserve(created.size());
  for (Component* c : created) lives.push_back(c->lifetime());
  for (size_t i = 0; i < created.size(); ++i) {
    if (lives[i]->alive) created[i]->VisitReferences(refs);
  }
  for (size_t i = 0; i < created.size(); ++i) {
    if (lives[i]->alive && created[i]->node_->activeInHierarchy()) Wake(created[i]);
  }
  return copy;
}

void Engine::Destroy(Node* node) {
  if (!node || node->IsDestroyQueued()) return;
  MarkDestroyQueued(node);
  destroyNodes_.push_back({node, node->lifetime()});
}

void Engine::Destroy(Component* component) {
  if (!component || component->destroyPending_) return;
  MarkDestroyQueued(component);
  destroyComponents_.push_back({component, component->lifetime()});
}

void Engine::DestroyImmediate(Node* node) {
  if (node) DestroyNow(node);
}

void Engine::UnloadScene() {
  std::vector<Queued<Node>> doomed;
  for (const auto& r : roots_) {
    if (!r->dontDestroyOnLoad) doomed.push_back({r.get(), r->lifetime()});
  }
  for (auto& q : doomed) {
    if (q.life->alive) DestroyNow(q.object);
  }
}

// The teardown runs on objects whose handles may already read empty (a queued destroy), so whether
// a callback released an object is told by its lifetime, not by a handle.
void Engine::RunDestroyCallbacks(Node* node) {
  const auto alive = node->lifetime();
  for (size_t i = 0; alive->alive && i < node->components_.size(); ++i) {
    Component* c = node->components_[i].get();
    const auto component = c->lifetime();
    c->destroyPending_ = true;
    if (c->enabledCalled_) {
      c->enabledCalled_ = false;
      c->OnDisable();
    }
    if (component->alive && c->awoken_) {
      c->awoken_ = false;
      c->OnDestroy();
    }
    // Its tasks end while the component is still whole, so what they hold may still use it.
    if (component->alive) tasks_.StopOwner(c);
  }
  for (size_t i = 0; alive->alive && i < node->children_.size(); ++i) {
    RunDestroyCallbacks(node->children_[i].get());
  }
}

void Engine::DestroyNow(Node* node) {
  const auto alive = node->lifetime();
  RunDestroyCallbacks(node);
  if (!alive->alive) return;
  std::unique_ptr<Node> owned;
  if (Node* parent = node->parent_) {
    auto& siblings = parent->children_;
    for (auto it = siblings.begin(); it != siblings.end(); ++it) {
      if (it->get() == node) {
        owned = std::move(*it);
        siblings.erase(it);
        break;
      }
    }
  } else {
    owned = ReleaseRoot(node);
  }
  owned.reset();
}

void Engine::DestroyComponentNow(Component* c) {
  const auto alive = c->lifetime();
  if (c->enabledCalled_) {
    c->enabledCalled_ = false;
    c->OnDisable();
  }
  if (alive->alive && c->awoken_) {
    c->awoken_ = false;
    c->OnDestroy();
  }
  if (!alive->alive) return;
  tasks_.StopOwner(c);
  if (!alive->alive) return;
  auto owned = c->node_->TakeComponent(c);
  owned.reset();
}

void Engine::ProcessDestroys() {
  // Destroy callbacks may ask for more destroys; run until nothing is left.
  while (!destroyNodes_.empty() || !destroyComponents_.empty()) {
    auto components = std::move(destroyComponents_);
    destroyComponents_.clear();
    for (auto& q : components) {
      if (q.life->alive) DestroyComponentNow(q.object);
    }
    auto nodes = std::move(destroyNodes_);
    destroyNodes_.clear();
    for (auto& q : nodes) {
      if (q.life->alive) DestroyNow(q.object);
    }
  }
}

template <class F>
void Engine::ForEachComponent(F&& f) {
  const size_t count = components_.size();
  for (size_t i = 0; i < count; ++i) {
    Component* c = components_[i];
    if (c) f(c);
  }
}

void Engine::Frame() {
  if (inFrame_ || shuttingDown_) return;
  inFrame_ = true;
  clock_.BeginFrame();
  queue_.Drain();
  ForEachComponent([](Component* c) {
    if (!c->started_ && c->awoken_ && c->IsActiveAndEnabled()) {
      c->started_ = true;
      c->Start();
    }
  });
  ForEachComponent([](Component* c) {
    if (c->started_ && c->IsActiveAndEnabled()) c->Update();
  });
  tasks_.Tick(clock_);
  ProcessDestroys();
  if (liveComponents_ != components_.size()) std::erase(components_, nullptr);
  inFrame_ = false;
}

// Pause and quit reach only components that still read as present: one whose destruction is queued
// has stopped.
void Engine::SetPaused(bool paused) {
  std::vector<Handle<Component>> all;
  ForEachComponent([&](Component* c) { all.emplace_back(c); });
  for (auto& h : all) {
    if (h && h->awoken_) h->OnApplicationPause(paused);
  }
}

void Engine::Shutdown() {
  if (shuttingDown_) return;
  shuttingDown_ = true;
  std::vector<Handle<Component>> all;
  ForEachComponent([&](Component* c) { all.emplace_back(c); });
  for (auto& h : all) {
    if (h && h->awoken_) h->OnApplicationQuit();
  }
  ProcessDestroys();
  // Later roots are destroyed first, so what was built on the early ones goes away before them.
  while (!roots_.empty()) DestroyNow(roots_.back().get());
  destroyNodes_.clear();
  destroyComponents_.clear();
  queue_.Clear();
}

}  // namespace engine
