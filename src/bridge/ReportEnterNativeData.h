// A "report_enter" card.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>
#include <boost/describe.hpp>

#include "bridge/ParToNativeData.h"

struct ReportEnterNativeData : ParToNativeData {
};
BOOST_DESCRIBE_STRUCT(ReportEnterNativeData, (ParToNativeData), ())
