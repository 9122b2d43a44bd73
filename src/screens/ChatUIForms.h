// The chat bubble: one sentence the assistant says while the host's chat page is hidden, used for
// ordinary messages, the welcome, the first-run guide and the silent-period text. Here is what the
// bubble keeps: its use, the sentence it shows and the silent-period text; the two layouts, the
// close buttons, the fades and the first-run guide come with the screen's widgets.
// Main thread only.
#pragma once

#include <string>

#include "screens/ChatUIUsedType.h"
#include "screens/UIForms.h"

class ChatUIForms : public UIForms<ChatUIForms> {
 public:
  static constexpr const char* FormsName = "ChatUIForms";

  // Shows one sentence; unless isCloseVoice it is spoken as screen speech. An empty text shows
  // nothing but still sets the use.
  void ShowChatUI(const std::string& text, bool isCloseVoice, ChatUIUsedType chatUIUsedType);
  // The silent-period text while the bubble is visible and used for it, else "".
  std::string GetSlientTextContent() const;

  ChatUIUsedType m_ChatUIUsedType = ChatUIUsedType::None;
  // The sentence as shown (spaces made non-breaking); "" when the bubble shows nothing.
  std::string m_ShownText;
  std::string m_TempSilentText;

 protected:
  void OnClosed() override { m_ChatUIUsedType = ChatUIUsedType::None; }
};
