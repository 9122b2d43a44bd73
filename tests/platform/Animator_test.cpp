// The animator: parameter writes, transitions (condition modes, exit times, triggers, "Any"
// transitions), clip sampling, cross-fades and the state behaviours' callbacks.
#include "platform/anim/Animator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/Engine.h"
#include "platform/Node.h"
#include "platform/assets/Prefab.h"
#include "platform/mesh/Mesh.h"
#include "platform/mesh/SkinnedMesh.h"
#include "support/LogCapture.h"
#include "support/RowName.h"
#include "support/TestEngine.h"

namespace {

using engine::AnimatedProperty;
using engine::AnimationClipAsset;
using engine::AnimationCurve;
using engine::Animator;
using engine::Node;
using engine::Quat;
using engine::StateMachine;
using engine::Vec3;

// Absolute tolerance for the EXPECT_NEAR checks. It leaves room for float rounding in the sampled
// values, the largest of which here is a position of 6.
constexpr float kEps = 1e-4f;

// Counts the callbacks of every instance, by state.
struct Calls {
  // State indices are kept in call order rather than as totals, so a test can compare a whole
  // history, such as {0, 0} for a state entered twice.
  std::vector<int> enters;
  std::vector<int> exits;
};
// Global because the registered factory makes the behaviours and has no way to reach the fixture.
// It outlives each test, so the fixture's constructor clears it.
Calls g_calls;

// Overrides just the enter and exit callbacks. It holds no data of its own, so several instances
// all report into g_calls.
class CountingBehaviour : public engine::StateBehaviour {
 public:
  void OnStateEnter(Animator&, int state) override { g_calls.enters.push_back(state); }
  void OnStateExit(Animator&, int state) override { g_calls.exits.push_back(state); }
};

// `length` is in seconds and is set apart from the curves' key times. An empty curve list gives a
// clip that moves nothing but still lets time pass, which is what the transition tests need.
std::shared_ptr<AnimationClipAsset> Clip(std::string name, float length, std::vector<AnimationCurve> curves) {
  auto clip = std::make_shared<AnimationClipAsset>(std::move(name));
  clip->length = length;
  clip->curves = std::move(curves);
  return clip;
}

// `values` is one flat list holding the keys one after another: three floats a key for a position,
// four (x, y, z, w) for a rotation, one for a blend shape weight. Two position keys therefore need
// 2 times and 6 values. Nothing checks the lengths here. `shape` is passed for blend shape curves
// only.
AnimationCurve Curve(std::string path, AnimatedProperty property, std::vector<float> times, std::vector<float> values,
                     std::string shape = "") {
  AnimationCurve c;
  c.path = std::move(path);
  c.property = property;
  c.blendShape = std::move(shape);
  c.times = std::move(times);
  c.values = std::move(values);
  return c;
}

// Builds the chain body, hips, leg with the Animator on body. Curve paths start below the
// animator's own node, so the tests write "hips" and "hips/leg", never "body/hips".
class AnimatorTest : public ::testing::Test {
 protected:
  AnimatorTest() {
    // Has to come before a test sets a controller that names "Counting". The constructor runs for
    // each test, so the same name is registered again and again within one process.
    engine::StateBehaviour::Register("Counting", [] { return std::make_unique<CountingBehaviour>(); });
    // Calls left by an earlier test would otherwise appear in this one's lists.
    g_calls = {};
    root = test.engine().CreateNode("body");
    hips = test.engine().CreateNode("hips", root);
    leg = test.engine().CreateNode("leg", hips);
    animator = root->AddComponent<Animator>();
    // Two clips without curves for the state machines to name: 1 second and 2 seconds long.
    clips["still"] = Clip("still", 1, {});
    clips["half"] = Clip("half", 2, {});
  }

  // Parses a state machine whose clip names are looked up in `clips`, so a test must put its own
  // clips there before calling. The check is an EXPECT because an ASSERT would need a function
  // that returns void; on bad JSON the test goes on with a null machine and the JSON in the
  // failure message.
  std::shared_ptr<const StateMachine> Machine(const std::string& json) {
    auto machine = StateMachine::Parse(json, "test", [this](std::string_view name) -> std::shared_ptr<const AnimationClipAsset> {
      // The map's keys are std::string and its default ordering takes no string_view, hence the
      // conversion. An unknown name gives null instead of adding an entry.
      auto it = clips.find(std::string(name));
      return it == clips.end() ? nullptr : it->second;
    });
    EXPECT_TRUE(machine) << json;
    return machine;
  }
  // Takes the machine; the first frame runs at the next Advance.
  void Use(const std::string& json) { animator->SetController(Machine(json)); }

