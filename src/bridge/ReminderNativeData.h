// The "reminder" card; a record of its own, not derived from the card base.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>
#include <boost/describe.hpp>

struct ReminderNativeData {
  std::optional<std::string> messageId;
  int32_t id = 0;
  std::optional<std::string> content;
  std::optional<std::string> year;
  std::optional<std::string> month;
  std::optional<std::string> day;
  std::optional<std::string> hour;
  std::optional<std::string> minute;
  int32_t repeatType = 0;
  std::optional<std::vector<int32_t>> week;
  std::optional<std::string> weekStr;
  int32_t remindId = 0;
};
BOOST_DESCRIBE_STRUCT(ReminderNativeData, (), (messageId, id, content, year, month, day, hour, minute, repeatType, week, weekStr, remindId))
