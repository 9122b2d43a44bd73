// The parameters of a user status action; always empty, written as {}.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <boost/describe.hpp>

struct Param {
};
BOOST_DESCRIBE_STRUCT(Param, (), ())
