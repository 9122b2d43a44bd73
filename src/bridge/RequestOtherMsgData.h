// A follow-up request from the host (detail, normal answer, bottom-extra answer).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>
#include <boost/describe.hpp>

struct RequestOtherMsgData {
  std::optional<std::string> questionId;
  std::optional<std::string> messageText;
  int32_t bottomExtraType = 0;
};
BOOST_DESCRIBE_STRUCT(RequestOtherMsgData, (), (questionId, messageText, bottomExtraType))
