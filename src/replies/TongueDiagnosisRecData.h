// A tongue-diagnosis item.
#pragma once

#include <optional>
#include <string>

#include <boost/describe.hpp>

#include "replies/RecData.h"

struct TongueDiagnosisRecData : RecData {
  std::optional<std::string> tongueDiagnosisTitle;
};
BOOST_DESCRIBE_STRUCT(TongueDiagnosisRecData, (RecData), (tongueDiagnosisTitle))
