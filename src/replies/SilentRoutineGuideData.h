// A silent-period guide item: its kind ("1", "2" or other) and the fun question it may carry.
#pragma once

#include <optional>
#include <string>

#include <boost/describe.hpp>

#include "replies/FunQuestion.h"
#include "replies/RecData.h"

struct SilentRoutineGuideData : RecData {
  std::optional<std::string> silentType;
  std::optional<FunQuestion> funQuestion;
};
BOOST_DESCRIBE_STRUCT(SilentRoutineGuideData, (RecData), (silentType, funQuestion))
