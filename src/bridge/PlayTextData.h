// A replay request from the host ("send_play_text").
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>
#include <boost/describe.hpp>

struct PlayTextData {
  std::optional<std::string> messageId;
  std::optional<std::string> text;
};
BOOST_DESCRIBE_STRUCT(PlayTextData, (), (messageId, text))
