// One food of a meal task and what it does.
#pragma once

#include <optional>
#include <string>

#include <boost/describe.hpp>

struct FoodEffect {
  std::optional<std::string> food;
  std::optional<std::string> effect;
};
BOOST_DESCRIBE_STRUCT(FoodEffect, (), (food, effect))
