// The avatar's animation in the built bundle "vessascene": a clip and a parameter of the right kind
// for every avatar state, clips that start and end at the body's rest pose, action states that
// carry their end-of-action behaviour, and a state machine that the product's parameter writes
// (release the old state, enter the new one, both seen in the next frame) drive into the right
// state from any state without ever replaying a one-shot state on a parameter left set.
#include <gtest/gtest.h>

#include <algorithm>
#include <boost/json.hpp>
#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/assets/AnimationClipAsset.h"
#include "platform/assets/AssetBundle.h"
#include "platform/assets/Prefab.h"
#include "support/RowName.h"

namespace {

namespace json = boost::json;
using engine::AssetBundle;
using engine::AssetKind;
using NodeDesc = engine::Prefab::NodeDesc;

const std::string kFolder = std::string(VESSA_BINARY_DIR) + "/streaming-assets";
const std::string kScene = kFolder + "/vessascene";

// The machine's JSON text as the bundle holds it, read at its entry's place in the file: the
// tests below walk the text itself, whatever the decoder makes of it.
const json::object& Machine() {
  static const json::object machine = [] {
    const auto bundle = AssetBundle::Open(kScene);
    const AssetBundle::Entry* entry = bundle ? bundle->Find("vessa_ani", AssetKind::StateMachine) : nullptr;
    if (!entry) return json::object{};
    std::ifstream in(kScene, std::ios::binary);
    std::string text(entry->size, '\0');
    in.seekg(static_cast<std::streamoff>(entry->offset));
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    return json::parse(text).as_object();
  }();
  return machine;
}

std::shared_ptr<const engine::AnimationClipAsset> Clip(const std::string& name) {
  static const auto bundle = AssetBundle::Open(kScene);
  if (!bundle) return nullptr;
  return std::dynamic_pointer_cast<const engine::AnimationClipAsset>(bundle->LoadNow(name, AssetKind::AnimationClip));
}

const json::object* StateNamed(const std::string& name) {
  for (const auto& s : Machine().at("states").as_array()) {
    if (s.as_object().at("name").as_string() == name) return &s.as_object();
  }
  return nullptr;
}

std::string ParameterKind(const std::string& name) {
  for (const auto& p : Machine().at("parameters").as_array()) {
    if (p.as_object().at("name").as_string() == name) return std::string(p.as_object().at("kind").as_string());
  }
  return "none";
}

// ---- The avatar states ----

enum class Kind { Bool, Int, Trigger };
struct AvatarState {
  const char* name;  // the enumeration name, which is also the parameter's
  Kind kind;
  std::vector<std::string> clips;  // the clips its variants play
  bool playAction;                 // entered through PlayAction, so it carries the end-of-action behaviour
};

void PrintTo(const AvatarState& row, std::ostream* os) { *os << row.name; }

const char* KindName(Kind k) { return k == Kind::Bool ? "bool" : k == Kind::Int ? "int" : "trigger"; }

AvatarState Action(const char* name) { return {name, Kind::Trigger, {name}, true}; }

const std::vector<AvatarState>& StateTable() {
  static const std::vector<AvatarState> rows{
      {"idle", Kind::Bool, {"idle"}, false},
      {"idleAction", Kind::Int, {"idleAction1", "idleAction2", "idleAction3", "idleAction4"}, false},
      {"speak", Kind::Int, {"speak1", "speak2", "speak3", "speak4", "speak5", "speak6", "speak7"}, false},
      Action("hello"), Action("yindao1"), Action("yindao2"), Action("yindao3"), Action("yindao4"), Action("jiayou"),
      Action("dianzan"), Action("shiwang"), Action("guzhang"), Action("weixiao"), Action("kaixin"), Action("sikao"),
      {"readylisten", Kind::Bool, {"readylisten"}, false},
      {"listen", Kind::Bool, {"listen"}, false},
      {"think", Kind::Bool, {"think"}, false},
      Action("clickchat1"), Action("clickchat2"), Action("clickchat3"), Action("listenAction"), Action("baofan"),
      Action("shoushi"), Action("shenlanyao"), Action("dahaqian"), Action("guanxin")};
  return rows;
}

class AvatarStates : public ::testing::TestWithParam<AvatarState> {};

TEST_P(AvatarStates, HaveTheirParameterAndClips) {
  const AvatarState& row = GetParam();
  ASSERT_FALSE(Machine().empty()) << kScene << " holds no state machine \"vessa_ani\"";
  EXPECT_EQ(ParameterKind(row.name), KindName(row.kind));
  for (const std::string& name : row.clips) {
    const auto clip = Clip(name);
    ASSERT_NE(clip, nullptr) << name;
    // A small gesture: a second or more, four at most, a few curves.
    EXPECT_GE(clip->length, 1.0f) << name;
    EXPECT_LE(clip->length, 4.0f) << name;
    EXPECT_FALSE(clip->curves.empty()) << name;
    bool played = false;
    for (const auto& s : Machine().at("states").as_array()) played |= s.as_object().at("clip").as_string() == name;
    EXPECT_TRUE(played) << "no state plays " << name;
  }
}

// Every state a trigger leads into carries the behaviour that ends an action; no other state does.
TEST_P(AvatarStates, CarryTheEndOfActionBehaviourWhenPlayActionEntersThem) {
  const AvatarState& row = GetParam();
  std::set<std::string> entered;
  for (const auto& t : Machine().at("transitions").as_array()) {
    for (const auto& c : t.as_object().at("conditions").as_array()) {
      if (c.as_object().at("parameter").as_string() == row.name) entered.insert(std::string(t.as_object().at("to").as_string()));
    }
  }
  ASSERT_FALSE(entered.empty()) << "no transition tests " << row.name;
  for (const std::string& name : entered) {
    const json::object* state = StateNamed(name);
    ASSERT_NE(state, nullptr);
    const auto& behaviours = state->at("behaviours").as_array();
    const bool carries = std::find(behaviours.begin(), behaviours.end(), json::value("HelloBehaviour")) != behaviours.end();
    EXPECT_EQ(carries, row.playAction) << name;
    // Actions and idle variants play once; rest, speaking and voice input loop while they hold.
    const bool loops = row.kind == Kind::Bool || std::string(row.name) == "speak";
    EXPECT_EQ(state->at("loop").as_bool(), loops) << name;
  }
}

INSTANTIATE_TEST_SUITE_P(Table, AvatarStates, ::testing::ValuesIn(StateTable()), test::RowName());

TEST(AvatarAnimation, EmotionsAreBooleans) {
  for (const char* emotion : {"nomood", "angry", "positive", "negative"}) EXPECT_EQ(ParameterKind(emotion), "bool") << emotion;
}

TEST(AvatarAnimation, CrossFadesAreShort) {
  ASSERT_FALSE(Machine().empty());
  for (const auto& t : Machine().at("transitions").as_array()) {
    const double d = t.as_object().at("duration").to_number<double>();
    EXPECT_GE(d, 0.2) << json::serialize(t);
    EXPECT_LE(d, 0.3) << json::serialize(t);
  }
}

// ---- Clips at the rest pose ----

const NodeDesc* Find(const NodeDesc& root, std::string_view path) {
  const NodeDesc* node = &root;
  while (!path.empty()) {
    const size_t slash = path.find('/');
    const std::string_view name = path.substr(0, slash);
    const auto it = std::find_if(node->children.begin(), node->children.end(), [&](const NodeDesc& c) { return c.name == name; });
    if (it == node->children.end()) return nullptr;
    node = &*it;
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
  }
  return node;
}

struct ClipRow {
  std::string name;
};
void PrintTo(const ClipRow& row, std::ostream* os) { *os << row.name; }

std::vector<ClipRow> ClipRows() {
  std::vector<ClipRow> rows;
  for (const AvatarState& s : StateTable()) {
    for (const auto& c : s.clips) rows.push_back({c});
  }
  return rows;
}

class Clips : public ::testing::TestWithParam<ClipRow> {};

TEST_P(Clips, StartAndEndAtTheRestPoseOfTheBonesTheyMove) {
  const auto body = AssetBundle::Open(kFolder + "/vessa_body.prefab");
  ASSERT_NE(body, nullptr);
  const auto prefab = std::dynamic_pointer_cast<const engine::Prefab>(body->LoadNow("vessa_body", AssetKind::Prefab));
  ASSERT_NE(prefab, nullptr);
  const auto clip = Clip(GetParam().name);
  ASSERT_NE(clip, nullptr);
  std::set<std::pair<std::string, int>> seen;
  for (const auto& curve : clip->curves) {
    const NodeDesc* node = Find(prefab->root(), curve.path);
    ASSERT_NE(node, nullptr) << curve.path;
    EXPECT_TRUE(seen.insert({curve.path, static_cast<int>(curve.property)}).second) << curve.path;
    ASSERT_GE(curve.times.size(), 2u) << curve.path;
    EXPECT_EQ(curve.times.front(), 0.0f) << curve.path;
    EXPECT_EQ(curve.times.back(), clip->length) << curve.path;
    std::vector<float> rest;
    switch (curve.property) {
      case engine::AnimatedProperty::Position: rest = {node->position.x, node->position.y, node->position.z}; break;
      case engine::AnimatedProperty::Rotation: rest = {node->rotation.x, node->rotation.y, node->rotation.z, node->rotation.w}; break;
      default: FAIL() << curve.path << ": the body's clips move bones only";
    }
    const size_t n = rest.size();
    bool moves = false;
    for (size_t i = 0; i < n; ++i) {
      EXPECT_NEAR(curve.values[i], rest[i], 1e-6f) << curve.path << " first key, value " << i;
      EXPECT_NEAR(curve.values[curve.values.size() - n + i], rest[i], 1e-6f) << curve.path << " last key, value " << i;
    }
    for (size_t v = 0; v < curve.values.size(); ++v) moves |= std::fabs(curve.values[v] - rest[v % n]) > 1e-3f;
    EXPECT_TRUE(moves) << curve.path << " has a curve that never leaves the rest pose";
  }
}

INSTANTIATE_TEST_SUITE_P(All, Clips, ::testing::ValuesIn(ClipRows()), test::RowName());

// ---- The machine, stepped ----

// Steps the machine as its JSON form describes it: transitions from "Any" first, then from the
// state, in file order; one fires when all its conditions hold and its exit time (a share of the
// clip) has passed; a trigger it tests is consumed. Cross-fades are taken as instant, so that
// nothing here depends on how the animator blends.
class Stepper {
 public:
  Stepper() {
    for (const auto& p : Machine().at("parameters").as_array()) {
      kinds_[std::string(p.as_object().at("name").as_string())] = std::string(p.as_object().at("kind").as_string());
    }
    Enter(std::string(Machine().at("defaultState").as_string()));
  }

