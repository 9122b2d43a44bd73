// The one door from other threads into the main thread: Post is thread-safe, Drain runs the posted
// work in order at the start of a frame. Work posted while draining runs at the next drain.
#pragma once

#include <functional>
#include <mutex>
#include <vector>

namespace engine {

class MainThreadQueue {
 public:
  void Post(std::function<void()> work);
  void Drain();
  // Drops everything pending (used at shutdown, so no completion runs after it).
  void Clear();
  size_t pending() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::function<void()>> pending_;
};

}  // namespace engine
