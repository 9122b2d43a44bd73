// One choice of a silent-period fun question and the answer it reveals.
#pragma once

#include <optional>
#include <string>

#include <boost/describe.hpp>

struct FunQuestionResult {
  std::optional<std::string> item;
  std::optional<std::string> answer;
};
BOOST_DESCRIBE_STRUCT(FunQuestionResult, (), (item, answer))
