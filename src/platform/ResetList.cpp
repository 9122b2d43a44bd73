#include "platform/ResetList.h"

#include <mutex>
#include <vector>

namespace engine {
namespace {

struct Resets {
  std::mutex mutex;
  std::vector<std::function<void()>> list;
};

Resets& Get() {
  static Resets resets;
  return resets;
}

}  // namespace

void ResetList::Add(std::function<void()> reset) {
  auto& r = Get();
  std::lock_guard lock(r.mutex);
  r.list.push_back(std::move(reset));
}

void ResetList::RunAll() {
  auto& r = Get();
  std::vector<std::function<void()>> copy;
  {
    std::lock_guard lock(r.mutex);
    copy = r.list;
  }
  for (auto it = copy.rbegin(); it != copy.rend(); ++it) (*it)();
}

}  // namespace engine
