// The "today_topics" card.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>
#include <boost/describe.hpp>

#include "bridge/ParToNativeData.h"

struct TodayTopticsData : ParToNativeData {
  std::optional<std::vector<std::string>> topicList;
};
BOOST_DESCRIBE_STRUCT(TodayTopticsData, (ParToNativeData), (topicList))
