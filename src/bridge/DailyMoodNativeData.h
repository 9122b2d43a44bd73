// A "daily_mood" card.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>
#include <boost/describe.hpp>

#include "bridge/ParToNativeData.h"

struct DailyMoodNativeData : ParToNativeData {
};
BOOST_DESCRIBE_STRUCT(DailyMoodNativeData, (ParToNativeData), ())
