// The guided first run, from the server's side, per user: the welcome when the user first comes
// online, then, at the first guide request, the reply that starts the first-run guide speeches
// ("firstGuideFlag": true), then, at the request that carries the first-guide flag back, the first
// guide card, and one more guide card at each later request until the list is done. Each guide card
// carries a guide acknowledgement for the next request to bring back. Server thread only.
#pragma once

#include <map>
#include <optional>
#include <string>

#include <boost/json/object.hpp>

namespace standins {

class GuideScript {
 public:
  // The welcome reply the first time this user comes online; nullopt later.
  std::optional<boost::json::object> OnUserOnline(const std::string& userId);
  // The answer to a guide request, or nullopt when there is nothing left to guide.
  std::optional<boost::json::object> OnGuideRequest(const std::string& userId, bool firstGuideFlag);
  // How many guide cards follow the first-run guide.
  static size_t GuideCount();

 private:
  struct Progress {
    bool welcomed = false;
    bool firstRunStarted = false;
    size_t nextGuide = 0;
  };
  boost::json::object GuideReply(size_t index);

  std::map<std::string, Progress> users_;
  unsigned samples_ = 0;
};

}  // namespace standins
