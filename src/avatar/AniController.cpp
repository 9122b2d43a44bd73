/*
 * Moves an animator from one state to another by writing the parameters named after the two
 * states, with each parameter's kind looked up in the list the caller passes.
 */
#include "avatar/AniController.h"

#include <string>

#include "platform/anim/Animator.h"

using engine::ParameterKind;

std::optional<ParameterKind> AniController::GetAniConParType(
    AnimationState aniState, const std::vector<engine::StateMachineParameter>& parameters) {
  const std::string_view name = AnimationStateName(aniState);
  // Keeps a state without a name from matching a parameter whose name is empty.
  if (name.empty()) return std::nullopt;
  for (const auto& parameter : parameters) {
    if (parameter.name == name) return parameter.kind;
  }
  return std::nullopt;
}

bool AniController::SetPlayAni(engine::Animator& animator, AnimationState currentState, AnimationState aniState,
                               const std::vector<engine::StateMachineParameter>& parameters, int num) {
  // Releasing comes first, so re-entering the same state ends with its boolean true or its integer
  // at num.
  if (const auto kind = GetAniConParType(currentState, parameters)) {
    const std::string_view name = AnimationStateName(currentState);
    if (*kind == ParameterKind::Bool) animator.SetBool(name, false);
    if (*kind == ParameterKind::Int) animator.SetInteger(name, 0);
  }
  const auto kind = GetAniConParType(aniState, parameters);
  // The old state has already been released when this returns false.
  if (!kind) return false;
  const std::string_view name = AnimationStateName(aniState);
  switch (*kind) {
    case ParameterKind::Trigger:
      animator.SetTrigger(name);
      break;
    case ParameterKind::Bool:
      animator.SetBool(name, true);
      break;
    case ParameterKind::Int:
      animator.SetInteger(name, num);
      break;
  }
  return true;
}
