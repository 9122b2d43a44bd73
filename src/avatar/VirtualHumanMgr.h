// The virtual human controller: the static flags and events through which the subsystems meet
// without knowing each other, and the chat-mode and review-mode properties. Main thread only.
#pragma once

#include "avatar/TokenState.h"
#include "foundation/ComponentSingleton.h"
#include "platform/Event.h"
#include "platform/ResetList.h"

class VirtualHumanMgr : public Tool::Util::ComponentSingleton<VirtualHumanMgr> {
 public:
  inline static engine::StaticEvent<void(TokenState)> UserTokenChangeAction;
  inline static engine::StaticEvent<void(bool)> AudioIsPlayAction;
  inline static engine::StaticEvent<void(bool)> SpeakAniIsPlayAction;
  inline static engine::StaticEvent<void(bool)> AnyUseClickAction;
  inline static engine::StaticEvent<void(bool)> NativeReviewAction;

  inline static engine::Resettable<bool> isFirstOpen{false};
  inline static engine::Resettable<bool> isFirstWelcome{false};
  inline static engine::Resettable<bool> isVoicePlay{false};
  inline static engine::Resettable<bool> repeatGuideFlag{false};
  inline static engine::Resettable<bool> isrighttolabor{false};
  inline static engine::Resettable<bool> islongVoiceText{false};
  inline static engine::Resettable<bool> isNotShowSecondWelcome{false};
  inline static engine::Resettable<bool> isFirstGuideSpeech{false};
  inline static engine::Resettable<bool> firstGuideFlag{false};
  inline static engine::Resettable<bool> isSendNetworkState{false};
  inline static engine::Resettable<bool> isCtrlSendNetworkState{false};
  inline static engine::Resettable<bool> isDressup{false};
  inline static engine::Resettable<bool> isIdleEventClick{false};
  inline static engine::Resettable<bool> isCanSendNativeLLMText{false};
  inline static engine::Resettable<bool> isPlayOldGPTStr{false};
  inline static engine::Resettable<bool> isCanShowExpertChannelCard{false};

  bool IsChat() const { return isChat; }
  void IsChat(bool value);
  bool IsReview() const { return isReview; }
  // Raises NativeReviewAction when the value changes.
  void IsReview(bool value);

  bool isfirstSilent = false;

 private:
  bool isChat = false;
  bool isReview = false;
};
