// The state callback the avatar's action states carry in the state machine asset ("HelloBehaviour"):
// when the animator leaves such a state, blinking comes back on and, if the voice is still playing,
// speaking starts. Register makes the name known to the animators. Main thread only.
#pragma once

#include "platform/anim/Animator.h"

class HelloBehaviour : public engine::StateBehaviour {
 public:
  static constexpr const char* kName = "HelloBehaviour";

  void OnStateExit(engine::Animator& animator, int state) override;

  static void Register();
};
