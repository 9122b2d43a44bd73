// The body's animation state machine "vessa_ani", in the state machine's JSON form: a parameter
// per avatar state and per emotion, a state per clip, and transitions built so that a parameter
// the product leaves set can never replay a one-shot state:
//   - one-shot actions are triggers (consumed when they fire), reached from any state, and return
//     to "Idle" by exit time;
//   - the held states (rest, speaking, voice input, idle variants) are entered on their bool or
//     int and reached from every other held state, never through "Any";
//   - an idle variant IdleAction<n> returns by exit time to its own rest IdleAfterAction<n>, which
//     leads to every held state except IdleAction<n>, so idleAction = n plays it once.
#pragma once

#include <boost/json/object.hpp>
#include <string>

namespace avatar_gen {

class StateMachineDesign {
 public:
  static constexpr double kHeldFade = 0.25;
  static constexpr double kActionFade = 0.2;
  static constexpr double kExitTime = 0.9;

  static boost::json::object Build();
  // The machine as text: one parameter, state or transition a line, so a change is a small diff.
  static std::string Text(const boost::json::object& machine);
};

}  // namespace avatar_gen
