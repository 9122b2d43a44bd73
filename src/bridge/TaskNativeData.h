// A "task" card.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>
#include <boost/describe.hpp>

#include "bridge/ParToNativeData.h"

struct TaskNativeData : ParToNativeData {
};
BOOST_DESCRIBE_STRUCT(TaskNativeData, (ParToNativeData), ())