  // The product's writes for one state change: release the old state's parameter, enter the new one's.
  void Play(const std::string& state, int num) {
    if (current_) {
      const std::string kind = Kind(*current_);
      if (kind == "bool") values_[*current_] = 0;
      if (kind == "int") values_[*current_] = 0;
    }
    const std::string kind = Kind(state);
    if (kind == "trigger" || kind == "bool") values_[state] = 1;
    if (kind == "int") values_[state] = num;
    current_ = state;
  }

  void Run(double seconds) {
    for (double t = 0; t < seconds; t += kFrame) Frame();
  }

  const std::string& state() const { return state_; }
  int entries(const std::string& state) const { return entries_.count(state) ? entries_.at(state) : 0; }
  void ClearEntries() { entries_.clear(); }

  static constexpr double kFrame = 1.0 / 30.0;

 private:
  static double Length(const std::string& clip) {
    static std::map<std::string, double> lengths;
    if (!lengths.count(clip)) {
      const auto c = Clip(clip);
      lengths[clip] = c && c->length > 0 ? c->length : 1.0;
    }
    return lengths.at(clip);
  }

  std::string Kind(const std::string& name) const { return kinds_.count(name) ? kinds_.at(name) : "none"; }

  bool Holds(const json::object& c) const {
    const std::string p(c.at("parameter").as_string());
    const std::string mode(c.at("mode").as_string());
    const int v = values_.count(p) ? values_.at(p) : 0;
    const int value = c.contains("value") ? static_cast<int>(c.at("value").to_number<double>()) : 0;
    if (mode == "if") return v != 0;
    if (mode == "ifNot") return v == 0;
    if (mode == "equals") return v == value;
    if (mode == "notEquals") return v != value;
    if (mode == "greater") return v > value;
    return v < value;
  }

