// Performs the parameter writes of one change of the avatar's state: the old state's parameter is
// released, then the new state's parameter is entered, each by the kind the state machine declares
// for it. A state without a parameter is left alone. Created on first use. Main thread only.
#pragma once

#include <optional>
#include <vector>

#include "avatar/AnimationState.h"
#include "foundation/Singleton.h"
#include "platform/anim/StateMachine.h"

namespace engine {
class Animator;
}

class AniController : public Tool::Util::Singleton<AniController> {
 public:
  // Releases currentState (a boolean goes false, an integer 0, a trigger is left) and enters
  // aniState (a trigger fires, a boolean goes true, an integer takes num), also when both are the
  // same state. True when aniState has a parameter and was entered.
  bool SetPlayAni(engine::Animator& animator, AnimationState currentState, AnimationState aniState,
                  const std::vector<engine::StateMachineParameter>& parameters, int num);

 private:
  friend class Tool::Util::Singleton<AniController>;
  AniController() = default;

  // The kind of the first parameter named like aniState; empty when there is none.
  static std::optional<engine::ParameterKind> GetAniConParType(
      AnimationState aniState, const std::vector<engine::StateMachineParameter>& parameters);
};
