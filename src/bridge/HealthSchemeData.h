// A "healthScheme" card.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>
#include <boost/describe.hpp>

#include "bridge/ParToNativeData.h"

struct HealthSchemeData : ParToNativeData {
};
BOOST_DESCRIBE_STRUCT(HealthSchemeData, (ParToNativeData), ())
