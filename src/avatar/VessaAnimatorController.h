// The avatar's animation controller, on the body's root next to its animator: it turns requests
// for avatar states into writes of the state machine's parameters (through AniController),
// remembers the state asked for last, picks random variants, maps the conversation's action names
// to states and couples the speaking animation to the speech player's clips. Everything else
// drives the avatar through its single instance. Main thread only.
#pragma once

#include <string>
#include <vector>

#include "avatar/AnimationEmotionState.h"
#include "avatar/AnimationState.h"
#include "foundation/ComponentSingleton.h"
#include "platform/Handle.h"
#include "platform/Subscription.h"
#include "platform/anim/Animator.h"
#include "platform/anim/StateMachine.h"

class VessaAnimatorController : public Tool::Util::ComponentSingleton<VessaAnimatorController> {
 public:
  // The animator on the controller's own node, taken at creation; empty without one.
  engine::Handle<engine::Animator> m_VessaAnimator;
  // The state machine's parameters, read once at creation.
  std::vector<engine::StateMachineParameter> parameters;
  AnimationEmotionState currentEmotionState = AnimationEmotionState::nomood;
  // An action started by PlayAction runs; speaking waits for its end.
  bool istrigger = false;

  AnimationState CurrentState() const { return currentState; }
  void CurrentState(AnimationState value) { currentState = value; }
  // True at rest or while the user speaks.
  bool ReturnStateBool() const;

  // The one path to the state machine. While the user speaks (listen) only think and idle get
  // through. facelayer switches blinking off for the state; ischangNoneState records None instead
  // of aniState, so the next change does not release it. True when aniState's parameter was
  // written.
  bool PlayAni(AnimationState aniState, int num = 0, bool facelayer = false, bool ischangNoneState = false);
  void SetIdle();
  // Speaking variant 6 or 7 for a long text, else 1 to 5.
  bool RandomSpeak();
  // Idle variant 1 to 3, or 1 to 4 with the martial-arts outfit in the profile.
  bool RandomIdleAction();
  bool RandomGuide();
  bool RandomClickChat();
  // An action by its name in the conversation ("打招呼", "鼓掌", ...); other names are ignored.
  void PlayAction(const std::string& actionName);
  // Moves the mood parameters from the recorded mood to e, without recording e.
  void PlayEmotion(AnimationEmotionState e);
  void SetEmtion(AnimationEmotionState e);

  void Awake() override;
  void Start() override;
  void OnDestroy() override;

 private:
  void OnSpeakAniIsPlayAction(bool isPlay);

  AnimationState currentState = AnimationState::None;
  engine::Subscription speakSub_;
};
