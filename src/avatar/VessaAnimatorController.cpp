#include "avatar/VessaAnimatorController.h"

#include <map>
#include <string_view>

#include "avatar/AniController.h"
#include "avatar/RandomDraw.h"
#include "avatar/VirtualHumanMgr.h"
#include "bridge/ProjectData.h"
#include "bridge/UserInfo.h"
#include "platform/Node.h"

namespace {

// The actions that select one state each, blinking untouched.
const std::map<std::string, AnimationState, std::less<>>& PlainActions() {
  static const std::map<std::string, AnimationState, std::less<>> actions = {
      {"关心", AnimationState::guanxin},     {"打哈欠", AnimationState::dahaqian},   {"引导1", AnimationState::yindao1},
      {"伸懒腰", AnimationState::shenlanyao}, {"开心", AnimationState::kaixin},       {"点赞", AnimationState::dianzan},
      {"收势", AnimationState::shoushi},     {"倾听", AnimationState::listenAction}, {"加油", AnimationState::jiayou},
      {"鼓掌", AnimationState::guzhang},     {"思考", AnimationState::sikao},        {"饱饭", AnimationState::baofan},
      {"微笑", AnimationState::weixiao},
  };
  return actions;
}

AnimationState Offset(AnimationState base, int k) {
  return static_cast<AnimationState>(static_cast<int32_t>(base) + k);
}

bool HasBool(const std::vector<engine::StateMachineParameter>& parameters, std::string_view name) {
  for (const auto& parameter : parameters) {
    if (parameter.name == name) return parameter.kind == engine::ParameterKind::Bool;
  }
  return false;
}

}  // namespace

void VessaAnimatorController::Awake() {
  ComponentSingleton<VessaAnimatorController>::Awake();
  if (Instance() != this) return;
  m_VessaAnimator = node()->GetComponent<engine::Animator>();
  if (m_VessaAnimator) parameters = m_VessaAnimator->parameters();
  speakSub_ = VirtualHumanMgr::SpeakAniIsPlayAction.Subscribe([this](bool isPlay) { OnSpeakAniIsPlayAction(isPlay); });
}

void VessaAnimatorController::Start() { currentState = AnimationState::None; }

void VessaAnimatorController::OnDestroy() {
  speakSub_.Reset();
  ComponentSingleton<VessaAnimatorController>::OnDestroy();
}

bool VessaAnimatorController::ReturnStateBool() const {
  return currentState == AnimationState::idle || currentState == AnimationState::listen;
}

bool VessaAnimatorController::PlayAni(AnimationState aniState, int num, bool facelayer, bool ischangNoneState) {
  engine::Animator* animator = m_VessaAnimator.get();
  if (!animator) return false;
  // While the user speaks, only the end of speaking or a return to rest may interrupt.
  if (currentState == AnimationState::listen && aniState != AnimationState::think && aniState != AnimationState::idle) {
    return false;
  }
  const bool wrote = AniController::Instance().SetPlayAni(*animator, currentState, aniState, parameters, num);
  // Blinking goes off only for a state that is really entered: nothing would switch it on again.
  if (facelayer && wrote) {
    if (auto* human = VirtualHumanMgr::Instance()) human->SetEyesAble(false);
  }
  currentState = ischangNoneState ? AnimationState::None : aniState;
  return wrote;
}

void VessaAnimatorController::SetIdle() { PlayAni(AnimationState::idle, 0, false, false); }

bool VessaAnimatorController::RandomSpeak() {
  const int n = VirtualHumanMgr::islongVoiceText ? RandomDraw::Range(6, 7) : RandomDraw::Range(1, 5);
  return PlayAni(AnimationState::speak, n);
}

bool VessaAnimatorController::RandomIdleAction() {
  const auto& profile = ProjectData::m_UserInfo.get();
  const bool gongfa = profile && profile->ClothName() == std::optional<std::string>("vessa_gongfacloth");
  return PlayAni(AnimationState::idleAction, RandomDraw::Range(1, gongfa ? 4 : 3));
}

bool VessaAnimatorController::RandomGuide() {
  return PlayAni(Offset(AnimationState::hello, RandomDraw::Range(1, 4)));
}

bool VessaAnimatorController::RandomClickChat() {
  return PlayAni(Offset(AnimationState::think, RandomDraw::Range(1, 3)));
}

void VessaAnimatorController::PlayAction(const std::string& actionName) {
  bool wrote = false;
  if (const auto it = PlainActions().find(actionName); it != PlainActions().end()) {
    wrote = PlayAni(it->second);
  } else if (actionName == "引导") {
    wrote = RandomGuide();
  } else if (actionName == "失望") {
    wrote = PlayAni(AnimationState::shiwang, 0, true);
  } else if (actionName == "打招呼" && !VirtualHumanMgr::isNotShowSecondWelcome) {
    wrote = PlayAni(AnimationState::hello);
  } else {
    // Unknown, or a second greeting: nothing plays, so nothing holds speaking back.
    istrigger = false;
    return;
  }
  // Speaking waits only for an action that really started; a refused one (the user speaks, or the
  // state machine has no such state) would otherwise swallow the next clip's speaking.
  if (wrote) istrigger = true;
}

void VessaAnimatorController::PlayEmotion(AnimationEmotionState e) {
  engine::Animator* animator = m_VessaAnimator.get();
  if (!animator) return;
  const std::string_view from = AnimationEmotionStateName(currentEmotionState);
  const std::string_view to = AnimationEmotionStateName(e);
  if (HasBool(parameters, from)) animator->SetBool(from, false);
  if (HasBool(parameters, to)) animator->SetBool(to, true);
}

void VessaAnimatorController::SetEmtion(AnimationEmotionState e) {
  PlayEmotion(e);
  currentEmotionState = e;
}

void VessaAnimatorController::OnSpeakAniIsPlayAction(bool isPlay) {
  if (isPlay) {
    if (istrigger) {
      // The action keeps playing; its end starts speaking if the clip still plays.
      istrigger = false;
    } else {
      RandomSpeak();
    }
  } else if (!istrigger) {
    PlayAni(AnimationState::idle);
  }
}