  // Declared before the members below, so it is destroyed after them. The Node and Animator
  // pointers are plain pointers to objects made through this engine and must not be used once it
  // is gone.
  test::TestEngine test;
  Node* root;
  Node* hips;
  Node* leg;
  Animator* animator;
  // Keyed by the name a state's "clip" field uses.
  std::map<std::string, std::shared_ptr<const AnimationClipAsset>> clips;
};

// One parameter of each kind, as a JSON fragment without its outer braces. Tests put "{" in front
// and go on with text that starts with a comma, so a new test has to keep to that form.
const std::string kParameters =
    R"("parameters":[{"name":"flag","kind":"bool"},{"name":"count","kind":"int"},{"name":"go","kind":"trigger"}])";

// ---- Parameter writes ----

enum class Write { Bool, Int, Trigger, ResetTrigger };

// One write and what must be true after it. `flag`, `count` and `go` are the values of all three
// parameters, not just of the one written, so a write that lands on the wrong parameter is
// noticed.
struct WriteRow {
  std::string name;
  // When false the animator gets no state machine, and the expected parameter values of the row
  // are not checked.
  bool controller;
  Write write;
  // May be a name that does not exist or one of another kind; those are the rows that expect a log
  // line.
  std::string parameter;
  int value;
  // What the getters read afterwards.
  bool flag;
  int count;
  bool go;
  std::string logged;  // "" when nothing is logged
};

// GoogleTest finds this by the row's type and prints the name in its messages. Without it a
// failing row would be shown as raw bytes.
void PrintTo(const WriteRow& row, std::ostream* os) { *os << row.name; }

class AnimatorWriteTest : public AnimatorTest, public ::testing::WithParamInterface<WriteRow> {};

// Repeats the same write on three successive frames. A valid write must stay silent all along,
// while a bad one must log on the first frame and not on the other two.
TEST_P(AnimatorWriteTest, WritesTheParameterOrLogsOncePerName) {
  const WriteRow& row = GetParam();
  if (row.controller) Use("{" + kParameters + R"(,"states":[{"name":"A"}]})");
  test::LogCapture log;
  for (int i = 0; i < 3; ++i) {
    switch (row.write) {
      case Write::Bool: animator->SetBool(row.parameter, row.value != 0); break;
      case Write::Int: animator->SetInteger(row.parameter, row.value); break;
      case Write::Trigger: animator->SetTrigger(row.parameter); break;
      case Write::ResetTrigger:
        // Sets the trigger first so that the reset has something to clear; otherwise "go" would
        // read false even if ResetTrigger did nothing.
        animator->SetTrigger("go");
        animator->ResetTrigger(row.parameter);
        break;
    }
    // A frame passes between the writes and after the last one, which shows that a set trigger
    // lasts across frames when no transition uses it up.
    test.Advance(0.1);
  }
  // The message after << is evaluated only when the check fails, so front() is never called on an
  // empty list.
  if (row.logged.empty()) {
    EXPECT_TRUE(log.lines().empty()) << log.lines().front();
  } else {
    // The two checks together mean three bad writes gave one line, the expected one, and nothing
    // else was logged.
    EXPECT_EQ(log.Count(row.logged), 1u);
    EXPECT_EQ(log.lines().size(), 1u);
  }
  if (!row.controller) return;
  // Drops the lines of the writes, so that the last check covers the getters alone.
  log.Clear();
  EXPECT_EQ(animator->GetBool("flag"), row.flag);
  EXPECT_EQ(animator->GetInteger("count"), row.count);
  EXPECT_EQ(animator->IsTriggerSet("go"), row.go);
  EXPECT_TRUE(log.lines().empty());
}

// Rows that write to the wrong kind or to a missing name expect the starting values false, 0 and
// not set. BoolOnInt, for example, writes 1 to "count" and must still read 0 there, so a refused
// write is not converted and stored.
INSTANTIATE_TEST_SUITE_P(
    Table, AnimatorWriteTest,
    ::testing::Values(
        WriteRow{"BoolSet", true, Write::Bool, "flag", 1, true, 0, false, ""},
        WriteRow{"IntSet", true, Write::Int, "count", -7, false, -7, false, ""},
        WriteRow{"TriggerSetStaysWithoutTransition", true, Write::Trigger, "go", 0, false, 0, true, ""},
        WriteRow{"TriggerReset", true, Write::ResetTrigger, "go", 0, false, 0, false, ""},
        WriteRow{"BoolOnInt", true, Write::Bool, "count", 1, false, 0, false, "parameter \"count\" is not a bool"},
        WriteRow{"IntOnBool", true, Write::Int, "flag", 3, false, 0, false, "parameter \"flag\" is not an int"},
        WriteRow{"TriggerOnBool", true, Write::Trigger, "flag", 0, false, 0, false,
                 "parameter \"flag\" is not a trigger"},
        WriteRow{"BoolMissing", true, Write::Bool, "nope", 1, false, 0, false, "no parameter \"nope\""},
        WriteRow{"TriggerMissing", true, Write::Trigger, "hello", 0, false, 0, false, "no parameter \"hello\""},
        WriteRow{"NoController", false, Write::Int, "count", 2, false, 0, false,
                 "no parameter \"count\" (no controller)"}),
    test::RowName());

// Gives the animator the machine it already has. That still has to start everything afresh: "flag"
// falls back to false and "count" to 0. The expected state 1 is the index of "B" in the "states"
// list, so "defaultState" overrides the first state listed.
TEST_F(AnimatorTest, SetControllerResetsParametersAndEntersTheDefaultState) {
  Use("{" + kParameters + R"(,"defaultState":"B","states":[{"name":"A"},{"name":"B"}]})");
  animator->SetBool("flag", true);
  animator->SetInteger("count", 4);
  animator->SetController(animator->controller());
  EXPECT_FALSE(animator->GetBool("flag"));
  EXPECT_EQ(animator->GetInteger("count"), 0);
  EXPECT_EQ(animator->currentStateName(), "B");
  EXPECT_EQ(animator->currentState(), 1);
}

// ---- Transitions on conditions ----

struct ConditionRow {
  std::string name;
  std::string condition;  // the JSON of one condition
  bool flag;
  int count;
  bool go;
  bool fires;
};

void PrintTo(const ConditionRow& row, std::ostream* os) { *os << row.name; }

class AnimatorConditionTest : public AnimatorTest, public ::testing::WithParamInterface<ConditionRow> {};

// Each row gets a machine of two states with one transition of duration 0, so a condition that
// holds shows as state B after a single frame.
TEST_P(AnimatorConditionTest, FiresExactlyWhenTheConditionHolds) {
  // The row's text is placed between the brackets of "conditions", so a row may hold several
  // conditions separated by commas, as the two "All" rows do.
  const ConditionRow& row = GetParam();
  Use("{" + kParameters + R"(,"states":[{"name":"A","clip":"still"},{"name":"B","clip":"still"}],
       "transitions":[{"from":"A","to":"B","duration":0,"conditions":[)" + row.condition + "]}]}");
  // Parameters are written after Use, because setting a controller resets them.
  animator->SetBool("flag", row.flag);
  animator->SetInteger("count", row.count);
  if (row.go) animator->SetTrigger("go");
  test.Advance(0.1);
  EXPECT_EQ(animator->currentStateName(), row.fires ? "B" : "A");
  // A trigger is spent by the transition it fires, and only then.
  EXPECT_EQ(animator->IsTriggerSet("go"), row.go && !row.fires);
}

