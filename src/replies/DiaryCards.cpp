#include "replies/DiaryCards.h"

#include <optional>

#include "bridge/DailyMoodNativeData.h"
#include "bridge/ProjectData.h"
#include "bridge/ReminderNativeData.h"
#include "bridge/TodayFortuneNativeData.h"

namespace {

template <class Card>
HostCard Unflagged(const char* messageType, const RecData& record) {
  Card card;
  card.content = record.content;
  card.questionId = record.questionId;
  return HostCard::Of(messageType, card, std::nullopt);
}

}  // namespace

HostCard DiaryCards::Reminder(const ReminderData& record) {
  ReminderNativeData card;
  card.id = record.id;
  card.content = record.content;
  card.year = record.year;
  card.month = record.month;
  card.day = record.day;
  card.hour = record.hour;
  card.minute = record.minute;
  card.repeatType = record.repeatType;
  card.week = record.week;
  card.weekStr = record.weekStr;
  card.remindId = record.remindId;
  return HostCard::Of(ProjectData::reminder, card, std::nullopt);
}

HostCard DiaryCards::DailyMood(const DailyMoodData& record) {
  return Unflagged<DailyMoodNativeData>(ProjectData::daily_mood, record);
}

HostCard DiaryCards::TodayFortune(const TodayFortuneData& record) {
  return Unflagged<TodayFortuneNativeData>(ProjectData::today_fortune, record);
}
