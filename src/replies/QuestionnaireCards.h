// The questionnaire invitation: its card in chat mode, and the subject its name selects for the
// guide screen outside chat mode. Stateless; any thread.
#pragma once

#include <optional>
#include <string_view>

#include "replies/HostCard.h"
#include "replies/QuestionnaireRecData.h"
#include "replies/WenJuanType.h"

class QuestionnaireCards {
 public:
  // The subject of a questionnaire name ("sleep-risk" ...); nullopt for a name not known.
  static std::optional<WenJuanType> WenJuanTypeOf(std::string_view questionnaireName);
  // The "questionnaire" card, spoken with its content; nullopt when completeStatus is absent or
  // not a decimal integer, since the card's status is a number.
  static std::optional<HostCard> Questionnaire(const QuestionnaireRecData& record);
};
