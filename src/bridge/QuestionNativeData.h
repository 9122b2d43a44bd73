// A "question" (menu) card.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>
#include <boost/describe.hpp>

#include "bridge/ParToNativeData.h"
#include "bridge/QuestionsDesc.h"

struct QuestionNativeData : ParToNativeData {
  bool signal = false;
  std::optional<std::vector<QuestionsDesc>> questions;
};
BOOST_DESCRIBE_STRUCT(QuestionNativeData, (ParToNativeData), (signal, questions))
