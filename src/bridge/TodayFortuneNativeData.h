// A "today_fortune" card.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>
#include <boost/describe.hpp>

#include "bridge/ParToNativeData.h"

struct TodayFortuneNativeData : ParToNativeData {
};
BOOST_DESCRIBE_STRUCT(TodayFortuneNativeData, (ParToNativeData), ())
