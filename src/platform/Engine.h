// One engine per runtime: the scene (root nodes), the frame clock, the main-thread queue, the frame
// tasks and the deferred destroys. A frame runs: clock, posted work, Start of new components, Update,
// frame tasks, then the destroys requested during the frame. Main thread only, except queue().Post.
//
// A destroy takes effect in two steps. At the request the object (a node with its whole subtree, or
// one component) reads as gone: every handle to it is empty, and its components get no more Start,
// Update, pause or quit callbacks and their frame tasks stop resuming. At the end of the frame the
// teardown runs as usual: OnDisable, OnDestroy, the end of its tasks, then the memory is released.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ClockSource.h"
#include "platform/FrameClock.h"
#include "platform/Handle.h"
#include "platform/MainThreadQueue.h"
#include "platform/Node.h"
#include "platform/TaskRunner.h"

namespace engine {

class Engine {
 public:
  explicit Engine(std::unique_ptr<ClockSource> source);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // The engine alive now, or nullptr; there is at most one at a time.
  static Engine* Current();

  FrameClock& clock() { return clock_; }
  const FrameClock& clock() const { return clock_; }
  ClockSource& source() { return *source_; }
  MainThreadQueue& queue() { return queue_; }
  TaskRunner& tasks() { return tasks_; }

  Node* CreateNode(std::string name, Node* parent = nullptr);
  // A deep copy of a node tree with its components; handles that pointed inside the original point
  // at the matching objects of the copy. Components that cannot be copied are left out.
  Node* Instantiate(const Node& original, Node* parent = nullptr);
  // The object reads as gone at once; its teardown is deferred to the end of the frame (outside a
  // frame, to the end of the next one, or to ProcessDestroys). A second request is a no-op.
  void Destroy(Node* node);
  void Destroy(Component* component);
  void DestroyImmediate(Node* node);
  // Destroys every root that is not marked to survive.
  void UnloadScene();

  void Frame();
  bool inFrame() const { return inFrame_; }
  // Runs the destroys requested so far (the engine also does it at the end of every frame).
  void ProcessDestroys();
  // Tells every component that the app goes to the background or returns.
  void SetPaused(bool paused);
  // OnApplicationQuit on every component, then every node is destroyed.
  void Shutdown();

  size_t rootCount() const { return roots_.size(); }
  Node* root(size_t index) const { return index < roots_.size() ? roots_[index].get() : nullptr; }
  Node* FindRoot(std::string_view name) const;
  size_t componentCount() const;

 private:
  friend class Node;
  friend class Component;

  // A queued destroy: the object and its lifetime, which tells whether it is still in memory.
  template <class T>
  struct Queued {
    T* object;
    std::shared_ptr<Lifetime> life;
  };

  void Register(Component* component);
  // Marks a node, its subtree and their components as on their way out (see Destroy).
  void MarkDestroyQueued(Node* node);
  void MarkDestroyQueued(Component* component);
  // Keeps the queued state of a node consistent when it is created under, or moved to, a parent.
  void AfterParentChange(Node* node);
  void Unregister(Component* component);
  void Wake(Component* component);
  void AdoptRoot(std::unique_ptr<Node> node);
  std::unique_ptr<Node> ReleaseRoot(Node* node);
  void DestroyNow(Node* node);
  void DestroyComponentNow(Component* component);
  void RunDestroyCallbacks(Node* node);
  Node* CopyTree(const Node& original, Node* parent, bool parentActive, ReferenceMap& refs,
                 std::vector<Component*>& created);
  template <class F>
  void ForEachComponent(F&& f);

  std::unique_ptr<ClockSource> source_;
  FrameClock clock_;
  MainThreadQueue queue_;
  TaskRunner tasks_;
  std::vector<std::unique_ptr<Node>> roots_;
  std::vector<Component*> components_;
  size_t liveComponents_ = 0;
  std::vector<Queued<Node>> destroyNodes_;
  std::vector<Queued<Component>> destroyComponents_;
  bool inFrame_ = false;
  bool shuttingDown_ = false;
};

}  // namespace engine