// The limits matter here: with a value of 3, "greater" must fire at 4 but not at 3, and "less" at
// 2 but not at 3. In AllMustHold the flag is true but the trigger is not set, so one condition out
// of two is not enough.
INSTANTIATE_TEST_SUITE_P(
    Table, AnimatorConditionTest,
    ::testing::Values(
        ConditionRow{"IfBoolTrue", R"({"parameter":"flag","mode":"if"})", true, 0, false, true},
        ConditionRow{"IfBoolFalse", R"({"parameter":"flag","mode":"if"})", false, 0, false, false},
        ConditionRow{"IfNotBoolFalse", R"({"parameter":"flag","mode":"ifNot"})", false, 0, false, true},
        ConditionRow{"IfNotBoolTrue", R"({"parameter":"flag","mode":"ifNot"})", true, 0, false, false},
        ConditionRow{"IfTriggerSet", R"({"parameter":"go","mode":"if"})", false, 0, true, true},
        ConditionRow{"IfTriggerNotSet", R"({"parameter":"go","mode":"if"})", false, 0, false, false},
        ConditionRow{"EqualsMatch", R"({"parameter":"count","mode":"equals","value":3})", false, 3, false, true},
        ConditionRow{"EqualsOther", R"({"parameter":"count","mode":"equals","value":3})", false, 4, false, false},
        ConditionRow{"NotEqualsOther", R"({"parameter":"count","mode":"notEquals","value":3})", false, 4, false, true},
        ConditionRow{"NotEqualsMatch", R"({"parameter":"count","mode":"notEquals","value":3})", false, 3, false, false},
        ConditionRow{"GreaterAbove", R"({"parameter":"count","mode":"greater","value":3})", false, 4, false, true},
        ConditionRow{"GreaterEqual", R"({"parameter":"count","mode":"greater","value":3})", false, 3, false, false},
        ConditionRow{"LessBelow", R"({"parameter":"count","mode":"less","value":3})", false, 2, false, true},
        ConditionRow{"LessEqual", R"({"parameter":"count","mode":"less","value":3})", false, 3, false, false},
        ConditionRow{"AllMustHold", R"({"parameter":"flag","mode":"if"},{"parameter":"go","mode":"if"})", true, 0, false,
                     false},
        ConditionRow{"AllHold", R"({"parameter":"flag","mode":"if"},{"parameter":"go","mode":"if"})", true, 0, true,
                     true}),
    test::RowName());

