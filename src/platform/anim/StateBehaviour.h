// A callback a state of an animation state machine names: the Animator makes one instance per
// behaviour name of each state when it takes the machine, calls OnStateEnter when that state is
// entered and OnStateExit when it is left. Types are registered by name before a machine names
// them; a name nobody registered is logged by the Animator and skipped. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace engine {

class Animator;

class StateBehaviour {
 public:
  virtual ~StateBehaviour() = default;
  virtual void OnStateEnter(Animator& /*animator*/, int /*state*/) {}
  virtual void OnStateExit(Animator& /*animator*/, int /*state*/) {}

  using Factory = std::function<std::unique_ptr<StateBehaviour>()>;
  // Registering a name again replaces the earlier factory.
  static void Register(std::string name, Factory factory);
  // A new instance of the type registered under `name`, or nullptr.
  static std::unique_ptr<StateBehaviour> Make(std::string_view name);
};

}  // namespace engine
