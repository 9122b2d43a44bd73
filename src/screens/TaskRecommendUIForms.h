// The task recommendation cards: today's health-plan tasks as a carousel over the avatar with the
// assistant's spoken guide text above it. Here is what the screen keeps: the task list, the card
// chosen, the guide text; the carousel, the cards' widgets and the idle and card-change timers come
// with the screen's widgets. Main thread only.
#pragma once

#include <optional>
#include <string>

#include "replies/ImplementSchemeListRecData.h"
#include "screens/UIForms.h"

class TaskRecommendUIForms : public UIForms<TaskRecommendUIForms> {
 public:
  static constexpr const char* FormsName = "TaskRecommendUIForms";

  // Takes the tasks, chooses the card to show (the one chosen before while it still exists, else
  // the first), speaks that task's guide sentence and shows the screen.
  void SetDataShowUI(const ImplementSchemeListRecData& recData);
  // Shows and speaks one guide sentence; an empty one does nothing.
  void SetGuideText(const std::string& content);

  std::optional<ImplementSchemeListRecData> m_recData;
  // The guide text as shown (spaces made non-breaking).
  std::string m_GuideChatText;
  std::string m_taskItemName;
  bool isCreate = false;
  // The card chosen; kept across showings.
  int m_index = 0;
};
