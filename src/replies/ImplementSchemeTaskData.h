// One task of the health plan, as the task cards show it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <boost/describe.hpp>

#include "replies/FoodEffect.h"

struct ImplementSchemeTaskData {
  std::optional<std::string> content;
  std::optional<std::string> description;
  std::optional<std::vector<FoodEffect>> foodEffect;
  std::optional<std::string> linkUrl;
  int32_t taskId = 0;
  std::optional<std::string> taskName;
  std::optional<std::string> taskType;
  std::optional<std::string> taskDesc;
  std::optional<std::string> introduction;
  std::optional<std::string> imageUrl;
  std::optional<std::string> kindBgColor;
  std::optional<std::string> kindTextColor;
  int32_t sportRestDateStatus = 0;
};
BOOST_DESCRIBE_STRUCT(ImplementSchemeTaskData, (),
                      (content, description, foodEffect, linkUrl, taskId, taskName, taskType, taskDesc, introduction,
                       imageUrl, kindBgColor, kindTextColor, sportRestDateStatus))