  // The transitions of each source state, in file order.
  static const std::vector<const json::object*>& From(const std::string& from) {
    static const auto bySource = [] {
      std::map<std::string, std::vector<const json::object*>> out;
      for (const auto& t : Machine().at("transitions").as_array()) {
        out[std::string(t.as_object().at("from").as_string())].push_back(&t.as_object());
      }
      return out;
    }();
    static const std::vector<const json::object*> kNone;
    const auto it = bySource.find(from);
    return it == bySource.end() ? kNone : it->second;
  }

  bool TryFrom(const std::string& from) {
    for (const json::object* item : From(from)) {
      const json::object& t = *item;
      bool ok = true;
      for (const auto& c : t.at("conditions").as_array()) ok = ok && Holds(c.as_object());
      if (!t.at("exitTime").is_null()) ok = ok && normalized_ >= t.at("exitTime").to_number<double>();
      if (!ok) continue;
      for (const auto& c : t.at("conditions").as_array()) {
        const std::string p(c.as_object().at("parameter").as_string());
        if (Kind(p) == "trigger") values_[p] = 0;
      }
      Enter(std::string(t.at("to").as_string()));
      return true;
    }
    return false;
  }

  void Frame() {
    normalized_ += kFrame / Length(std::string(StateNamed(state_)->at("clip").as_string()));
    if (!TryFrom("Any")) TryFrom(state_);
  }