// Both transitions are ready in the same frame. The one from A is written first in the list, yet C
// must win, so transitions from "Any" are tried before those of the current state.
TEST_F(AnimatorTest, TheFirstApplicableTransitionWinsAndAnyComesFirst) {
  Use("{" + kParameters + R"(,"states":[{"name":"A"},{"name":"B"},{"name":"C"}],
       "transitions":[{"from":"A","to":"B","duration":0,"conditions":[{"parameter":"flag","mode":"if"}]},
                      {"from":"Any","to":"C","duration":0,"conditions":[{"parameter":"count","mode":"equals","value":1}]}]})");
  animator->SetBool("flag", true);
  animator->SetInteger("count", 1);
  test.Advance(0.1);
  EXPECT_EQ(animator->currentStateName(), "C");
}

// "flag" stays true for all five frames, so the "Any" transition to B holds again on each frame
// after B is reached. Only the first may enter B, giving the single index 1; A carries no
// behaviour and so adds nothing.
TEST_F(AnimatorTest, AnyTransitionDoesNotReenterItsOwnTarget) {
  Use("{" + kParameters + R"(,"states":[{"name":"A"},{"name":"B","behaviours":["Counting"]}],
       "transitions":[{"from":"Any","to":"B","duration":0,"conditions":[{"parameter":"flag","mode":"if"}]}]})");
  animator->SetBool("flag", true);
  // The first frame makes the change and leaves B at time 0; the other four add 0.1 s each. The
  // expected 0.4 shows that a state without a clip counts as 1 second long.
  for (int i = 0; i < 5; ++i) test.Advance(0.1);
  EXPECT_EQ(animator->currentStateName(), "B");
  EXPECT_EQ(g_calls.enters, std::vector<int>{1});
  EXPECT_TRUE(g_calls.exits.empty());
  // B plays on undisturbed: its time grows instead of restarting.
  EXPECT_NEAR(animator->normalizedTime(), 0.4f, kEps);
}

// ---- Exit times ----

struct ExitRow {
  std::string name;
  bool loop;
  float exitTime;
  bool withCondition;          // a bool condition, true only from `conditionFrom` seconds on
  double conditionFrom;
  // Needs as many entries as `leftAfter`, which the test reads with the same index.
  std::vector<double> steps;   // frame lengths
  std::vector<bool> leftAfter; // whether A was left after each step
};

void PrintTo(const ExitRow& row, std::ostream* os) { *os << row.name; }

class AnimatorExitTimeTest : public AnimatorTest, public ::testing::WithParamInterface<ExitRow> {};

