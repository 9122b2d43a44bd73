// The play-status envelopes ("on_received_play_status_changed") among the envelopes a host was
// sent, as (messageId, playStatus), in order.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include <boost/json.hpp>

namespace test {

inline std::vector<std::pair<std::string, std::string>> PlayStatuses(const std::vector<std::string>& sent) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& text : sent) {
    const auto envelope = boost::json::parse(text).as_object();
    if (envelope.at("action").as_string() != "on_received_play_status_changed") continue;
    const auto data = boost::json::parse(envelope.at("data").as_string()).as_object();
    out.emplace_back(std::string(data.at("messageId").as_string()), std::string(data.at("playStatus").as_string()));
  }
  return out;
}

}  // namespace test
