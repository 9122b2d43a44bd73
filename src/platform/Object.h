// The base of everything that lives in a scene (nodes and components). Each object carries a shared
// lifetime that handles read, so a reference kept by a timer, task or callback reads as empty once
// the object's destruction is queued (Engine::Destroy), and stays empty after it is gone, instead of
// dangling. The object itself stays in memory until the deferred destroy at the end of the frame.
#pragma once

#include <memory>

namespace engine {

struct Lifetime {
  // The object is still in memory.
  bool alive = true;
  // Its destruction is queued: handles already read empty, its callbacks have stopped.
  bool destroyQueued = false;
};

class Object {
 public:
  Object() : life_(std::make_shared<Lifetime>()) {}
  // A copy is a new object with a lifetime of its own.
  Object(const Object&) : life_(std::make_shared<Lifetime>()) {}
  Object& operator=(const Object&) { return *this; }
  virtual ~Object() { life_->alive = false; }

  const std::shared_ptr<Lifetime>& lifetime() const { return life_; }
  // True from the moment its destruction is queued until it is gone.
  bool IsDestroyQueued() const { return life_->destroyQueued; }

 private:
  std::shared_ptr<Lifetime> life_;
};

}  // namespace engine