// Plays A frame by frame and checks after each one whether B was reached. With the 2 second clip
// an exit time of 0.75 is a mark at 1.5 s.
TEST_P(AnimatorExitTimeTest, LeavesWhenTheMarkIsReached) {
  const ExitRow& row = GetParam();
  // Clip "half" is 2 seconds long: normalised time is seconds / 2.
  const std::string condition = row.withCondition ? R"(,"conditions":[{"parameter":"flag","mode":"if"}])" : "";
  // `condition` brings its own leading comma, or is empty, so it can follow the exit time
  // directly.
  Use("{" + kParameters + R"(,"states":[{"name":"A","clip":"half","loop":)" + (row.loop ? "true" : "false") +
      R"(},{"name":"B"}],"transitions":[{"from":"A","to":"B","duration":0,"exitTime":)" +
      std::to_string(row.exitTime) + condition + "}]}");
  double t = 0;
  for (size_t i = 0; i < row.steps.size(); ++i) {
    // Time is added before the flag is written, so the condition is judged by the time at the end
    // of the frame about to run, not at its start.
    t += row.steps[i];
    if (row.withCondition) animator->SetBool("flag", t >= row.conditionFrom);
    test.Advance(row.steps[i]);
    EXPECT_EQ(animator->currentStateName() == "B", row.leftAfter[i]) << "after step " << i << " at " << t << " s";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, AnimatorExitTimeTest,
    ::testing::Values(
        ExitRow{"OneShotHalf", false, 0.5f, false, 0, {0.9, 0.2}, {false, true}},
        ExitRow{"OneShotPastTheEnd", false, 1.5f, false, 0, {1.9, 1.0, 0.2}, {false, false, true}},
        ExitRow{"OneShotLateConditionStillFires", false, 0.5f, true, 2.5, {1.2, 1.2, 0.2}, {false, false, true}},
        ExitRow{"LoopFirstPass", true, 0.75f, false, 0, {1.4, 0.2}, {false, true}},
        // The condition comes true early in the second loop: it waits for that loop's mark.
        ExitRow{"LoopWaitsForTheMarkInTheLoop", true, 0.5f, true, 2.2, {1.9, 0.4, 0.4, 0.4}, {false, false, false, true}},
        // The frame steps over the loop's end, passing the mark on the way.
        ExitRow{"LoopMarkPassedAcrossTheWrap", true, 0.9f, false, 0, {1.7, 0.5}, {false, true}},
        ExitRow{"LoopAboveOneIsOnce", true, 1.5f, false, 0, {2.9, 0.2}, {false, true}}),
    test::RowName());

// ---- Sampling ----

struct SampleRow {
  std::string name;
  double time;
  Vec3 position;
  // Turn about the y axis, as given to Quat::Euler.
  float yawDegrees;
  // Expected weight of "smile"; "blink" must stay at 0.
  float weight;
};

void PrintTo(const SampleRow& row, std::ostream* os) { *os << row.name; }

class AnimatorSampleTest : public AnimatorTest, public ::testing::WithParamInterface<SampleRow> {};

// A single vertex is enough, since only the weights are read. "smile" is deliberately the second
// shape, so a curve has to find it by name: writing to index 0 would fail the test.
std::shared_ptr<engine::Mesh> Face() {
  auto mesh = std::make_shared<engine::Mesh>("face");
  mesh->positions = {{0, 0, 0}};
  mesh->blendShapes = {{"blink", {{0, 1, 0}}}, {"smile", {{1, 0, 0}}}};
  return mesh;
}

// Compares through the dot product, which is 1 or -1 for unit quaternions of the same rotation.
// The measure is flat near 1: a tolerance of 1e-4 lets through a difference of about 1.6 degrees.
void ExpectRotation(Quat got, Quat want) {
  // q and -q are the same rotation.
  const float dot = got.x * want.x + got.y * want.y + got.z * want.z + got.w * want.w;
  EXPECT_NEAR(std::fabs(dot), 1.0f, kEps) << got.x << " " << got.y << " " << got.z << " " << got.w;
}

// Samples one clip with three kinds of curve at a single moment, reached in one frame from the
// start.
TEST_P(AnimatorSampleTest, PutsTheBonesWhereTheKeysSay) {
  const SampleRow& row = GetParam();
  // The blend shape curve's path is "hips/leg", so the skin has to sit on the leg, and its mesh
  // must be there for the shape name to be found.
  auto* skin = leg->AddComponent<engine::SkinnedMesh>();
  skin->mesh = Face();
  const Quat q90 = Quat::Euler(0, 90, 0);
  const Quat q180 = Quat::Euler(0, 180, 0);
  // Position and rotation have keys at 0, 1 and 2 s, while "smile" has its own at 0.5 and 1.5 s,
  // so each curve must look up its keys separately.
  clips["move"] = Clip("move", 2,
                       {Curve("hips", AnimatedProperty::Position, {0, 1, 2}, {0, 0, 0, 2, 4, 0, 2, 4, 6}),
                        Curve("hips", AnimatedProperty::Rotation, {0, 1, 2},
                              {0, 0, 0, 1, q90.x, q90.y, q90.z, q90.w, q180.x, q180.y, q180.z, q180.w}),
                        Curve("hips/leg", AnimatedProperty::BlendShape, {0.5f, 1.5f}, {0, 1}, "smile")});
  Use("{" + kParameters + R"(,"states":[{"name":"A","clip":"move","loop":false}]})");
  // One row passes 0, so a frame of no length must still apply the first keys. Another passes 3,
  // beyond the 2 second clip, which does not loop.
  test.Advance(row.time);
  EXPECT_NEAR(hips->localPosition.x, row.position.x, kEps);
  EXPECT_NEAR(hips->localPosition.y, row.position.y, kEps);
  EXPECT_NEAR(hips->localPosition.z, row.position.z, kEps);
  ExpectRotation(hips->localRotation, Quat::Euler(0, row.yawDegrees, 0));
  // Nothing in the test sizes this list. It must have one weight per shape of the mesh before the
  // two entries are read below.
  ASSERT_EQ(skin->blendShapeWeights.size(), 2u);
  EXPECT_NEAR(skin->blendShapeWeights[1], row.weight, kEps);
  EXPECT_EQ(skin->blendShapeWeights[0], 0.0f);
}

// Worked row at 1.25 s: a quarter of the way from key 1 to key 2 gives z = 6 * 0.25 = 1.5 and a
// yaw of 90 + 22.5 = 112.5 degrees, and "smile" is (1.25 - 0.5) / 1 = 0.75. At 0.5 s "smile" is
// just at its first key and still 0.
INSTANTIATE_TEST_SUITE_P(Table, AnimatorSampleTest,
                         ::testing::Values(SampleRow{"FirstKey", 0.0, {0, 0, 0}, 0, 0},
                                           SampleRow{"HalfwayToTheSecondKey", 0.5, {1, 2, 0}, 45, 0},
                                           SampleRow{"AtTheSecondKey", 1.0, {2, 4, 0}, 90, 0.5f},
                                           SampleRow{"QuarterPastTheSecondKey", 1.25, {2, 4, 1.5f}, 112.5f, 0.75f},
                                           SampleRow{"ClampedAfterTheEnd", 3.0, {2, 4, 6}, 180, 1}),
                         test::RowName());

// The state has no "loop" field, so looping is the default. The x value is 4 * 0.5 / 2 = 1, while
// the normalised time is 2.5 / 2 = 1.25: it counts finished passes and is not wrapped back below
// 1.
TEST_F(AnimatorTest, LoopingClipWrapsAndSpeedScalesTime) {
  clips["move"] = Clip("move", 2, {Curve("hips", AnimatedProperty::Position, {0, 2}, {0, 0, 0, 4, 0, 0})});
  Use("{" + kParameters + R"(,"states":[{"name":"A","clip":"move","speed":0.5}]})");
  test.Advance(5);  // 2.5 s of clip: 0.5 s into the second pass
  EXPECT_NEAR(hips->localPosition.x, 1.0f, kEps);
  EXPECT_NEAR(animator->normalizedTime(), 1.25f, kEps);
}

TEST_F(AnimatorTest, RotationTakesTheShorterArc) {
  const Quat q = Quat::Euler(0, 90, 0);
  // The second key is stored as -q: the same orientation on the other side of the sphere.
  clips["turn"] = Clip("turn", 1, {Curve("hips", AnimatedProperty::Rotation, {0, 1}, {0, 0, 0, 1, -q.x, -q.y, -q.z, -q.w})});
  Use("{" + kParameters + R"(,"states":[{"name":"A","clip":"turn","loop":false}]})");
  // Halfway must be a yaw of 45 degrees. Blending towards -q without turning its sign would go the
  // long way round and give -135.
  test.Advance(0.5);
  ExpectRotation(hips->localRotation, Quat::Euler(0, 45, 0));
}

TEST_F(AnimatorTest, CurvesOfMissingNodesAreSkippedAndFoundOnceTheNodeIsThere) {
  // The curve without a node is listed first, so the hips check below also shows that skipping it
  // does not stop the curves after it.
  clips["move"] = Clip("move", 1, {Curve("hips/arm", AnimatedProperty::Position, {0}, {3, 0, 0}),
                                   Curve("hips", AnimatedProperty::Position, {0}, {1, 0, 0})});
  Use("{" + kParameters + R"(,"states":[{"name":"A","clip":"move"}]})");
  test.Advance(0.1);
  EXPECT_EQ(hips->localPosition.x, 1.0f);
  // Made while the state is already playing. The animator has to look for the node again rather
  // than remember that it was missing.
  Node* arm = test.engine().CreateNode("arm", hips);
  test.Advance(0.1);
  EXPECT_EQ(arm->localPosition.x, 3.0f);
  // A node of the same path made after the first one is gone takes its place.
  test.engine().Destroy(arm);
  // Runs a frame while the node is gone, so a remembered pointer to it must not be used. `arm`
  // itself is not touched after Destroy.
  test.Advance(0.1);
  Node* second = test.engine().CreateNode("arm", hips);
  test.Advance(0.1);
  EXPECT_EQ(second->localPosition.x, 3.0f);
}

// ---- Cross-fades ----

TEST_F(AnimatorTest, CrossFadeBlendsTheTwoPosesByTheFadeWeight) {
  const Quat q = Quat::Euler(0, 90, 0);
  clips["a"] = Clip("a", 1, {Curve("hips", AnimatedProperty::Position, {0}, {0, 0, 0}),
                             Curve("hips", AnimatedProperty::Rotation, {0}, {0, 0, 0, 1})});
  clips["b"] = Clip("b", 1, {Curve("hips", AnimatedProperty::Position, {0}, {2, 0, 0}),
                             Curve("hips", AnimatedProperty::Rotation, {0}, {q.x, q.y, q.z, q.w}),
                             Curve("hips/leg", AnimatedProperty::Position, {0}, {0, 0, 0})});
  // Put away from the clip's 0 before the fade, so that a blend from the standing pose can be told
  // from a jump to B's value.
  leg->localPosition = {10, 0, 0};
  Use("{" + kParameters + R"(,"states":[{"name":"A","clip":"a"},{"name":"B","clip":"b"}],
       "transitions":[{"from":"A","to":"B","duration":0.5,"conditions":[{"parameter":"go","mode":"if"}]}]})");
  animator->SetTrigger("go");
  test.Advance(0.1);  // fires: the fade starts at weight 0
  EXPECT_TRUE(animator->inTransition());
  EXPECT_EQ(animator->currentStateName(), "B");
  EXPECT_NEAR(hips->localPosition.x, 0.0f, kEps);
  // Half of the 0.5 s fade: hips go halfway from 0 to 2, the rotation halfway to 90 degrees, and
  // the leg halfway from 10 to 0.
  test.Advance(0.25);
  EXPECT_NEAR(hips->localPosition.x, 1.0f, kEps);
  ExpectRotation(hips->localRotation, Quat::Euler(0, 45, 0));
  // Only B animates the leg: it blends from where it stood when the fade began.
  EXPECT_NEAR(leg->localPosition.x, 5.0f, kEps);
  // The fade has now run 0.25 + 0.3 = 0.55 s, past its 0.5 s, so only B's pose is left.
  test.Advance(0.3);
  EXPECT_FALSE(animator->inTransition());
  EXPECT_NEAR(hips->localPosition.x, 2.0f, kEps);
  EXPECT_NEAR(leg->localPosition.x, 0.0f, kEps);
}

