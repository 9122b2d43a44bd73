// An animation state machine asset: named parameters (bool, int or trigger), states that each play
// a clip of the same bundle at a speed (looping or not) and carry named state behaviours, and
// transitions from a state (or from any state) to another on parameter conditions and/or an exit
// time, with a cross-fade duration. Immutable once decoded; any thread.
//
// JSON form (bundle resource kind StateMachine):
//   {"parameters":[{"name":"idle","kind":"bool"},{"name":"speak","kind":"int"},{"name":"hello","kind":"trigger"}],
//    "defaultState":"Idle",
//    "states":[{"name":"Idle","clip":"idle","speed":1,"loop":true,"behaviours":["HelloBehaviour"]}],
//    "transitions":[{"from":"Idle","to":"Hello","conditions":[{"parameter":"hello","mode":"if"}],
//                    "exitTime":null,"duration":0.25}]}
// "from" is a state's name or "Any". Condition modes: "if" (bool true or trigger set), "ifNot"
// (bool false), "equals", "notEquals", "greater", "less" (int against "value"). "exitTime" is the
// share of the source state's clip that must have played (null: none); a transition with neither
// conditions nor exit time is refused. Transitions are tried in file order, "Any" ones first (the
// decoded list holds them in that order). "speed" (default 1), "exitTime" and "duration" (seconds,
// default 0.25) are finite and not negative; "loop" defaults to true, "clip" may be missing or null.
// A missing "parameters" or "transitions" list is empty; a machine needs at least one state, none
// named "Any"; "defaultState" defaults to the first. A clip name the lookup does not know is logged
// and the state keeps no clip (it holds the pose) rather than refusing the whole machine.
// Lists are capped (kMaxStates, kMaxParameters, kMaxTransitions, kMaxConditions, kMaxBehaviours).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/assets/AnimationClipAsset.h"
#include "platform/assets/Asset.h"

namespace engine {

enum class ParameterKind { Bool, Int, Trigger };

struct StateMachineParameter {
  std::string name;
  ParameterKind kind = ParameterKind::Bool;
};

class StateMachine : public Asset {
 public:
  struct Condition {
    enum class Mode { If, IfNot, Equals, NotEquals, Greater, Less };
    std::string parameter;
    Mode mode = Mode::If;
    int value = 0;
  };
  struct Transition {
    int from = -1;  // state index; -1 for any state
    int to = 0;
    std::vector<Condition> conditions;
    std::optional<float> exitTime;
    float duration = 0.25f;
  };
  struct State {
    std::string name;
    std::shared_ptr<const AnimationClipAsset> clip;  // may be empty: the state holds the pose
    float speed = 1;
    bool loop = true;
    std::vector<std::string> behaviours;
  };
  using ClipLookup = std::function<std::shared_ptr<const AnimationClipAsset>(std::string_view name)>;

  // nullptr with a log line when the text is not a state machine (unknown states or parameters in
  // transitions, duplicate names, bad kinds or modes).
  static constexpr size_t kMaxStates = 4096;
  static constexpr size_t kMaxParameters = 4096;
  static constexpr size_t kMaxTransitions = 4096;
  static constexpr size_t kMaxConditions = 64;
  static constexpr size_t kMaxBehaviours = 64;
  static constexpr std::string_view kAnyState = "Any";

  static std::shared_ptr<const StateMachine> Parse(std::string_view json, std::string name, const ClipLookup& clips);

  StateMachine() = default;
  explicit StateMachine(std::string name) : Asset(std::move(name)) {}
  AssetKind kind() const override { return AssetKind::StateMachine; }

  // The index of the state or parameter of that name, or -1.
  int StateIndex(std::string_view stateName) const;
  int ParameterIndex(std::string_view parameterName) const;

  std::vector<StateMachineParameter> parameters;
  std::vector<State> states;
  std::vector<Transition> transitions;
  int defaultState = 0;
};

}  // namespace engine
