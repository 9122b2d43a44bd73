// The screen manager: which overlay screen is current, the events that open and close screens by
// name, and the switch into and out of chat mode when the host shows or hides its chat view.
// Main thread only.
#pragma once

#include <string>

#include "foundation/ComponentSingleton.h"
#include "platform/Event.h"
#include "platform/ResetList.h"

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
  // Hides the short notice line if it is shown. No notice is ever shown yet, so there is nothing
  // to hide.
  void HideTusi() {}

  void Awake() override;
  void OnDestroy() override;

 private:
  engine::Subscription showSub_, closeSub_;
};
