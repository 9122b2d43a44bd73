// An "implementation_scheme" card.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>
#include <boost/describe.hpp>

#include "bridge/ParToNativeData.h"

struct ImplementSchemeNativeData : ParToNativeData {
};
BOOST_DESCRIBE_STRUCT(ImplementSchemeNativeData, (ParToNativeData), ())
