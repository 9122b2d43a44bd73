// The screen manager: which overlay screen is current, the events that open and close screens by
// name, and the switch into and out of chat mode when the host shows or hides its chat view.
// Main thread only.
#pragma once

#include <string>
#include <utility>

#include "foundation/ComponentSingleton.h"
#include "platform/Event.h"
#include "platform/ResetList.h"
#include "screens/TusiType.h"

class UIMgr : public Tool::Util::ComponentSingleton<UIMgr> {
 public:
  inline static engine::StaticEvent<void(const std::string&)> ShowUIFormsAction;
  inline static engine::StaticEvent<void(bool)> CloseUIFormsAction;
  inline static engine::StaticEvent<void()> ChangeUIFontAction;
  // The name of the overlay screen shown now, or "".
  inline static engine::Resettable<std::string> m_CurrentUIForms{std::string()};

  // "1": the host's chat view opened; "0": it closed.
  void ShowOrHideBtns(const std::string& data);
  // True while an overlay screen other than the chat bubble is current.
  bool LetNotToGuide() const;
  // The short notice line (toast): its kind and text are kept here; the panel that draws them
  // belongs to the screens.
  void ShowTusi(const std::string& content, TusiType type);
  // Only while a toast is shown: clears its text and kind.
  void HideTusi();
  TusiType ReturnTusiType() const { return m_TusiType; }
  bool IsTusiShown() const { return tusiShown_; }
  const std::string& TusiText() const { return m_TusiText; }

  // The welcome text shown in the chat bubble while the chat page was hidden; it becomes a card
  // without speech when the chat page opens.
  const std::string& WelcomeSpeech() const { return welcomeSpeech_; }
  void WelcomeSpeech(std::string text) { welcomeSpeech_ = std::move(text); }

  void Awake() override;
  void OnDestroy() override;

 private:
  engine::Subscription showSub_, closeSub_;
  TusiType m_TusiType = TusiType::None;
  std::string m_TusiText;
  bool tusiShown_ = false;
  std::string welcomeSpeech_;
};
