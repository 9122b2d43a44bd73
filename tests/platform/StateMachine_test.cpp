// The state machine asset: what Parse takes, what it refuses (with a log line), and the decoding
// of the kind from a bundle, with clips of the same bundle.
#include "platform/anim/StateMachine.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <ostream>
#include <string>

#include "platform/assets/AssetBundle.h"
#include "platform/assets/BundleWriter.h"
#include "support/LogCapture.h"
#include "support/RowName.h"

namespace {

using engine::AnimationClipAsset;
using engine::AssetKind;
using engine::ParameterKind;
using engine::StateMachine;

std::shared_ptr<const AnimationClipAsset> Known(std::string_view name) {
  if (name != "idle" && name != "wave") return nullptr;
  auto clip = std::make_shared<AnimationClipAsset>(std::string(name));
  clip->length = 1;
  return clip;
}

TEST(StateMachineTest, ReadsEveryPart) {
  test::LogCapture log;
  const auto machine = StateMachine::Parse(R"({
    "parameters":[{"name":"idle","kind":"bool"},{"name":"speak","kind":"int"},{"name":"hello","kind":"trigger"}],
    "defaultState":"Idle",
    "states":[{"name":"Wave","clip":"wave","speed":1.5,"loop":false,"behaviours":["HelloBehaviour"]},
              {"name":"Idle","clip":"idle"},
              {"name":"Talk","clip":"gone"},
              {"name":"Empty","clip":null}],
    "transitions":[{"from":"Idle","to":"Wave","conditions":[{"parameter":"hello","mode":"if"}],"exitTime":null,"duration":0.1},
                   {"from":"Wave","to":"Idle","exitTime":0.9},
                   {"from":"Any","to":"Talk","conditions":[{"parameter":"speak","mode":"greater","value":0}]}]})",
                                           "avatar", Known);
  ASSERT_TRUE(machine);
  EXPECT_EQ(machine->name(), "avatar");
  EXPECT_EQ(machine->kind(), AssetKind::StateMachine);
  ASSERT_EQ(machine->parameters.size(), 3u);
  EXPECT_EQ(machine->parameters[1].name, "speak");
  EXPECT_EQ(machine->parameters[1].kind, ParameterKind::Int);
  EXPECT_EQ(machine->parameters[2].kind, ParameterKind::Trigger);
  EXPECT_EQ(machine->defaultState, 1);
  ASSERT_EQ(machine->states.size(), 4u);
  const auto& wave = machine->states[0];
  ASSERT_TRUE(wave.clip);
  EXPECT_EQ(wave.clip->name(), "wave");
  EXPECT_FLOAT_EQ(wave.speed, 1.5f);
  EXPECT_FALSE(wave.loop);
  EXPECT_EQ(wave.behaviours, std::vector<std::string>{"HelloBehaviour"});
  EXPECT_TRUE(machine->states[1].loop);
  EXPECT_FLOAT_EQ(machine->states[1].speed, 1.0f);
  // A clip the bundle lacks: logged, the state stays without one.
  EXPECT_FALSE(machine->states[2].clip);
  EXPECT_EQ(log.Count("StateMachine \"avatar\": state \"Talk\": no clip \"gone\""), 1u);
  EXPECT_FALSE(machine->states[3].clip);
  // "Any" transitions come first, the rest in file order.
  ASSERT_EQ(machine->transitions.size(), 3u);
  EXPECT_EQ(machine->transitions[0].from, -1);
  EXPECT_EQ(machine->transitions[0].to, 2);
  EXPECT_EQ(machine->transitions[0].conditions[0].mode, StateMachine::Condition::Mode::Greater);
  EXPECT_EQ(machine->transitions[0].conditions[0].value, 0);
  EXPECT_FLOAT_EQ(machine->transitions[0].duration, 0.25f);
  EXPECT_EQ(machine->transitions[1].from, 1);
  EXPECT_FALSE(machine->transitions[1].exitTime);
  EXPECT_FLOAT_EQ(machine->transitions[1].duration, 0.1f);
  EXPECT_EQ(machine->transitions[2].from, 0);
  ASSERT_TRUE(machine->transitions[2].exitTime);
  EXPECT_FLOAT_EQ(*machine->transitions[2].exitTime, 0.9f);
  EXPECT_TRUE(machine->transitions[2].conditions.empty());
  EXPECT_EQ(machine->StateIndex("Talk"), 2);
  EXPECT_EQ(machine->StateIndex("talk"), -1);
  EXPECT_EQ(machine->ParameterIndex("hello"), 2);
  EXPECT_EQ(log.lines().size(), 1u);
}