// ---- Behaviours ----

TEST_F(AnimatorTest, OnStateExitOnceWhenLeavingAStateThatCarriesTheBehaviour) {
  Use("{" + kParameters + R"(,"states":[{"name":"A","behaviours":["Counting"]},{"name":"B"}],
       "transitions":[{"from":"A","to":"B","duration":0.3,"conditions":[{"parameter":"go","mode":"if"}]},
                      {"from":"B","to":"A","duration":0.3,"conditions":[{"parameter":"flag","mode":"if"}]}]})");
  // No frame has run yet: entering the default state is part of setting the controller.
  EXPECT_EQ(g_calls.enters, std::vector<int>{0});
  animator->SetTrigger("go");
  // 0.6 s against a fade of 0.3 s. The exit list must hold a single 0, so the callback is not
  // repeated while A fades out or when the fade ends.
  for (int i = 0; i < 6; ++i) test.Advance(0.1);  // through the whole fade and on
  EXPECT_EQ(g_calls.exits, std::vector<int>{0});
  // The fade to B is over by now, so this starts the way back from a settled state. The flag is up
  // for one frame, and the fade has to finish without it.
  animator->SetBool("flag", true);
  test.Advance(0.1);
  animator->SetBool("flag", false);
  for (int i = 0; i < 6; ++i) test.Advance(0.1);
  // Leaving B (no behaviour) calls nothing; A was entered again.
  EXPECT_EQ(g_calls.exits, std::vector<int>{0});
  EXPECT_EQ(g_calls.enters, (std::vector<int>{0, 0}));
}

