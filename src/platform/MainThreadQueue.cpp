#include "platform/MainThreadQueue.h"

#include <exception>

#include "platform/Log.h"

namespace engine {

void MainThreadQueue::Post(std::function<void()> work) {
  if (!work) return;
  std::lock_guard lock(mutex_);
  pending_.push_back(std::move(work));
}

void MainThreadQueue::Drain() {
  std::vector<std::function<void()>> batch;
  {
    std::lock_guard lock(mutex_);
    if (pending_.empty()) return;
    batch.swap(pending_);
  }
  for (auto& work : batch) {
    try {
      work();
    } catch (const std::exception& ex) {
      Log::Error(std::string("main-thread work failed: ") + ex.what());
    } catch (...) {
      Log::Error("main-thread work failed");
    }
  }
}

void MainThreadQueue::Clear() {
  std::vector<std::function<void()>> dropped;
  {
    std::lock_guard lock(mutex_);
    dropped.swap(pending_);
  }
}

size_t MainThreadQueue::pending() const {
  std::lock_guard lock(mutex_);
  return pending_.size();
}

}  // namespace engine
