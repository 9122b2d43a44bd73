// Payload of "on_received_play_status_changed": "1" started, "2" ended.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>
#include <boost/describe.hpp>

struct PlayStatusChanged {
  std::optional<std::string> messageId;
  std::optional<std::string> playStatus;
};
BOOST_DESCRIBE_STRUCT(PlayStatusChanged, (), (messageId, playStatus))
