// The list of health-plan tasks for a time of day.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <boost/describe.hpp>

#include "replies/ImplementSchemeTaskData.h"
#include "replies/RecData.h"

struct ImplementSchemeListRecData : RecData {
  std::optional<std::string> timeStr;
  std::optional<std::vector<ImplementSchemeTaskData>> taskData;
};
BOOST_DESCRIBE_STRUCT(ImplementSchemeListRecData, (RecData), (timeStr, taskData))
