#include "replies/ServiceCards.h"

#include <vector>

#include "bridge/ProjectData.h"
#include "bridge/QuestionNativeData.h"
#include "bridge/TransferlaborData.h"

HostCard ServiceCards::Menu(const MenuMessageRecData& record) {
  QuestionNativeData card;
  card.signal = true;
  card.content = record.headContent;
  auto& questions = card.questions.emplace();
  if (record.data) {
    questions.reserve(record.data->size());
    for (const std::string& entry : *record.data) questions.push_back(QuestionsDesc{std::nullopt, entry});
  }
  card.questionId = record.questionId;
  HostCard::SetStandardFlags(card);
  return HostCard::Of(ProjectData::native_question, card, record.headContent);
}

HostCard ServiceCards::Transferlabor(const TransferlaborRecData& record, bool isrighttolabor) {
  TransferlaborData card;
  if (isrighttolabor) {
    card.content = record.content;
  } else {
    card.content = record.headContent;
    card.extra = record.address.value_or("") + "\n" + record.telephone.value_or("");
  }
  card.questionId = record.questionId;
  HostCard::SetStandardFlags(card);
  return HostCard::Of(ProjectData::native_transferlabor, card, card.content);
}
