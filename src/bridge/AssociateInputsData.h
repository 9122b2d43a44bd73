// The "associate_inputs" card: follow-up questions the user may tap.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>
#include <boost/describe.hpp>

#include "bridge/ParToNativeData.h"

struct AssociateInputsData : ParToNativeData {
  std::optional<std::vector<std::string>> associates;
};
BOOST_DESCRIBE_STRUCT(AssociateInputsData, (ParToNativeData), (associates))
