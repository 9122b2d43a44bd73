// The component that runs a state machine on the node tree below it: it holds the parameter
// values, picks transitions each frame (conditions, exit time; a fired trigger is consumed by the
// transition it fires), cross-fades between the clips of two states over the transition's
// duration, and samples the clips onto the local transforms (and blend-shape weights) of the nodes
// the curves name, by path from this node. When it leaves a state, the state behaviours that state
// names get their OnStateExit. Scaled frame time drives it. Main thread only.
//
// Choices: a transition's "duration" is in seconds. The left state's behaviours get OnStateExit
// when the transition fires (the start of the cross-fade), followed by the target's OnStateEnter,
// so a cross-fade cut short by another transition never exits a state twice. "Any" transitions
// are tried first and never lead to the state playing; during a cross-fade the target's own
// transitions are tried. An exit time below 1 on a looping clip is reached once the current loop
// has played that share (or passed it within the frame); otherwise the normalised time must reach
// it. A state without a clip (or with a clip of length 0) counts one second as its length. While
// cross-fading, a property only one of the two clips animates blends that clip's value with the
// value the property had when the fade started. Curves whose node is missing are skipped and
// looked up again next frame.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Component.h"
#include "platform/anim/StateBehaviour.h"
#include "platform/anim/StateMachine.h"

namespace engine {

class Animator : public CloneableComponent<Animator> {
 public:
  Animator();
  Animator(const Animator& other);

  // Takes the machine: parameters at their defaults (false, 0, not set), the default state entered.
  void SetController(std::shared_ptr<const StateMachine> machine);
  const std::shared_ptr<const StateMachine>& controller() const { return machine_; }
  // The machine's parameter list (empty without a machine).
  const std::vector<StateMachineParameter>& parameters() const;

  // Writes to a parameter that is missing or of another kind are logged once per name and ignored.
  void SetBool(std::string_view name, bool value);
  void SetInteger(std::string_view name, int value);
  void SetTrigger(std::string_view name);
  void ResetTrigger(std::string_view name);
  bool GetBool(std::string_view name) const;
  int GetInteger(std::string_view name) const;
  bool IsTriggerSet(std::string_view name) const;

  // The state playing (the target during a cross-fade), -1 without a machine.
  int currentState() const;
  const std::string& currentStateName() const;
  // The share of the current state's clip played (may exceed 1 for a clip that does not loop).
  float normalizedTime() const;
  bool inTransition() const;

  void Update() override;

  // Prefab type "Animator"; fields: "controller" (statemachine resource, optional; code may set it).
  static void RegisterType();

 private:
  struct Impl;
  struct Channel;

  std::string Where() const;
  // The value of the parameter of that name and kind, or nullptr (logged once per name).
  int* Parameter(std::string_view name, ParameterKind kind) const;
  void Enter(int state);
  void Exit(int state);
  bool ConditionsHold(const StateMachine::Transition& transition) const;
  // The first transition that applies, given the current state's normalised time at the start
  // and the end of this frame.
  const StateMachine::Transition* PickTransition(double before, double now) const;
  void Fire(const StateMachine::Transition& transition);
  Node* Resolve(Channel& channel) const;
  void Read(Channel& channel, float* out) const;
  void Write(Channel& channel, const float* value) const;
  void SampleState(int state, double time, bool intoTarget) const;
  void Pose() const;

  std::shared_ptr<Impl> impl_;
  std::shared_ptr<const StateMachine> machine_;
};

}  // namespace engine