  void Enter(const std::string& state) {
    state_ = state;
    normalized_ = 0;
    ++entries_[state];
  }

  std::map<std::string, std::string> kinds_;
  std::map<std::string, int> values_;
  std::optional<std::string> current_;  // the product's current state, which its next change releases
  std::string state_;
  double normalized_ = 0;
  std::map<std::string, int> entries_;
};

// A state change the product asks for, and where the machine must settle.
struct Change {
  std::string name;
  std::string state;
  int num;
  std::string settles;   // the state it rests in afterwards
  std::string oneShot;   // a state it must pass exactly once on the way ("" when none)
};
void PrintTo(const Change& row, std::ostream* os) { *os << row.name; }

std::vector<Change> Changes() {
  std::vector<Change> rows{{"idle", "idle", 0, "Idle", ""},
                           {"readylisten", "readylisten", 0, "Readylisten", ""},
                           {"listen", "listen", 0, "Listen", ""},
                           {"think", "think", 0, "Think", ""}};
  for (int n = 1; n <= 7; ++n) rows.push_back({"speak" + std::to_string(n), "speak", n, "Speak" + std::to_string(n), ""});
  for (int n = 1; n <= 4; ++n) {
    rows.push_back({"idleAction" + std::to_string(n), "idleAction", n, "IdleAfterAction" + std::to_string(n),
                    "IdleAction" + std::to_string(n)});
  }
  for (const AvatarState& s : StateTable()) {
    if (!s.playAction) continue;
    std::string state = s.name;
    state[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(state[0])));
    rows.push_back({s.name, s.name, 0, "Idle", state});
  }
  return rows;
}

class MachineChanges : public ::testing::TestWithParam<Change> {};

