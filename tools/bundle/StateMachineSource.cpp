#include "StateMachineSource.h"

#include <boost/json.hpp>
#include <cmath>
#include <map>
#include <optional>
#include <set>

#include "BuildError.h"
#include "SourceFile.h"
#include "platform/assets/Asset.h"

namespace bundle {

namespace json = boost::json;

namespace {

class Checker {
 public:
  Checker(const json::object& machine, std::string label) : machine_(machine), label_(std::move(label)) {}

  void Run() {
    for (const auto& member : machine_) {
      const std::string key(member.key());
      if (key != "parameters" && key != "defaultState" && key != "states" && key != "transitions") {
        Fail("has an unknown member \"" + key + "\"");
      }
    }
    for (const json::value& p : Array(machine_, "parameters", "the machine")) Parameter(p);
    for (const json::value& s : Array(machine_, "states", "the machine")) State(s);
    if (states_.empty()) Fail("has no states");
    const std::string initial = Text(machine_, "defaultState", "the machine");
    if (!states_.count(initial)) Fail("\"defaultState\" names \"" + initial + "\", which is not a state");
    const json::array& transitions = Array(machine_, "transitions", "the machine");
    for (size_t i = 0; i < transitions.size(); ++i) Transition(transitions[i], "transition " + std::to_string(i));
  }

 private:
  [[noreturn]] void Fail(const std::string& fault) const { throw BuildError(label_ + ": " + fault); }

  const json::object& Object(const json::value& v, const std::string& what) const {
    if (!v.is_object()) Fail(what + " is not an object");
    return v.get_object();
  }
  const json::array& Array(const json::object& o, const char* key, const std::string& what) const {
    const json::value* v = o.if_contains(key);
    if (!v || !v->is_array()) Fail(what + " has no \"" + key + "\" array");
    return v->get_array();
  }
  std::string Text(const json::object& o, const char* key, const std::string& what) const {
    const json::value* v = o.if_contains(key);
    if (!v || !v->is_string() || v->get_string().empty()) Fail(what + " has no \"" + key + "\" text");
    return std::string(v->get_string());
  }
  // An optional number; nullopt when absent.
  std::optional<double> Number(const json::object& o, const char* key, const std::string& what) const {
    const json::value* v = o.if_contains(key);
    if (!v || v->is_null()) return std::nullopt;
    if (!v->is_number()) Fail(what + ": \"" + key + "\" is not a number");
    const double d = v->to_number<double>();
    if (!std::isfinite(d)) Fail(what + ": \"" + key + "\" is not a finite number");
    return d;
  }

  void Parameter(const json::value& v) {
    const json::object& p = Object(v, "a parameter");
    const std::string name = Text(p, "name", "a parameter");
    const std::string kind = Text(p, "kind", "parameter \"" + name + "\"");
    if (kind != "bool" && kind != "int" && kind != "trigger") {
      Fail("parameter \"" + name + "\" is of kind \"" + kind + "\"; kinds are bool, int and trigger");
    }
    if (!parameters_.emplace(name, kind).second) Fail("declares parameter \"" + name + "\" twice");
  }

  void State(const json::value& v) {
    const json::object& s = Object(v, "a state");
    const std::string name = Text(s, "name", "a state");
    const std::string what = "state \"" + name + "\"";
    if (name == "Any") Fail("names a state \"Any\", which transitions use for any state");
    if (!states_.insert(name).second) Fail("declares " + what + " twice");
    // A state without a clip holds the pose.
    if (const json::value* clip = s.if_contains("clip"); clip && !clip->is_string()) Fail(what + ": \"clip\" is not a text");
    if (const auto speed = Number(s, "speed", what); speed && *speed < 0) Fail(what + " has a negative speed");
    if (const json::value* loop = s.if_contains("loop"); loop && !loop->is_bool()) Fail(what + ": \"loop\" is not true or false");
    if (const json::value* b = s.if_contains("behaviours")) {
      if (!b->is_array()) Fail(what + ": \"behaviours\" is not an array");
      for (const json::value& name : b->get_array()) {
        if (!name.is_string() || name.get_string().empty()) Fail(what + ": a behaviour is not a name");
      }
    }
  }

  void Transition(const json::value& v, const std::string& what) {
    const json::object& t = Object(v, what);
    const std::string from = Text(t, "from", what), to = Text(t, "to", what);
    if (from != "Any" && !states_.count(from)) Fail(what + " comes from \"" + from + "\", which is not a state");
    if (!states_.count(to)) Fail(what + " goes to \"" + to + "\", which is not a state");
    const std::string where = what + " (" + from + " to " + to + ")";
    size_t conditions = 0;
    if (const json::value* list = t.if_contains("conditions")) {
      if (!list->is_array()) Fail(where + ": \"conditions\" is not an array");
      for (const json::value& c : list->get_array()) Condition(c, where);
      conditions = list->get_array().size();
    }
    const auto exit = Number(t, "exitTime", where);
    if (exit && (*exit < 0 || *exit > 1)) Fail(where + " has an exit time outside 0 to 1");
    if (conditions == 0 && !exit) Fail(where + " has neither conditions nor an exit time");
    if (const auto d = Number(t, "duration", where); d && *d < 0) Fail(where + " has a negative duration");
  }

  void Condition(const json::value& v, const std::string& where) {
    const json::object& c = Object(v, where + ": a condition");
    const std::string parameter = Text(c, "parameter", where + ": a condition");
    const auto it = parameters_.find(parameter);
    if (it == parameters_.end()) Fail(where + " tests \"" + parameter + "\", which is not a parameter");
    const std::string mode = Text(c, "mode", where + ": the condition on \"" + parameter + "\"");
    const std::string& kind = it->second;
    static const std::set<std::string> kIntModes{"equals", "notEquals", "greater", "less"};
    const bool fits = kind == "int" ? kIntModes.count(mode) > 0 : (mode == "if" || (kind == "bool" && mode == "ifNot"));
    if (!fits) Fail(where + " tests " + kind + " \"" + parameter + "\" with mode \"" + mode + "\"");
    if (kind == "int") {
      const auto value = Number(c, "value", where + ": the condition on \"" + parameter + "\"");
      if (!value || *value != std::floor(*value) || std::fabs(*value) > 2147483647.0) {
        Fail(where + " compares int \"" + parameter + "\" without a whole \"value\"");
      }
    }
  }

  const json::object& machine_;
  std::string label_;
  std::map<std::string, std::string> parameters_;
  std::set<std::string> states_;
};

}  // namespace

json::object StateMachineSource::Read(const std::string& path) {
  json::object machine = SourceFile::ReadObject(path);
  Check(machine, path);
  return machine;
}

void StateMachineSource::Check(const json::object& machine, const std::string& label) { Checker(machine, label).Run(); }

std::vector<ResourceRef> StateMachineSource::References(const json::object& machine) {
  std::vector<ResourceRef> refs;
  for (const json::value& s : machine.at("states").get_array()) {
    const json::object& state = s.get_object();
    const json::value* clip = state.if_contains("clip");
    if (!clip || clip->get_string().empty()) continue;
    refs.push_back({engine::AssetKindName(engine::AssetKind::AnimationClip), std::string(clip->get_string()),
                    "state \"" + std::string(state.at("name").get_string()) + "\""});
  }
  return refs;
}

}  // namespace bundle
