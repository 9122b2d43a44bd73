// A question from the host ("send_msg_from_app_new").
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>
#include <boost/describe.hpp>

struct MsgFromAppData {
  std::optional<std::string> messageText;
  std::optional<std::string> questionId;
};
BOOST_DESCRIBE_STRUCT(MsgFromAppData, (), (messageText, questionId))
