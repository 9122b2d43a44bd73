// The virtual human controller: the static flags and events through which the subsystems meet
// without knowing each other, the chat-mode and review-mode properties, the reaction to login
// changes, the idle, silence and no-speech timers and the network notices. It also assembles the
// avatar: the body from its asset, and each outfit grafted onto the body's skeleton by bone name,
// built once and afterwards only shown or hidden. Main thread only.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <string>

#include "avatar/NetworkState.h"
#include "avatar/TokenState.h"
#include "foundation/ATimer.h"
#include "foundation/ComponentSingleton.h"
#include "platform/Handle.h"
#include "platform/Event.h"
#include "platform/ResetList.h"
#include "platform/mesh/EyeController.h"

namespace engine {
class Node;
class Prefab;
class SkinnedMesh;
class StateMachine;
}  // namespace engine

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
  // The first launch's greeting, spoken by the recorded clip "欢迎语".
  static constexpr const char* LongWelcomeText =
      "你好~我是来自Qelvo健康的健康管理师，同时也是你的私人健管师。如果你有健康管理方面相关的问题随时可以向我咨询。"
      "当然了，如果你有其他方面的困惑，我也随时欢迎你的“打扰”哦～";
  // The greetings of later launches, one drawn at random and synthesised.
  static constexpr std::array<const char*, 3> welcomespeechList = {
      "你好啊，我们又见面了！让我们从现在开始，渐渐关注健康，慢慢更新自己，永远保持元气满满。",
      "欢迎你回家，让我们一起开启健康管理吧！", "你终于回来了，即使生活再忙碌，也要好好关注自己的健康哦。"};

  // A text card telling the user that the network broke or came back; only in chat mode.
  void SendNetworkState(NetworkState networkState, const std::string& questionId);
  void CreatIdleEventClickTimer();
  void StopIdleEventClickTimer();
  void CreateSilentTimer();
  void DestorySilentTimer();
  void CreatNotSayNothingTimer();
  void StarOrPauseNotSayTimer(bool isPause);
  void StartReagainNotSayTimer();

  // ---- assembly ----
  // The avatar's animation state machine, given to the body's animator when the body is built;
  // empty when the scene has none (the avatar then stands still).
  std::shared_ptr<const engine::StateMachine> vessa_ani;
  // The built body; empty until InstantiateVessa.
  engine::Handle<engine::Node> m_vessabody;
  // The body's "Virtal_hunman/DeformationSystem/group3": the plain outfit's mesh hangs here.
  engine::Handle<engine::Node> vessameshPar;
  // The stethoscope, worn with the nurse outfit only; may be absent.
  engine::Handle<engine::Node> m_tingzhenqi;
  // Built outfits by name; one entry per name, never removed.
  std::map<std::string, engine::Handle<engine::Node>> m_vessaClothesDic;
  // The eye controller of the body's lip-sync; empty without one.
  engine::Handle<engine::EyeController> avatarEyes;

  // Builds the body from its asset (once), then asks the host for its start-up data.
  void InstantiateVessa(const std::shared_ptr<const engine::Prefab>& obj);
  // Builds a plain outfit: only its mesh at `path` is kept, re-bound and hung under vessameshPar.
  void InstantiateClothes(const std::string& resName, const std::shared_ptr<const engine::Prefab>& obj,
                          const std::string& path);
  // Builds an outfit with simulated cloth: the whole copy stays under the body with its own
  // skeleton hidden; its mesh, cloth and colliders are re-targeted to the body's bones.
  void InstantiateSimulatedClothes(const std::string& resName, const std::shared_ptr<const engine::Prefab>& obj,
                                   const std::string& path);
  // Puts an outfit on, loading it first when it has not been built.
  void SwitchClothes(const std::string& resName);
  void SetEyesAble(bool isEnable);
  // True when `resName` is the outfit asked for last, or none has been asked for: only then is an
  // outfit that arrives shown and stored in the profile.
  bool IsClothesWanted(const std::string& resName) const;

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
  // The greeting of a user who is not logged in, once per run.
  void FirstWelcome();
  // A random idle action while the personalisation panel is open, after an outfit is put on.
  void PlayDressupIdleAction();
  void OnAnyUseClickAction(bool isdo);
  void OnAudioIsPlayAction(bool isPlay);
  void IdleEventClickTimerOnComplete();
  void SetSilentTimer(float num);
  void NotSayNothingTimerOnComplete();
  void SetCurrentClothes(const std::string& resName, engine::Node* obj);
  void SetTingzhenQiActive(const std::string& resName);
  void SetClothesBone(engine::SkinnedMesh& mesh);
  // Shows the entry `resName` and hides every other one.
  void ShowOnly(const std::string& resName);

  engine::Subscription tokenSub_, anyUseClickSub_, audioSub_;
  bool isChat = false;
  bool isReview = false;
  // The outfit SwitchClothes was last asked for; "" before the first request.
  std::string lastAskedClothes_;
};
