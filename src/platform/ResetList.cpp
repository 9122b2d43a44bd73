#include "platform/ResetList.h"

#include <mutex>
#include <utility>
#include <vector>

namespace engine {
namespace {

struct Resets {
  std::mutex mutex;
  std::vector<std::pair<ResetList::Id, std::function<void()>>> list;
  ResetList::Id nextId = 1;
};

Resets& Get() {
  static Resets resets;
  return resets;
}

}  // namespace

ResetList::Id ResetList::Add(std::function<void()> reset) {
  auto& r = Get();
  std::lock_guard lock(r.mutex);
  const Id id = r.nextId++;
  r.list.emplace_back(id, std::move(reset));
  return id;
}

void ResetList::Remove(Id id) {
  auto& r = Get();
  std::lock_guard lock(r.mutex);
  std::erase_if(r.list, [id](const auto& entry) { return entry.first == id; });
}

void ResetList::RunAll() {
  auto& r = Get();
  std::vector<std::pair<Id, std::function<void()>>> copy;
  {
    std::lock_guard lock(r.mutex);
    copy = r.list;
  }
  for (auto it = copy.rbegin(); it != copy.rend(); ++it) it->second();
}

}  // namespace engine
