// The base of plain single-instance objects: created on first use, under the one lock of the
// program, and kept until a new runtime resets it.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "platform/ResetList.h"

namespace Tool::Util {

template <class T>
class Singleton {
 public:
  Singleton(const Singleton&) = delete;
  Singleton& operator=(const Singleton&) = delete;

  // The instance, created on first use. A constructor that throws leaves it empty, so the next
  // access tries again; the error reaches the caller.
  static T& Instance() {
    if (T* existing = instance.load(std::memory_order_acquire)) return *existing;
    std::lock_guard lock(syslock);
    if (T* existing = instance.load(std::memory_order_relaxed)) return *existing;
    static const bool registered = [] {
      engine::ResetList::Add([] { delete instance.exchange(nullptr); });
      return true;
    }();
    (void)registered;
    T* created = new T();
    instance.store(created, std::memory_order_release);
    return *created;
  }

  static bool Exists() { return instance.load(std::memory_order_acquire) != nullptr; }

 protected:
  Singleton() = default;
  virtual ~Singleton() = default;

 private:
  inline static std::atomic<T*> instance{nullptr};
  inline static std::mutex syslock;
};

}  // namespace Tool::Util
