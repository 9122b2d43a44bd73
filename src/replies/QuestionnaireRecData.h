// A questionnaire invitation; completeStatus holds a decimal integer as text, wenJuanType is set
// from questionnaireName.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <boost/describe.hpp>

#include "replies/RecData.h"

struct QuestionnaireRecData : RecData {
  std::optional<std::string> questionnaireTitle;
  std::optional<std::string> questionnaireName;
  std::optional<std::string> completeStatus;
  int32_t wenJuanType = 0;
};
BOOST_DESCRIBE_STRUCT(QuestionnaireRecData, (RecData), (questionnaireTitle, questionnaireName, completeStatus, wenJuanType))
