// A weak reference to a scene object: empty once the object's destruction is queued, and after.
// "If the instance exists" is exactly `if (handle)`.
#pragma once

#include <cstddef>
#include <memory>
#include <type_traits>

#include "platform/Object.h"

namespace engine {

template <class T>
class Handle {
 public:
  Handle() = default;
  Handle(std::nullptr_t) {}
  Handle(T* object) : ptr_(object), life_(object ? object->lifetime() : nullptr) {}
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  Handle(const Handle<U>& other) : Handle(static_cast<T*>(other.get())) {}

  // The object, or nullptr once its destruction is queued.
  T* get() const { return life_ && life_->alive && !life_->destroyQueued ? ptr_ : nullptr; }
  // Reaches the object while it is in memory, also once its destruction is queued, so a step that
  // has just asked for the destroy (a timer that ends itself, say) can finish; whether the object
  // is there is `if (handle)`. Empty once the object is gone.
  T* operator->() const { return life_ && life_->alive ? ptr_ : nullptr; }
  T& operator*() const { return *operator->(); }
  explicit operator bool() const { return get() != nullptr; }
  // True when this handle was taken from `object` and the object is still in memory, also while its
  // destruction is queued: lets an object's own teardown recognise a reference to itself.
  bool RefersTo(const Object* object) const {
    return object && life_ && life_->alive && static_cast<const Object*>(ptr_) == object;
  }

  friend bool operator==(const Handle& a, const Handle& b) { return a.get() == b.get(); }
  friend bool operator==(const Handle& a, std::nullptr_t) { return a.get() == nullptr; }

 private:
  T* ptr_ = nullptr;
  std::shared_ptr<Lifetime> life_;
};

}  // namespace engine