TEST_F(AnimatorTest, UnknownBehaviourIsLoggedOnceAndSkipped) {
  // Must exist before Use, since the line is logged while the controller is being read or set.
  test::LogCapture log;
  Use("{" + kParameters + R"(,"states":[{"name":"A","behaviours":["Nobody","Counting"]},
       {"name":"B","behaviours":["Nobody"]}]})");
  // Both states name "Nobody", yet the line must come once. In A the unknown name stands before
  // "Counting", which must still be made and entered.
  EXPECT_EQ(log.Count("no state behaviour \"Nobody\" is registered"), 1u);
  EXPECT_EQ(g_calls.enters, std::vector<int>{0});
}

TEST_F(AnimatorTest, CopyHasTheSameControllerAndAFreshState) {
  Use("{" + kParameters + R"(,"states":[{"name":"A"},{"name":"B"}],
       "transitions":[{"from":"A","to":"B","duration":0,"conditions":[{"parameter":"flag","mode":"if"}]}]})");
  animator->SetBool("flag", true);
  test.Advance(0.1);
  ASSERT_EQ(animator->currentStateName(), "B");
  // Copies the node tree with its components while the original is in B with its flag set, so a
  // state carried over to the copy would show.
  Node* copy = test.engine().Instantiate(*root);
  auto* other = copy->GetComponent<Animator>();
  ASSERT_NE(other, nullptr);
  // Compares pointers: the copy shares the state machine and keeps only its parameters and current
  // state to itself.
  EXPECT_EQ(other->controller(), animator->controller());
  EXPECT_FALSE(other->GetBool("flag"));
  EXPECT_EQ(other->currentStateName(), "A");
  EXPECT_EQ(animator->currentStateName(), "B");
}

