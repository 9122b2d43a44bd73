/*
 * Turns the JSON text of an animation state machine into a StateMachine, or refuses it as a whole
 * with one logged reason. Parse reads the text into a temporary document and lets a MachineReader
 * fill the machine from it: parameters, states, default state, then transitions. The names in the
 * document become indices on the way, so later sections can refer only to what earlier ones have
 * put into the machine. A clip that cannot be found is the exception to refusal: it is collected
 * in missingClips and logged at the end.
 */
#include "platform/anim/StateMachine.h"

#include <boost/json.hpp>
#include <cmath>
#include <unordered_set>

#include "platform/Log.h"
#include "platform/json/JsonReader.h"

namespace engine {

namespace json = boost::json;

namespace {

// Walks the JSON document into a machine; the first fault ends the walk with `error` set.
class MachineReader {
 public:
  MachineReader(StateMachine& machine, const StateMachine::ClipLookup& clips) : machine_(machine), clips_(clips) {}

  std::string error;

  bool Read(const json::value& document) {
    const json::object* root = document.if_object();
    if (!root) return Fail("the document is not an object");
    // The order matters: the default state and the transitions look up states by name, and
    // conditions look up parameters. The || chain stops at the first section that fails, so
    // `error` keeps the first reason.
    if (!ReadParameters(*root) || !ReadStates(*root) || !ReadDefault(*root) || !ReadTransitions(*root)) return false;
    return true;
  }

 private:
  // Returns false so that callers can report and leave in one statement.
  bool Fail(std::string why) {
    error = std::move(why);
    return false;
  }

  // The array at `key` (a missing one reads as empty), at most `cap` long.
  bool Array(const json::object& object, std::string_view key, size_t cap, const json::array*& out,
             const std::string& where) {
    // Static because `out` points to it after the call has returned.
    static const json::array kEmpty;
    out = &kEmpty;
    const json::value* value = object.if_contains(key);
    if (!value) return true;
    out = value->if_array();
    if (!out) return Fail(where + "\"" + std::string(key) + "\" is not an array");
    if (out->size() > cap) {
      return Fail(where + "\"" + std::string(key) + "\" has " + std::to_string(out->size()) + " entries, more than " +
                  std::to_string(cap));
    }
    return true;
  }

  // The text is required, but an empty one passes; callers for which that matters check it
  // themselves.
  bool Text(const json::object& object, std::string_view key, std::string& out, const std::string& where) {
    const json::value* value = object.if_contains(key);
    if (!value || !value->is_string()) return Fail(where + "no \"" + std::string(key) + "\" text");
    out = std::string(value->get_string());
    return true;
  }

  // A finite number not below 0 at `key`; a missing one keeps `out`.
  bool NonNegative(const json::object& object, std::string_view key, float& out, const std::string& where) {
    const json::value* value = object.if_contains(key);
    if (!value) return true;
    double d = 0;
    // Boost.JSON keeps the way a number was written: 2 is an int64, 2.0 a double, and integers too
    // large for int64 are uint64. All three are accepted here.
    if (value->is_double()) {
      d = value->get_double();
    } else if (value->is_int64()) {
      d = static_cast<double>(value->get_int64());
    } else if (value->is_uint64()) {
      d = static_cast<double>(value->get_uint64());
    } else {
      return Fail(where + "\"" + std::string(key) + "\" is not a number");
    }
    // The upper bound lies just under the largest float, about 3.4e38, so the cast below cannot
    // overflow.
    if (!std::isfinite(d) || d < 0 || d > 3.0e38) {
      return Fail(where + "\"" + std::string(key) + "\" is not a finite number of at least 0");
    }
    out = static_cast<float>(d);
    return true;
  }

