// The component that runs a state machine on the node tree below it: it holds the parameter
// values, picks transitions each frame (conditions, exit time; a fired trigger is consumed by the
// transition it fires), cross-fades between the clips of two states over the transition's
// duration, and samples the clips onto the local transforms (and blend-shape weights) of the nodes
// the curves name, by path from this node. When it leaves a state, the state behaviours that state
// names get their OnStateExit. Scaled frame time drives it. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Component.h"
#include "platform/anim/StateMachine.h"

namespace engine {

class Animator;

// A callback a state of the machine names; one instance per name and animator, made through
// StateBehaviour::Register at the first use.
class StateBehaviour {
 public:
  virtual ~StateBehaviour() = default;
  virtual void OnStateEnter(Animator& /*animator*/, int /*state*/) {}
  virtual void OnStateExit(Animator& /*animator*/, int /*state*/) {}

  using Factory = std::function<std::unique_ptr<StateBehaviour>()>;
  static void Register(std::string name, Factory factory);
  static std::unique_ptr<StateBehaviour> Make(std::string_view name);
};

class Animator : public CloneableComponent<Animator> {
 public:
  Animator() = default;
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

  static void RegisterType();  // prefab type "Animator"; fields: none (the machine is set by code)

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
  std::shared_ptr<const StateMachine> machine_;
};

}  // namespace engine
