// The cards of the user's day: a reminder, the daily mood and today's fortune. None is spoken; the
// mood and fortune cards carry no flags, the reminder is a record of its own without a question.
// Stateless; any thread.
#pragma once

#include "replies/DailyMoodData.h"
#include "replies/HostCard.h"
#include "replies/ReminderData.h"
#include "replies/TodayFortuneData.h"

class DiaryCards {
 public:
  static HostCard Reminder(const ReminderData& record);
  static HostCard DailyMood(const DailyMoodData& record);
  static HostCard TodayFortune(const TodayFortuneData& record);
};