  bool ReadParameters(const json::object& root) {
    const json::array* list = nullptr;
    if (!Array(root, "parameters", StateMachine::kMaxParameters, list, "")) return false;
    std::unordered_set<std::string_view> names;
    machine_.parameters.reserve(list->size());
    for (size_t i = 0; i < list->size(); ++i) {
      const std::string where = "parameter " + std::to_string(i) + ": ";
      const json::object* p = (*list)[i].if_object();
      if (!p) return Fail(where + "not an object");
      StateMachineParameter parameter;
      std::string kind;
      if (!Text(*p, "name", parameter.name, where) || !Text(*p, "kind", kind, where)) return false;
      if (parameter.name.empty()) return Fail(where + "an empty name");
      if (kind == "bool") {
        parameter.kind = ParameterKind::Bool;
      } else if (kind == "int") {
        parameter.kind = ParameterKind::Int;
      } else if (kind == "trigger") {
        parameter.kind = ParameterKind::Trigger;
      } else {
        return Fail(where + "unknown kind \"" + kind + "\"");
      }
      machine_.parameters.push_back(std::move(parameter));
    }
    // Checked after the list is complete, because the set holds views into the parameters' own
    // strings, and those must not move while it is in use.
    for (const auto& parameter : machine_.parameters) {
      if (!names.insert(parameter.name).second) return Fail("parameter \"" + parameter.name + "\" appears twice");
    }
    return true;
  }

  bool ReadStates(const json::object& root) {
    const json::array* list = nullptr;
    if (!Array(root, "states", StateMachine::kMaxStates, list, "")) return false;
    if (list->empty()) return Fail("no states");
    machine_.states.reserve(list->size());
    for (size_t i = 0; i < list->size(); ++i) {
      std::string where = "state " + std::to_string(i) + ": ";
      const json::object* s = (*list)[i].if_object();
      if (!s) return Fail(where + "not an object");
      StateMachine::State state;
      if (!Text(*s, "name", state.name, where)) return false;
      // The name kAnyState is reserved: in a transition's "from" it stands for every state, so a
      // state of that name could not be told apart.
      if (state.name.empty() || state.name == StateMachine::kAnyState) {
        return Fail(where + "the name \"" + state.name + "\" is not allowed");
      }
      where = "state \"" + state.name + "\": ";
      if (!NonNegative(*s, "speed", state.speed, where)) return false;
      if (const json::value* loop = s->if_contains("loop")) {
        if (!loop->is_bool()) return Fail(where + "\"loop\" is not true or false");
        state.loop = loop->get_bool();
      }
      // A clip that is absent, null or an empty text means a state without motion by intent, and
      // nothing is logged for it.
      if (const json::value* clip = s->if_contains("clip"); clip && !clip->is_null()) {
        if (!clip->is_string()) return Fail(where + "\"clip\" is not a text");
        const std::string_view clipName = clip->get_string();
        if (!clipName.empty()) {
          // Without a lookup function, every clip that is named counts as missing.
          state.clip = clips_ ? clips_(clipName) : nullptr;
          // A missing clip leaves the state without motion rather than refusing the whole machine:
          // the other states still play.
          if (!state.clip) missingClips.push_back("state \"" + state.name + "\": no clip \"" + std::string(clipName) + "\"");
        }
      }
      const json::array* behaviours = nullptr;
      if (!Array(*s, "behaviours", StateMachine::kMaxBehaviours, behaviours, where)) return false;
      for (const json::value& b : *behaviours) {
        if (!b.is_string() || b.get_string().empty()) return Fail(where + "a behaviour that is not a name");
        state.behaviours.emplace_back(b.get_string());
      }
      machine_.states.push_back(std::move(state));
    }
    std::unordered_set<std::string_view> names;
    for (const auto& state : machine_.states) {
      if (!names.insert(state.name).second) return Fail("state \"" + state.name + "\" appears twice");
    }
    return true;
  }

  bool ReadDefault(const json::object& root) {
    const json::value* value = root.if_contains("defaultState");
    if (!value) {
      // The first state is the default. Index 0 exists because ReadStates refuses an empty list.
      machine_.defaultState = 0;
      return true;
    }
    if (!value->is_string()) return Fail("\"defaultState\" is not a text");
    const int index = machine_.StateIndex(value->get_string());
    if (index < 0) return Fail("the default state \"" + std::string(value->get_string()) + "\" is not a state");
    machine_.defaultState = index;
    return true;
  }

