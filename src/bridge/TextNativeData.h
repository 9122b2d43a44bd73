// A "text" card: 1 a stream card that will still grow, 2 the final stream card, 0 a whole text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>
#include <boost/describe.hpp>

#include "bridge/ParToNativeData.h"

struct TextNativeData : ParToNativeData {
  int32_t isEndStatue = 0;
};
BOOST_DESCRIBE_STRUCT(TextNativeData, (ParToNativeData), (isEndStatue))
