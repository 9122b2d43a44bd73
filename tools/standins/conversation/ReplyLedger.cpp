#include "ReplyLedger.h"

#include <algorithm>

namespace standins {

std::string ReplyLedger::NextId() { return "reply-" + std::to_string(++next_); }

bool ReplyLedger::Hold(const std::string& userId, const std::string& replyId, std::string frame) {
  auto& queue = pending_[userId];
  queue.emplace_back(replyId, std::move(frame));
  if (queue.size() <= kMaxPending) return false;
  queue.pop_front();
  return true;
}

bool ReplyLedger::Acknowledge(const std::string& userId, const std::string& replyId) {
  auto it = pending_.find(userId);
  if (it == pending_.end()) return false;
  auto& queue = it->second;
  auto found = std::find_if(queue.begin(), queue.end(), [&](const auto& entry) { return entry.first == replyId; });
  if (found == queue.end()) return false;
  queue.erase(found);
  if (queue.empty()) pending_.erase(it);
  return true;
}

std::vector<std::string> ReplyLedger::Pending(const std::string& userId) const {
  std::vector<std::string> out;
  auto it = pending_.find(userId);
  if (it == pending_.end()) return out;
  for (const auto& entry : it->second) out.push_back(entry.second);
  return out;
}

size_t ReplyLedger::PendingCount() const {
  size_t n = 0;
  for (const auto& [user, queue] : pending_) n += queue.size();
  return n;
}

}  // namespace standins
