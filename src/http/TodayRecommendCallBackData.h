// Today's recommended topics: whether to show them, and the topics.
#pragma once

#include <string>
#include <vector>

#include <boost/describe.hpp>

namespace HttpMessage {

struct TodayRecommendCallBackData {
  bool pushFlag = false;
  std::vector<std::string> topicList;
};
BOOST_DESCRIBE_STRUCT(TodayRecommendCallBackData, (), (pushFlag, topicList))

}  // namespace HttpMessage
