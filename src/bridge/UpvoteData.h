// A like from the host ("send_upvote_status").
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>
#include <boost/describe.hpp>

struct UpvoteData {
  std::optional<std::string> messageId;
  std::optional<std::string> upvoteStatus;
};
BOOST_DESCRIBE_STRUCT(UpvoteData, (), (messageId, upvoteStatus))
