// The guide card screen: the assistant's spoken guide sentence above one info card for a guide
// type (questionnaire, plan, risk assessment, health-manager message, exam bookings). Here is what
// the screen keeps of a guide: its type, its record, the sentence, the page a tap opens and the
// booking; the panel, its cards and their animations come with the screen's widgets.
// Main thread only.
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "replies/ImplementSchemeRecData.h"
#include "replies/PhysicalExamOrderData.h"
#include "replies/QuestionnaireRecData.h"
#include "replies/RecData.h"
#include "screens/GuideType.h"
#include "screens/UIForms.h"

class GuideUIForms : public UIForms<GuideUIForms> {
 public:
  static constexpr const char* FormsName = "GuideUIForms";
  // The record of a guide: the questionnaire, plan and bookings guides read fields of their own.
  using GuideRecData = std::variant<RecData, QuestionnaireRecData, ImplementSchemeRecData, PhysicalExamOrderData>;

  // Fills the screen for this guide and shows it. A record that is absent or not of the kind the
  // type reads leaves the link and the booking empty and the sentence as it was.
  void ShowGuideUI(GuideType guideType, const std::optional<GuideRecData>& recData);
  // True while the screen is visible with a guide of this type.
  bool IsTypeGuide(GuideType guideType) const { return IsShown() && m_guideType == guideType; }

  GuideType m_guideType = GuideType::WenJuan;
  std::optional<GuideRecData> m_recData;
  // The guide sentence as shown (spaces made non-breaking); "" when cleared.
  std::string m_GuideChatText;
  // The page a tap on a questionnaire, plan or risk card opens; "" otherwise.
  std::string m_linkUrl;
  // The booking a tap on the bookings card opens; "" otherwise.
  std::string reservationId;

 private:
  // Shows the sentence and speaks it; an empty one clears the text and says nothing.
  void SetGuideChatText(const std::optional<std::string>& content);
};
