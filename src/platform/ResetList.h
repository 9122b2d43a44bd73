// The list of resets that bring every static of the program back to its class default. Each single
// instance, static event and static flag registers one; a new runtime runs them all, so a runtime
// created after another starts as a fresh launch of the app would.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>

namespace engine {

class ResetList {
 public:
  using Id = uint64_t;
  // Safe during static initialisation. Resets run in reverse order of registration. The id lets an
  // object that registered a reset on itself take it back when it is destroyed.
  static Id Add(std::function<void()> reset);
  static void Remove(Id id);
  static void RunAll();
};

// A static value that a new runtime sets back to its default.
template <class T>
class Resettable {
 public:
  explicit Resettable(T initial = T{})
      : value_(initial), initial_(std::move(initial)), reset_(ResetList::Add([this] { value_ = initial_; })) {}
  ~Resettable() { ResetList::Remove(reset_); }
  Resettable(const Resettable&) = delete;
  Resettable& operator=(const Resettable&) = delete;

  Resettable& operator=(T value) {
    value_ = std::move(value);
    return *this;
  }
  operator const T&() const { return value_; }
  const T& get() const { return value_; }
  T& get() { return value_; }
  T* operator->() { return &value_; }
  const T* operator->() const { return &value_; }

 private:
  T value_;
  const T initial_;
  ResetList::Id reset_;
};

}  // namespace engine