TEST_F(AnimatorTest, PrefabFieldNamesTheController) {
  const auto machine = Machine("{" + kParameters + R"(,"defaultState":"B","states":[{"name":"A"},{"name":"B"}]})");
  const auto prefab = engine::Prefab::Parse(
      R"({"name":"avatar","components":[{"type":"Animator","resources":{"controller":{"kind":"statemachine","name":"m"}}}]})",
      "avatar", [&](engine::AssetKind kind, std::string_view name) -> std::shared_ptr<const engine::Asset> {
        // Answers only for the right kind and name, so a prefab that asked for something else
        // would end up without the controller expected below.
        return kind == engine::AssetKind::StateMachine && name == "m" ? machine : nullptr;
      });
  ASSERT_TRUE(prefab);
  Node* made = prefab->Instantiate(test.engine());
  auto* other = made->GetComponent<Animator>();
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(other->controller(), machine);
  EXPECT_EQ(other->currentStateName(), "B");
}

TEST_F(AnimatorTest, NothingHappensWithoutAController) {
  // A frame without a state machine must run without harm. Afterwards -1 and an empty name stand
  // for "no state".
  test.Advance(0.1);
  EXPECT_EQ(animator->currentState(), -1);
  EXPECT_EQ(animator->currentStateName(), "");
  EXPECT_TRUE(animator->parameters().empty());
  EXPECT_FALSE(animator->inTransition());
}

}  // namespace