// From every state the product can leave the machine in (resting, speaking, listening, after an
// idle variant, in the middle of an action), the change reaches its state and stays there, and
// a one-shot state on the way plays once although its bool or int stays set.
TEST_P(MachineChanges, ReachTheirStateFromAnyStateAndNeverReplayAOneShot) {
  ASSERT_FALSE(Machine().empty());
  const Change& change = GetParam();
  for (const Change& start : Changes()) {
    SCOPED_TRACE("from " + start.name);
    Stepper machine;
    machine.Play(start.state, start.num);
    // Actions are caught half-way; the others have settled.
    machine.Run(start.oneShot.empty() || start.settles != "Idle" ? 6.0 : 0.5);
    machine.ClearEntries();
    machine.Play(change.state, change.num);
    machine.Run(20.0);
    const bool sameIdleVariant = change.state == "idleAction" && start.name == change.name;
    EXPECT_EQ(machine.state(), change.settles);
    if (!change.oneShot.empty()) {
      // Asking again for the idle variant already played writes the same number; it is not replayed.
      EXPECT_EQ(machine.entries(change.oneShot), sameIdleVariant ? 0 : 1);
    }
    EXPECT_LE(machine.entries(change.settles), 1);
  }
}

INSTANTIATE_TEST_SUITE_P(All, MachineChanges, ::testing::ValuesIn(Changes()), test::RowName());

// For every transition entered on a bool or int, the states reached from its target by exit time
// alone have no transition that the same condition takes back into that target.
TEST(AvatarAnimation, NoStateReachedByExitTimeLeadsBackOnTheConditionThatEnteredIt) {
  ASSERT_FALSE(Machine().empty());
  const auto& transitions = Machine().at("transitions").as_array();
  size_t checked = 0;
  for (const auto& entering : transitions) {
    const json::object& in = entering.as_object();
    std::map<std::string, int> values;
    bool held = false;
    for (const auto& c : in.at("conditions").as_array()) {
      const std::string p(c.as_object().at("parameter").as_string());
      if (ParameterKind(p) == "trigger") continue;
      held = true;
      const std::string mode(c.as_object().at("mode").as_string());
      values[p] = mode == "equals" ? static_cast<int>(c.as_object().at("value").to_number<double>()) : mode == "if" ? 1 : 0;
    }
    if (!held) continue;
    ++checked;
    const std::string target(in.at("to").as_string());
    // The walk: every state an exit-time chain leads to from the target, the target included.
    std::set<std::string> reached{target};
    std::vector<std::string> open{target};
    while (!open.empty()) {
      const std::string s = open.back();
      open.pop_back();
      for (const auto& t : transitions) {
        if (t.as_object().at("from").as_string() != s || t.as_object().at("exitTime").is_null()) continue;
        const std::string next(t.as_object().at("to").as_string());
        if (reached.insert(next).second) open.push_back(next);
      }
    }
    for (const auto& t : transitions) {
      const json::object& back = t.as_object();
      const std::string from(back.at("from").as_string());
      if (back.at("to").as_string() != target || (from != "Any" && !reached.count(from))) continue;
      bool taken = !back.at("conditions").as_array().empty();
      for (const auto& c : back.at("conditions").as_array()) {
        const std::string p(c.as_object().at("parameter").as_string());
        const std::string mode(c.as_object().at("mode").as_string());
        const int v = values.count(p) ? values.at(p) : 0;
        const int value = c.as_object().contains("value") ? static_cast<int>(c.as_object().at("value").to_number<double>()) : 0;
        taken = taken && ParameterKind(p) != "trigger" &&
                (mode == "if" ? v != 0 : mode == "ifNot" ? v == 0 : mode == "equals" ? v == value
                 : mode == "notEquals" ? v != value : mode == "greater" ? v > value : v < value);
      }
      EXPECT_FALSE(taken) << from << " leads back into " << target << " on " << json::serialize(in.at("conditions"));
    }
  }
  EXPECT_GT(checked, 0u);
}

}  // namespace