struct RefusalRow {
  std::string name;
  std::string json;
  std::string why;
};

void PrintTo(const RefusalRow& row, std::ostream* os) { *os << row.name; }

class StateMachineRefusalTest : public ::testing::TestWithParam<RefusalRow> {};

TEST_P(StateMachineRefusalTest, RefusesWithALogLine) {
  const RefusalRow& row = GetParam();
  test::LogCapture log;
  EXPECT_FALSE(StateMachine::Parse(row.json, "m", Known));
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.Count("StateMachine \"m\" refused: " + row.why), 1u) << log.lines()[0];
}

const std::string kP = R"("parameters":[{"name":"b","kind":"bool"},{"name":"i","kind":"int"},{"name":"t","kind":"trigger"}])";
const std::string kS = R"("states":[{"name":"A"},{"name":"B"}])";

std::string WithTransition(const std::string& transition) {
  return "{" + kP + "," + kS + R"(,"transitions":[)" + transition + "]}";
}
std::string WithCondition(const std::string& condition) {
  return WithTransition(R"({"from":"A","to":"B","conditions":[)" + condition + "]}");
}

std::string ManyStates(size_t n) {
  std::string s = R"({"states":[)";
  for (size_t i = 0; i < n; ++i) s += (i ? "," : "") + std::string(R"({"name":"s)") + std::to_string(i) + "\"}";
  return s + "]}";
}

INSTANTIATE_TEST_SUITE_P(
    Table, StateMachineRefusalTest,
    ::testing::Values(
        RefusalRow{"BadJson", R"({"states":[)", "invalid JSON"},
        RefusalRow{"NotAnObject", "[1,2]", "the document is not an object"},
        RefusalRow{"NoStates", R"({"states":[]})", "no states"},
        RefusalRow{"StatesNotAnArray", R"({"states":{}})", "\"states\" is not an array"},
        RefusalRow{"UnknownParameterKind", R"({"parameters":[{"name":"x","kind":"float"}],"states":[{"name":"A"}]})",
                   "parameter 0: unknown kind \"float\""},
        RefusalRow{"ParameterWithoutName", R"({"parameters":[{"kind":"bool"}],"states":[{"name":"A"}]})",
                   "parameter 0: no \"name\" text"},
        RefusalRow{"DuplicateParameter",
                   R"({"parameters":[{"name":"x","kind":"bool"},{"name":"x","kind":"int"}],"states":[{"name":"A"}]})",
                   "parameter \"x\" appears twice"},
        RefusalRow{"DuplicateState", R"({"states":[{"name":"A"},{"name":"A"}]})", "state \"A\" appears twice"},
        RefusalRow{"StateNamedAny", R"({"states":[{"name":"Any"}]})", "state 0: the name \"Any\" is not allowed"},
        RefusalRow{"UnknownDefault", "{" + kS + R"(,"defaultState":"C"})", "the default state \"C\" is not a state"},
        RefusalRow{"NegativeSpeed", R"({"states":[{"name":"A","speed":-1}]})",
                   "state \"A\": \"speed\" is not a finite number of at least 0"},
        RefusalRow{"HugeSpeed", R"({"states":[{"name":"A","speed":1e300}]})",
                   "state \"A\": \"speed\" is not a finite number of at least 0"},
        RefusalRow{"SpeedNotANumber", R"({"states":[{"name":"A","speed":"fast"}]})",
                   "state \"A\": \"speed\" is not a number"},
        RefusalRow{"LoopNotABool", R"({"states":[{"name":"A","loop":1}]})", "state \"A\": \"loop\" is not true or false"},
        RefusalRow{"BehaviourNotAName", R"({"states":[{"name":"A","behaviours":[3]}]})",
                   "state \"A\": a behaviour that is not a name"},
        RefusalRow{"TransitionFromUnknownState", WithTransition(R"({"from":"C","to":"B","exitTime":1})"),
                   "transition 0: unknown state \"C\""},
        RefusalRow{"TransitionToUnknownState", WithTransition(R"({"from":"A","to":"Any","exitTime":1})"),
                   "transition 0: unknown state \"Any\""},
        RefusalRow{"TransitionWithNeitherConditionsNorExitTime", WithTransition(R"({"from":"A","to":"B"})"),
                   "transition 0: neither conditions nor an exit time"},
        RefusalRow{"NullExitTimeAndNoConditions", WithTransition(R"({"from":"A","to":"B","exitTime":null,"conditions":[]})"),
                   "transition 0: neither conditions nor an exit time"},
        RefusalRow{"NegativeDuration", WithTransition(R"({"from":"A","to":"B","exitTime":1,"duration":-0.5})"),
                   "transition 0: \"duration\" is not a finite number of at least 0"},
        RefusalRow{"NegativeExitTime", WithTransition(R"({"from":"A","to":"B","exitTime":-1})"),
                   "transition 0: \"exitTime\" is not a finite number of at least 0"},
        RefusalRow{"UnknownConditionParameter", WithCondition(R"({"parameter":"z","mode":"if"})"),
                   "transition 0: unknown parameter \"z\""},
        RefusalRow{"UnknownMode", WithCondition(R"({"parameter":"b","mode":"maybe"})"),
                   "transition 0: unknown condition mode \"maybe\""},
        RefusalRow{"EqualsOnBool", WithCondition(R"({"parameter":"b","mode":"equals","value":1})"),
                   "transition 0: mode \"equals\" does not fit parameter \"b\""},
        RefusalRow{"IfOnInt", WithCondition(R"({"parameter":"i","mode":"if"})"),
                   "transition 0: mode \"if\" does not fit parameter \"i\""},
        RefusalRow{"IfNotOnTrigger", WithCondition(R"({"parameter":"t","mode":"ifNot"})"),
                   "transition 0: mode \"ifNot\" does not fit parameter \"t\""},
        RefusalRow{"GreaterOnTrigger", WithCondition(R"({"parameter":"t","mode":"greater","value":1})"),
                   "transition 0: mode \"greater\" does not fit parameter \"t\""},
        RefusalRow{"IntConditionWithoutValue", WithCondition(R"({"parameter":"i","mode":"less"})"),
                   "transition 0: condition on \"i\" without a \"value\""},
        RefusalRow{"IntValueOutOfRange", WithCondition(R"({"parameter":"i","mode":"less","value":3000000000})"),
                   "transition 0: the \"value\" of a condition on \"i\" is not a 32-bit integer"},
        RefusalRow{"IntValueFractional", WithCondition(R"({"parameter":"i","mode":"less","value":1.5})"),
                   "transition 0: the \"value\" of a condition on \"i\" is not a 32-bit integer"},
        RefusalRow{"TooManyStates", ManyStates(StateMachine::kMaxStates + 1), "\"states\" has 4097 entries, more than 4096"}),
    test::RowName());

