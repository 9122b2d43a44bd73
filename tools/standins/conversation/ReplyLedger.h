// The replies each user has not acknowledged yet. Every reply gets a fresh reply id; the client's
// acknowledgement removes it; what is left is sent again, in order, when the user connects next.
// A user who never acknowledges cannot make it grow without bound: past kMaxPending replies the
// oldest is forgotten. Server thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace standins {

class ReplyLedger {
 public:
  static constexpr size_t kMaxPending = 256;

  // A reply id not given before.
  std::string NextId();
  // Remembers `frame` (its text, reply id filled in) until `replyId` is acknowledged. True when
  // this pushed an older reply out.
  bool Hold(const std::string& userId, const std::string& replyId, std::string frame);
  // True when the id was pending for this user.
  bool Acknowledge(const std::string& userId, const std::string& replyId);
  // The user's unacknowledged frames, oldest first.
  std::vector<std::string> Pending(const std::string& userId) const;
  size_t PendingCount() const;

 private:
  uint64_t next_ = 0;
  std::map<std::string, std::deque<std::pair<std::string, std::string>>> pending_;
};

}  // namespace standins
