// A daily-mood item.
#pragma once

#include <boost/describe.hpp>

#include "replies/RecData.h"

struct DailyMoodData : RecData {};
BOOST_DESCRIBE_STRUCT(DailyMoodData, (RecData), ())
