// A reminder item: when it fires and how it repeats.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <boost/describe.hpp>

struct ReminderData {
  int32_t id = 0;
  std::optional<std::string> content;
  std::optional<std::string> year;
  std::optional<std::string> month;
  std::optional<std::string> day;
  std::optional<std::string> hour;
  std::optional<std::string> minute;
  int32_t repeatType = 0;
  std::optional<std::vector<int32_t>> week;
  int32_t remindId = 0;
  std::optional<std::string> weekStr;
};
BOOST_DESCRIBE_STRUCT(ReminderData, (), (id, content, year, month, day, hour, minute, repeatType, week, remindId, weekStr))
