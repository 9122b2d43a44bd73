// A "questionnaire" card.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>
#include <boost/describe.hpp>

#include "bridge/ParToNativeData.h"

struct QuestionnaireNativeData : ParToNativeData {
  int32_t completeStatus = 0;
};
BOOST_DESCRIBE_STRUCT(QuestionnaireNativeData, (ParToNativeData), (completeStatus))