  bool ReadCondition(const json::value& value, StateMachine::Condition& out, const std::string& where) {
    const json::object* c = value.if_object();
    if (!c) return Fail(where + "a condition that is not an object");
    std::string mode;
    if (!Text(*c, "parameter", out.parameter, where) || !Text(*c, "mode", mode, where)) return false;
    // Points into machine_.parameters, which is complete by now and no longer grows. Names are
    // unique there, so at most one parameter matches.
    const StateMachineParameter* parameter = nullptr;
    for (const auto& p : machine_.parameters) {
      if (p.name == out.parameter) parameter = &p;
    }
    if (!parameter) return Fail(where + "unknown parameter \"" + out.parameter + "\"");
    using Mode = StateMachine::Condition::Mode;
    static constexpr std::pair<std::string_view, Mode> kModes[] = {
        {"if", Mode::If},          {"ifNot", Mode::IfNot}, {"equals", Mode::Equals},
        {"notEquals", Mode::NotEquals}, {"greater", Mode::Greater}, {"less", Mode::Less},
    };
    bool known = false;
    for (const auto& [word, m] : kModes) {
      if (word == mode) {
        out.mode = m;
        known = true;
      }
    }
    if (!known) return Fail(where + "unknown condition mode \"" + mode + "\"");
    // "if" takes a bool or a trigger, "ifNot" only a bool, and the four comparisons only an int.
    // Animator keeps every kind as an int and does not check this again when it evaluates a
    // condition.
    const bool fits = (out.mode == Mode::If && parameter->kind != ParameterKind::Int) ||
                      (out.mode == Mode::IfNot && parameter->kind == ParameterKind::Bool) ||
                      (out.mode != Mode::If && out.mode != Mode::IfNot && parameter->kind == ParameterKind::Int);
    if (!fits) return Fail(where + "mode \"" + mode + "\" does not fit parameter \"" + out.parameter + "\"");
    if (parameter->kind == ParameterKind::Int) {
      const json::value* v = c->if_contains("value");
      if (!v) return Fail(where + "condition on \"" + out.parameter + "\" without a \"value\"");
      // Both integer forms are checked against the 32-bit range before the cast: 3000000000 is
      // refused, not wrapped. A value written as 3.0 is a double and is refused too.
      if (v->is_int64() && v->get_int64() >= INT32_MIN && v->get_int64() <= INT32_MAX) {
        out.value = static_cast<int>(v->get_int64());
      } else if (v->is_uint64() && v->get_uint64() <= INT32_MAX) {
        out.value = static_cast<int>(v->get_uint64());
      } else {
        return Fail(where + "the \"value\" of a condition on \"" + out.parameter + "\" is not a 32-bit integer");
      }
    }
    return true;
  }

