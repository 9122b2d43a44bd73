#include "screens/OptionalDishesUIForms.h"

#include "speech/TTSCore.h"

void OptionalDishesUIForms::ShowUI(const std::string& content, const std::string& linkUrl) {
  if (!content.empty()) {
    m_Text = content;
    if (auto* tts = WebTTS::TTSCore::Instance()) tts->Send_ttsreq_params(content, false, "");
  }
  m_linkUrl = linkUrl;
}
