// An animation state machine written as JSON (assets/animation/*.json), in the state machine's
// JSON form (src/platform/anim/StateMachine.h), checked before it goes into a bundle as a
// StateMachine resource named after its file: parameters have a name used once and a kind of
// "bool", "int" or "trigger"; states have a name used once and a clip name (none: the state holds the pose); "defaultState" names a
// state; transitions go from a state or "Any" to a state, on conditions over declared parameters
// with a mode that suits the parameter's kind (an int compares against a whole "value"), and/or
// an exit time in [0, 1]; a transition with neither is refused, and a cross-fade duration is not
// negative. Throws BuildError naming the file and the fault.
#pragma once

#include <boost/json/object.hpp>
#include <string>
#include <vector>

#include "PrefabSource.h"

namespace bundle {

class StateMachineSource {
 public:
  static boost::json::object Read(const std::string& path);
  static void Check(const boost::json::object& machine, const std::string& label);
  // The animation clips the states play, for the bundle's reference check.
  static std::vector<ResourceRef> References(const boost::json::object& machine);
};

}  // namespace bundle
