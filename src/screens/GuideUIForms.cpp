#include "screens/GuideUIForms.h"

#include "foundation/CommonMethod.h"
#include "speech/TTSCore.h"

void GuideUIForms::ShowGuideUI(GuideType guideType, const std::optional<GuideRecData>& recData) {
  m_guideType = guideType;
  m_linkUrl.clear();
  reservationId.clear();
  m_recData = recData;
  if (recData) {
    switch (guideType) {
      case GuideType::WenJuan:
        if (const auto* record = std::get_if<QuestionnaireRecData>(&*recData)) {
          SetGuideChatText(record->content);
          m_linkUrl = record->linkUrl.value_or("");
        }
        break;
      case GuideType::ImplementScheme:
        if (const auto* record = std::get_if<ImplementSchemeRecData>(&*recData)) {
          SetGuideChatText(record->content);
          m_linkUrl = record->linkUrl.value_or("");
        }
        break;
      case GuideType::DiseaseRiskAssess:
        // Any record: every kind has the sentence and the link.
        std::visit([this](const auto& record) {
          SetGuideChatText(record.content);
          m_linkUrl = record.linkUrl.value_or("");
        }, *recData);
        break;
      case GuideType::ExpertChannel:
        std::visit([this](const auto& record) { SetGuideChatText(record.content); }, *recData);
        break;
      case GuideType::PhysicalExamOrder:
        if (const auto* record = std::get_if<PhysicalExamOrderData>(&*recData)) {
          SetGuideChatText(record->content);
          reservationId = record->reservationId.value_or("");
        }
        break;
    }
  }
  MarkShown();
}

void GuideUIForms::SetGuideChatText(const std::optional<std::string>& content) {
  if (!content || content->empty()) {
    m_GuideChatText.clear();
    return;
  }
  m_GuideChatText = Tool::Util::CommonMethod::SetNoSpaceContent(*content);
  if (auto* tts = WebTTS::TTSCore::Instance()) tts->Send_ttsreq_params(m_GuideChatText, false, "");
}