  bool ReadTransitions(const json::object& root) {
    const json::array* list = nullptr;
    if (!Array(root, "transitions", StateMachine::kMaxTransitions, list, "")) return false;
    // Sorts the transitions so that those from any state come first, each group in document order.
    // Animator takes the first match, so this decides priority: A to B, any to C, B to A becomes
    // any to C, A to B, B to A.
    std::vector<StateMachine::Transition> anyFirst, fromState;
    for (size_t i = 0; i < list->size(); ++i) {
      const std::string where = "transition " + std::to_string(i) + ": ";
      const json::object* t = (*list)[i].if_object();
      if (!t) return Fail(where + "not an object");
      StateMachine::Transition transition;
      std::string from, to;
      if (!Text(*t, "from", from, where) || !Text(*t, "to", to, where)) return false;
      // For any state, `from` keeps its initial value, which has to be below 0 for the grouping at
      // the end of the loop.
      if (from != StateMachine::kAnyState) {
        transition.from = machine_.StateIndex(from);
        if (transition.from < 0) return Fail(where + "unknown state \"" + from + "\"");
      }
      transition.to = machine_.StateIndex(to);
      if (transition.to < 0) return Fail(where + "unknown state \"" + to + "\"");
      const json::array* conditions = nullptr;
      if (!Array(*t, "conditions", StateMachine::kMaxConditions, conditions, where)) return false;
      transition.conditions.resize(conditions->size());
      for (size_t c = 0; c < conditions->size(); ++c) {
        if (!ReadCondition((*conditions)[c], transition.conditions[c], where)) return false;
      }
      // A null exit time counts as none, whereas 0 is a real one that is reached at once.
      if (const json::value* exit = t->if_contains("exitTime"); exit && !exit->is_null()) {
        float mark = 0;
        if (!NonNegative(*t, "exitTime", mark, where)) return false;
        transition.exitTime = mark;
      }
      // With neither, ConditionsHold would be true for the empty list and the transition would
      // fire in the first frame it is tried.
      if (transition.conditions.empty() && !transition.exitTime) {
        return Fail(where + "neither conditions nor an exit time");
      }
      if (!NonNegative(*t, "duration", transition.duration, where)) return false;
      (transition.from < 0 ? anyFirst : fromState).push_back(std::move(transition));
    }
    machine_.transitions = std::move(anyFirst);
    for (auto& t : fromState) machine_.transitions.push_back(std::move(t));
    return true;
  }

  StateMachine& machine_;
  const StateMachine::ClipLookup& clips_;

 public:
  // One line for each state whose clip was not found; Parse logs them once the machine has been
  // accepted.
  std::vector<std::string> missingClips;
};

}  // namespace

// A linear search with exact, case-sensitive comparison; -1 when there is no such state, which the
// callers in the reader turn into a refusal.
int StateMachine::StateIndex(std::string_view stateName) const {
  for (size_t i = 0; i < states.size(); ++i) {
    if (states[i].name == stateName) return static_cast<int>(i);
  }
  return -1;
}

// Animator calls this for each parameter access and each condition it tests, so it runs many times
// per frame; kMaxParameters bounds the search for machines made by Parse.
int StateMachine::ParameterIndex(std::string_view parameterName) const {
  for (size_t i = 0; i < parameters.size(); ++i) {
    if (parameters[i].name == parameterName) return static_cast<int>(i);
  }
  return -1;
}

std::shared_ptr<const StateMachine> StateMachine::Parse(std::string_view text, std::string name,
                                                        const ClipLookup& clips) {
  // Captures `name` by reference, so `name` has to stay intact until the last use of `refuse`.
  const auto refuse = [&name](const std::string& why) -> std::shared_ptr<const StateMachine> {
    Log::Error("StateMachine \"" + name + "\" refused: " + why);
    return nullptr;
  };
  // The document's memory comes from this arena and is released in one go. The arena is declared
  // before the document so that it is destroyed after it. The reader copies texts into
  // std::string, so the machine keeps nothing that lies in the arena.
  json::monotonic_resource arena;
  const json::storage_ptr storage(&arena);
  json::value document(storage);
  std::string error;
  if (!JsonReader::Parse(text, document, &error)) return refuse(error);
  // `name` is copied, not moved, because the messages below still need it.
  auto machine = std::make_shared<StateMachine>(name);
  MachineReader reader(*machine, clips);
  try {
    // On a fault the half-filled machine is dropped with its shared_ptr, so callers get either a
    // complete machine or nullptr.
    if (!reader.Read(document)) return refuse(reader.error);
  } catch (const std::exception& e) {
    // Only allocation can throw here.
    return refuse(std::string("cannot hold the machine: ") + e.what());
  }
  // Reached only by an accepted machine, so a refused one logs its reason alone.
  for (const std::string& missing : reader.missingClips) {
    Log::Error("StateMachine \"" + name + "\": " + missing + ", the state holds its pose");
  }
  return machine;
}

}  // namespace engine
