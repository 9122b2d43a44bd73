#include "screens/ChatUIForms.h"

#include "foundation/CommonMethod.h"
#include "speech/TTSCore.h"

void ChatUIForms::ShowChatUI(const std::string& text, bool isCloseVoice, ChatUIUsedType chatUIUsedType) {
  m_ChatUIUsedType = chatUIUsedType;
  m_TempSilentText.clear();
  m_ShownText.clear();
  if (text.empty()) return;
  // The text view must not break lines at spaces.
  m_ShownText = Tool::Util::CommonMethod::SetNoSpaceContent(text);
  if (chatUIUsedType == ChatUIUsedType::SilentText) m_TempSilentText = m_ShownText;
  if (!isCloseVoice) {
    if (auto* tts = WebTTS::TTSCore::Instance()) tts->Send_ttsreq_params(m_ShownText, false, "");
  }
  MarkShown();
}

std::string ChatUIForms::GetSlientTextContent() const {
  return IsShown() && m_ChatUIUsedType == ChatUIUsedType::SilentText ? m_TempSilentText : std::string();
}
