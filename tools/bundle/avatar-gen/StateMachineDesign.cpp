#include "StateMachineDesign.h"

#include <boost/json.hpp>
#include <cctype>
#include <vector>

namespace avatar_gen {

namespace json = boost::json;

namespace {

// The one-shot actions, each a trigger of its own name and a state that plays the clip of that name.
const char* const kActions[] = {"hello",      "yindao1",    "yindao2",  "yindao3",      "yindao4", "jiayou",
                                "dianzan",    "shiwang",    "guzhang",  "weixiao",      "kaixin",  "sikao",
                                "clickchat1", "clickchat2", "clickchat3", "listenAction", "baofan", "shoushi",
                                "shenlanyao", "dahaqian",   "guanxin"};
const char* const kVoiceInput[] = {"readylisten", "listen", "think"};
const char* const kEmotions[] = {"nomood", "angry", "positive", "negative"};
constexpr int kIdleVariants = 4;
constexpr int kSpeakVariants = 7;

std::string StateName(const std::string& clip) {
  std::string name = clip;
  name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
  return name;
}

json::object Parameter(const std::string& name, const char* kind) { return {{"name", name}, {"kind", kind}}; }

json::object State(const std::string& name, const std::string& clip, bool loop, bool behaviour) {
  json::object s{{"name", name}, {"clip", clip}, {"speed", 1}, {"loop", loop}};
  s["behaviours"] = behaviour ? json::array{"HelloBehaviour"} : json::array{};
  return s;
}

json::object Condition(const std::string& parameter, const char* mode, int value = 0) {
  json::object c{{"parameter", parameter}, {"mode", mode}};
  if (std::string(mode) == "equals") c["value"] = value;
  return c;
}

json::object Transition(const std::string& from, const std::string& to, json::array conditions, bool exit,
                        double duration) {
  json::object t{{"from", from}, {"to", to}, {"conditions", std::move(conditions)}};
  t["exitTime"] = exit ? json::value(StateMachineDesign::kExitTime) : json::value(nullptr);
  t["duration"] = duration;
  return t;
}

// A state entered while its bool or int holds, and the condition that enters it.
struct Held {
  std::string state;
  json::object condition;
};

}  // namespace

json::object StateMachineDesign::Build() {
  json::array parameters, states, transitions;
  std::vector<Held> held;
  parameters.push_back(Parameter("idle", "bool"));
  parameters.push_back(Parameter("idleAction", "int"));
  parameters.push_back(Parameter("speak", "int"));
  for (const char* action : kActions) parameters.push_back(Parameter(action, "trigger"));
  for (const char* input : kVoiceInput) parameters.push_back(Parameter(input, "bool"));
  for (const char* emotion : kEmotions) parameters.push_back(Parameter(emotion, "bool"));

  states.push_back(State("Idle", "idle", true, false));
  held.push_back({"Idle", Condition("idle", "if")});
  for (int n = 1; n <= kIdleVariants; ++n) {
    states.push_back(State("IdleAction" + std::to_string(n), "idleAction" + std::to_string(n), false, false));
    states.push_back(State("IdleAfterAction" + std::to_string(n), "idle", true, false));
    held.push_back({"IdleAction" + std::to_string(n), Condition("idleAction", "equals", n)});
  }
  for (int n = 1; n <= kSpeakVariants; ++n) {
    states.push_back(State("Speak" + std::to_string(n), "speak" + std::to_string(n), true, false));
    held.push_back({"Speak" + std::to_string(n), Condition("speak", "equals", n)});
  }
  for (const char* input : kVoiceInput) {
    states.push_back(State(StateName(input), input, true, false));
    held.push_back({StateName(input), Condition(input, "if")});
  }
  for (const char* action : kActions) states.push_back(State(StateName(action), action, false, true));

  // Actions: from any state on their trigger, back to rest once played.
  for (const char* action : kActions) {
    transitions.push_back(Transition("Any", StateName(action), json::array{Condition(action, "if")}, false, kActionFade));
  }
  for (const char* action : kActions) {
    transitions.push_back(Transition(StateName(action), "Idle", json::array{}, true, kHeldFade));
  }
  // Held states: each reaches every other one on that one's condition.
  std::vector<std::string> sources;
  for (const Held& h : held) {
    sources.push_back(h.state);
    if (h.state.rfind("IdleAction", 0) == 0) sources.push_back("IdleAfterAction" + h.state.substr(10));
  }
  for (const std::string& from : sources) {
    for (const Held& to : held) {
      if (to.state == from) continue;
      // The rest after an idle variant must not lead back into it while idleAction still holds.
      if (from.rfind("IdleAfterAction", 0) == 0 && to.state == "IdleAction" + from.substr(15)) continue;
      transitions.push_back(Transition(from, to.state, json::array{to.condition}, false, kHeldFade));
    }
    if (from.rfind("IdleAction", 0) == 0) {
      transitions.push_back(Transition(from, "IdleAfterAction" + from.substr(10), json::array{}, true, kHeldFade));
    }
  }
  return json::object{{"parameters", std::move(parameters)},
                      {"defaultState", "Idle"},
                      {"states", std::move(states)},
                      {"transitions", std::move(transitions)}};
}

std::string StateMachineDesign::Text(const json::object& machine) {
  std::string out = "{\n";
  bool firstMember = true;
  for (const auto& member : machine) {
    if (!firstMember) out += ",\n";
    firstMember = false;
    out += "  " + json::serialize(json::value(member.key())) + ": ";
    if (!member.value().is_array()) {
      out += json::serialize(member.value());
      continue;
    }
    out += "[\n";
    const json::array& items = member.value().get_array();
    for (size_t i = 0; i < items.size(); ++i) {
      out += "    " + json::serialize(items[i]) + (i + 1 < items.size() ? ",\n" : "\n");
    }
    out += "  ]";
  }
  return out + "\n}\n";
}

}  // namespace avatar_gen
