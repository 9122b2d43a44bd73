// One entry of a menu card's question list.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>
#include <boost/describe.hpp>

struct QuestionsDesc {
  std::optional<std::string> questionItemId;
  std::optional<std::string> questionItemDesc;
};
BOOST_DESCRIBE_STRUCT(QuestionsDesc, (), (questionItemId, questionItemDesc))