TEST(StateMachineTest, ManyStatesUpToTheCapAreTaken) {
  EXPECT_TRUE(StateMachine::Parse(ManyStates(StateMachine::kMaxStates), "m", Known));
}

TEST(StateMachineTest, BundleDecodesTheKindWithItsOwnClips) {
  engine::BundleWriter writer;
  AnimationClipAsset wave("wave");
  wave.length = 2;
  writer.Add("wave", AssetKind::AnimationClip, engine::BundleWriter::EncodeAnimationClip(wave));
  writer.AddText("avatar", AssetKind::StateMachine,
                 R"({"states":[{"name":"Wave","clip":"wave"},{"name":"Idle","clip":"idle"}]})");
  auto bundle = engine::AssetBundle::FromBytes(writer.Bytes(), "anim");
  ASSERT_TRUE(bundle);
  test::LogCapture log;
  auto asset = bundle->LoadNow("avatar", AssetKind::StateMachine);
  auto machine = std::dynamic_pointer_cast<const StateMachine>(asset);
  ASSERT_TRUE(machine);
  ASSERT_TRUE(machine->states[0].clip);
  EXPECT_FLOAT_EQ(machine->states[0].clip->length, 2.0f);
  // "idle" is not in this bundle.
  EXPECT_FALSE(machine->states[1].clip);
  EXPECT_TRUE(log.Contains("no clip \"idle\""));
  EXPECT_STREQ(engine::AssetKindName(AssetKind::StateMachine), "statemachine");
}

TEST(StateMachineTest, BundleLogsARefusedMachine) {
  engine::BundleWriter writer;
  writer.AddText("broken", AssetKind::StateMachine, R"({"states":[]})");
  auto bundle = engine::AssetBundle::FromBytes(writer.Bytes(), "anim");
  ASSERT_TRUE(bundle);
  test::LogCapture log;
  EXPECT_FALSE(bundle->LoadNow("broken", AssetKind::StateMachine));
  EXPECT_TRUE(log.Contains("statemachine \"broken\" not loaded"));
}

}  // namespace
