#include "avatar/HelloBehaviour.h"

#include <memory>

#include "avatar/VessaAnimatorController.h"
#include "avatar/VirtualHumanMgr.h"

void HelloBehaviour::OnStateExit(engine::Animator&, int) {
  if (auto* human = VirtualHumanMgr::Instance()) human->SetEyesAble(true);
  auto* controller = VessaAnimatorController::Instance();
  if (!controller) return;
  controller->istrigger = false;
  if (VirtualHumanMgr::isVoicePlay && controller->CurrentState() != AnimationState::speak) controller->RandomSpeak();
}

void HelloBehaviour::Register() {
  engine::StateBehaviour::Register(kName, [] { return std::make_unique<HelloBehaviour>(); });
}
