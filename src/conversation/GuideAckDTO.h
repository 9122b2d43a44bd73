// The guide acknowledgement a reply carries; the next guide request sends it back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <boost/describe.hpp>

struct GuideAckDTO {
  std::optional<std::string> type;
  int32_t taskNum = 0;
  std::optional<std::string> guideText;
  std::optional<std::string> guideAction;
};
BOOST_DESCRIBE_STRUCT(GuideAckDTO, (), (type, taskNum, guideText, guideAction))
