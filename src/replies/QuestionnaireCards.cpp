#include "replies/QuestionnaireCards.h"

#include <array>
#include <utility>

#include <boost/json/value.hpp>

#include "bridge/ProjectData.h"
#include "bridge/QuestionnaireNativeData.h"
#include "platform/json/JsonInteger.h"

std::optional<WenJuanType> QuestionnaireCards::WenJuanTypeOf(std::string_view questionnaireName) {
  static constexpr std::array<std::pair<std::string_view, WenJuanType>, 7> names = {{
      {"nutrition-diet", WenJuanType::nutrition_diet},
      {"sports-risk", WenJuanType::sports_risk},
      {"mental-health", WenJuanType::mental_health},
      {"sleep-risk", WenJuanType::sleep_risk},
      {"bad-life", WenJuanType::bad_life},
      {"environment", WenJuanType::environment},
      {"traditional-physique", WenJuanType::traditional_physique},
  }};
  for (const auto& [name, type] : names) {
    if (name == questionnaireName) return type;
  }
  return std::nullopt;
}

std::optional<HostCard> QuestionnaireCards::Questionnaire(const QuestionnaireRecData& record) {
  if (!record.completeStatus) return std::nullopt;
  QuestionnaireNativeData card;
  // The text rule of the reply's integer members: an optional sign and decimal digits, in range.
  if (engine::JsonInteger::Read(boost::json::value(*record.completeStatus), card.completeStatus, true) !=
      engine::JsonInteger::Outcome::Ok) {
    return std::nullopt;
  }
  card.content = record.content;
  card.linkUrl = record.linkUrl;
  card.picUrl = record.coverUrl;
  card.title = record.questionnaireTitle;
  card.questionId = record.questionId;
  HostCard::SetStandardFlags(card);
  return HostCard::Of(ProjectData::native_questionnaire, card, record.content);
}
