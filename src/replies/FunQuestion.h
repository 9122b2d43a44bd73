// A silent-period fun question with its choices.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <boost/describe.hpp>

#include "replies/FunQuestionResult.h"

struct FunQuestion {
  std::optional<std::string> question;
  std::optional<std::vector<FunQuestionResult>> result;
};
BOOST_DESCRIBE_STRUCT(FunQuestion, (), (question, result))
