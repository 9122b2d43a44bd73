#include "platform/trace/StageTrace.h"

#include <algorithm>

#include "platform/Engine.h"
#include "platform/ResetList.h"

namespace engine {
namespace {

StageTrace g_current;
[[maybe_unused]] const ResetList::Id g_reset = ResetList::Add([] {
  g_current.Clear();
  g_current.SetSink({});
});

}  // namespace

StageTrace::StageTrace(size_t maxEntries) : maxEntries_(std::max<size_t>(maxEntries, 1)) {}

StageTrace& StageTrace::Current() {
  return g_current;
}

bool StageTrace::Start(std::string_view key, std::string_view stage, double seconds) {
  if (key.empty() || stage.empty()) return false;
  auto entry = entries_.find(key);
  if (entry == entries_.end()) {
    if (order_.size() >= maxEntries_) {
      entries_.erase(order_.front());
      order_.pop_front();
    }
    entry = entries_.emplace(std::string(key), std::vector<Stage>{}).first;
    order_.emplace_back(key);
  }
  return Record(entry->first, stage, seconds);
}

bool StageTrace::Mark(std::string_view key, std::string_view stage, double seconds) {
  if (key.empty() || stage.empty()) return false;
  const std::string* owner = Resolve(key);
  return owner && Record(*owner, stage, seconds);
}

void StageTrace::Alias(std::string_view alias, std::string_view key) {
  if (alias.empty() || key.empty() || alias == key) return;
  if (auto found = aliases_.find(alias); found != aliases_.end()) {
    found->second = std::string(key);
    return;
  }
  if (aliasOrder_.size() >= maxEntries_) {
    aliases_.erase(aliasOrder_.front());
    aliasOrder_.pop_front();
  }
  aliases_.emplace(std::string(alias), std::string(key));
  aliasOrder_.emplace_back(alias);
}

double StageTrace::Now() {
  auto* engine = Engine::Current();
  return engine ? engine->clock().realtimeSinceStartup() : 0;
}

void StageTrace::StartNow(std::string_view key, std::string_view stage) {
  if (auto* engine = Engine::Current()) Current().Start(key, stage, engine->clock().realtimeSinceStartup());
}

void StageTrace::MarkNow(std::string_view key, std::string_view stage) {
  if (auto* engine = Engine::Current()) Current().Mark(key, stage, engine->clock().realtimeSinceStartup());
}

const std::string* StageTrace::Resolve(std::string_view key) const {
  if (auto entry = entries_.find(key); entry != entries_.end()) return &entry->first;
  if (auto alias = aliases_.find(key); alias != aliases_.end()) {
    if (auto entry = entries_.find(alias->second); entry != entries_.end()) return &entry->first;
  }
  return nullptr;
}

bool StageTrace::Record(const std::string& key, std::string_view stage, double seconds) {
  auto& stages = entries_.find(key)->second;
  if (stages.size() >= kMaxStagesPerEntry) return false;
  if (std::any_of(stages.begin(), stages.end(), [&](const Stage& s) { return s.name == stage; })) return false;
  stages.push_back({std::string(stage), seconds});
  if (sink_) {
    // The sink may mark or clear; it gets its own copies.
    const Sink sink = sink_;
    const std::string keyCopy = key;
    sink(keyCopy, std::string(stage), seconds);
  }
  return true;
}

std::vector<StageTrace::Stage> StageTrace::Stages(std::string_view key) const {
  if (auto entry = entries_.find(key); entry != entries_.end()) return entry->second;
  return {};
}

std::optional<double> StageTrace::Find(std::string_view key, std::string_view stage) const {
  for (const Stage& s : Stages(key)) {
    if (s.name == stage) return s.seconds;
  }
  return std::nullopt;
}

std::vector<std::string> StageTrace::Keys() const { return {order_.begin(), order_.end()}; }

void StageTrace::Clear() {
  entries_.clear();
  order_.clear();
  aliases_.clear();
  aliasOrder_.clear();
}

}  // namespace engine
