// An "image" card.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>
#include <boost/describe.hpp>

#include "bridge/ParToNativeData.h"

struct MediaNativeData : ParToNativeData {
  std::optional<std::string> videoUrl;
};
BOOST_DESCRIBE_STRUCT(MediaNativeData, (ParToNativeData), (videoUrl))
