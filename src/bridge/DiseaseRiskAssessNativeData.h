// A "disease_risk_assessment" card.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>
#include <boost/describe.hpp>

#include "bridge/ParToNativeData.h"

struct DiseaseRiskAssessNativeData : ParToNativeData {
};
BOOST_DESCRIBE_STRUCT(DiseaseRiskAssessNativeData, (ParToNativeData), ())
