// The virtual human controller: the static flags and events through which the subsystems meet
// without knowing each other, the chat-mode and review-mode properties, the reaction to login
// changes, the idle, silence and no-speech timers and the network notices. Main thread only.
#pragma once

#include <string>

#include "avatar/NetworkState.h"
#include "avatar/TokenState.h"
#include "foundation/ATimer.h"
#include "foundation/ComponentSingleton.h"
#include "platform/Handle.h"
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

  static constexpr const char* NetworkBrokenText =
      "你好，你手机当前网络异常，无法进行正常沟通，请待恢复网络问题后再进行沟通。";
  static constexpr const char* NetworkReconnectText = "你好，你的网络已恢复正常，可以开始正常交流了。";

  // A text card telling the user that the network broke or came back; only in chat mode.
  void SendNetworkState(NetworkState networkState, const std::string& questionId);
  void CreatIdleEventClickTimer();
  void StopIdleEventClickTimer();
  void CreateSilentTimer();
  void DestorySilentTimer();
  void CreatNotSayNothingTimer();
  void StarOrPauseNotSayTimer(bool isPause);
  void StartReagainNotSayTimer();

  engine::Handle<Tool::Util::ATimer> m_NotSayNothingTimer;
  engine::Handle<Tool::Util::ATimer> m_IdleEventClickTimer;
  engine::Handle<Tool::Util::ATimer> m_SilentTimer;
  bool isfirstSilent = false;

  void Awake() override;
  // Marks the first launch on this device (the stored setting "FirstOpen").
  void Start() override;
  void OnDestroy() override;

 private:
  void OnUserTokenChangeAction(TokenState tokenState);
  void OnAnyUseClickAction(bool isdo);
  void OnAudioIsPlayAction(bool isPlay);
  void IdleEventClickTimerOnComplete();
  void SetSilentTimer(float num);
  void NotSayNothingTimerOnComplete();

  engine::Subscription tokenSub_, anyUseClickSub_, audioSub_;
  bool isChat = false;
  bool isReview = false;
};
