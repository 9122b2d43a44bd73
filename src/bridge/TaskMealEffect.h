// One entry of the JSON array that "open_task_desc" carries.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>
#include <boost/describe.hpp>

struct TaskMealEffect {
  std::optional<std::string> title;
  std::optional<std::string> desc;
};
BOOST_DESCRIBE_STRUCT(TaskMealEffect, (), (title, desc))
