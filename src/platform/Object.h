// The base of everything that lives in a scene (nodes and components). Each object carries a shared
// lifetime flag that handles read, so a reference kept by a timer, task or callback reads as empty
// once the object is destroyed instead of dangling.
#pragma once

#include <memory>

namespace engine {

struct Lifetime {
  bool alive = true;
};

class Object {
 public:
  Object() : life_(std::make_shared<Lifetime>()) {}
  // A copy is a new object with a lifetime of its own.
  Object(const Object&) : life_(std::make_shared<Lifetime>()) {}
  Object& operator=(const Object&) { return *this; }
  virtual ~Object() { life_->alive = false; }

  const std::shared_ptr<Lifetime>& lifetime() const { return life_; }

 private:
  std::shared_ptr<Lifetime> life_;
};

}  // namespace engine
