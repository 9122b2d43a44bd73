// The silent-period guide: a small fun test with an opening line, a question and answer options.
// Here is what the screen keeps: what it shows, the item and the texts; the option buttons, the
// answer view and the fades come with the screen's widgets. Main thread only.
#pragma once

#include <optional>
#include <string>

#include "replies/SilentRoutineGuideData.h"
#include "screens/SilentType.h"
#include "screens/UIForms.h"

class SilentUIForms : public UIForms<SilentUIForms> {
 public:
  static constexpr const char* FormsName = "SilentUIForms";

  // Fills and shows the fun test; an item of another kind than "3" changes nothing.
  void ShowSilentUI(const SilentRoutineGuideData& silentRoutineGuideData);

  SilentType m_silentType = SilentType::None;
  std::optional<SilentRoutineGuideData> m_data;
  // The opening line and the question as shown (spaces made non-breaking).
  std::string m_FunQuestionChatText;
  std::string m_QuestionText;

 protected:
  void OnClosed() override { m_silentType = SilentType::None; }
};
