// A "transferlabor" (hand-over to a human) card.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>
#include <boost/describe.hpp>

#include "bridge/ParToNativeData.h"

struct TransferlaborData : ParToNativeData {
  std::optional<std::string> extra;
};
BOOST_DESCRIBE_STRUCT(TransferlaborData, (ParToNativeData), (extra))
