// A today's-fortune item.
#pragma once

#include <boost/describe.hpp>

#include "replies/RecData.h"

struct TodayFortuneData : RecData {};
BOOST_DESCRIBE_STRUCT(TodayFortuneData, (RecData), ())
