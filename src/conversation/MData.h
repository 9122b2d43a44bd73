// The empty base of a status action's data.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <boost/describe.hpp>

struct MData {
};
BOOST_DESCRIBE_STRUCT(MData, (), ())
