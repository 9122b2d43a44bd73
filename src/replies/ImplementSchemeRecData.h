// An implementation-scheme item; a non-zero isHaveCard asks for a guide card.
#pragma once

#include <cstdint>

#include <boost/describe.hpp>

#include "replies/RecData.h"

struct ImplementSchemeRecData : RecData {
  int32_t isHaveCard = 0;
};
BOOST_DESCRIBE_STRUCT(ImplementSchemeRecData, (RecData), (isHaveCard))
