// `data` of the host page "task_detail".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>
#include <boost/describe.hpp>

struct TaskDetailData {
  std::optional<std::string> url;
  std::optional<std::string> taskId;
  std::optional<std::string> taskType;
};
BOOST_DESCRIBE_STRUCT(TaskDetailData, (), (url, taskId, taskType))
