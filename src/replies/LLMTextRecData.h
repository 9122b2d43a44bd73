// One chunk of a streamed answer; all chunks of one answer share the stream id.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <boost/describe.hpp>

#include "replies/ButtonType.h"
#include "replies/RecData.h"

struct LLMTextRecData : RecData {
  std::optional<std::string> id;
  bool isStart = false;
  bool isEnd = false;
  bool hasLongAnswer = false;
  std::optional<std::vector<std::string>> simQues;
  std::optional<std::string> healthLabel;
  std::optional<std::vector<ButtonType>> buttonType;
};
BOOST_DESCRIBE_STRUCT(LLMTextRecData, (RecData), (id, isStart, isEnd, hasLongAnswer, simQues, healthLabel, buttonType))
