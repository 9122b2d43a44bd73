// The built machine "vessa_ani" and its clips, decoded by the bundle loader and run by the animator
// on the body: the product's parameter writes (release the old state, enter the new one) bring it
// into the state asked for, one-shot states play once and end their action, and the clips move
// the body's bones.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/Node.h"
#include "platform/anim/Animator.h"
#include "platform/anim/StateBehaviour.h"
#include "platform/anim/StateMachine.h"
#include "platform/assets/AssetBundle.h"
#include "platform/assets/Prefab.h"
#include "support/RowName.h"
#include "support/TestEngine.h"

namespace {

using engine::Animator;
using engine::AssetKind;
using engine::Node;
using engine::ParameterKind;

const std::string kFolder = std::string(VESSA_BINARY_DIR) + "/streaming-assets";
constexpr double kFrame = 1.0 / 30.0;

int g_actionEnds = 0;

// Stands in for the product's end-of-action behaviour: counts the exits of the states naming it.
class CountingHello : public engine::StateBehaviour {
 public:
  void OnStateExit(Animator&, int) override { ++g_actionEnds; }
};

std::shared_ptr<const engine::StateMachine> LoadMachine() {
  const auto bundle = engine::AssetBundle::Open(kFolder + "/vessascene");
  if (!bundle) return nullptr;
  return std::dynamic_pointer_cast<const engine::StateMachine>(bundle->LoadNow("vessa_ani", AssetKind::StateMachine));
}

class Body {
 public:
  Body() {
    engine::StateBehaviour::Register("HelloBehaviour", [] { return std::make_unique<CountingHello>(); });
    g_actionEnds = 0;
    const auto bundle = engine::AssetBundle::Open(kFolder + "/vessa_body.prefab");
    const auto prefab = bundle ? std::dynamic_pointer_cast<const engine::Prefab>(bundle->LoadNow("vessa_body", AssetKind::Prefab))
                               : nullptr;
    if (!prefab) return;
    root = prefab->Instantiate(te.engine());
    animator = root->AddComponent<Animator>();
    animator->SetController(LoadMachine());
  }

  // The writes of one state change, as the product makes them.
  void Play(const std::string& state, int num) {
    if (!current.empty()) Write(current, false, 0);
    Write(state, true, num);
    current = state;
  }

  // Runs `seconds` of frames; counts the entries into `watched`.
  int Run(double seconds, const std::string& watched = "") {
    int entries = 0;
    std::string last = animator->currentStateName();
    for (double t = 0; t < seconds; t += kFrame) {
      te.Advance(kFrame);
      const std::string& now = animator->currentStateName();
      if (now != last && now == watched) ++entries;
      last = now;
    }
    return entries;
  }

  test::TestEngine te;
  Node* root = nullptr;
  Animator* animator = nullptr;
  std::string current;

 private:
  void Write(const std::string& name, bool enter, int num) {
    for (const auto& p : animator->parameters()) {
      if (p.name != name) continue;
      if (p.kind == ParameterKind::Bool) animator->SetBool(name, enter);
      if (p.kind == ParameterKind::Int) animator->SetInteger(name, enter ? num : 0);
      if (p.kind == ParameterKind::Trigger && enter) animator->SetTrigger(name);
      return;
    }
  }
};

TEST(AvatarAnimator, TheMachineDecodesWithAClipForEveryState) {
  const auto machine = LoadMachine();
  ASSERT_NE(machine, nullptr);
  EXPECT_EQ(machine->states[static_cast<size_t>(machine->defaultState)].name, "Idle");
  for (const auto& state : machine->states) {
    ASSERT_NE(state.clip, nullptr) << state.name;
    EXPECT_GT(state.clip->length, 0.0f) << state.name;
  }
  EXPECT_EQ(machine->parameters.size(), 27u + 4u);  // the avatar states but None, and the emotions
}

struct Scenario {
  const char* name;
  std::vector<std::pair<std::string, int>> before;  // changes played and settled first
  std::string state;
  int num;
  std::string settles;
  std::string oneShot;  // a state passed exactly once on the way, if any
  int actionEnds;       // exits of states carrying the end-of-action behaviour
};

void PrintTo(const Scenario& row, std::ostream* os) { *os << row.name; }

class AvatarAnimatorScenarios : public ::testing::TestWithParam<Scenario> {};

TEST_P(AvatarAnimatorScenarios, SettleWhereTheProductAsked) {
  const Scenario& row = GetParam();
  Body body;
  ASSERT_NE(body.animator, nullptr);
  ASSERT_NE(body.animator->controller(), nullptr);
  for (const auto& [state, num] : row.before) {
    body.Play(state, num);
    body.Run(6.0);
  }
  g_actionEnds = 0;
  body.Play(row.state, row.num);
  const int passes = body.Run(12.0, row.oneShot);
  EXPECT_EQ(body.animator->currentStateName(), row.settles);
  if (!row.oneShot.empty()) {
    EXPECT_EQ(passes, 1) << row.oneShot;
  }
  EXPECT_EQ(g_actionEnds, row.actionEnds);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, AvatarAnimatorScenarios,
    ::testing::Values(
        Scenario{"SpeakFromRest", {{"idle", 0}}, "speak", 3, "Speak3", "", 0},
        Scenario{"LongTextSpeakFromSpeak", {{"idle", 0}, {"speak", 2}}, "speak", 6, "Speak6", "", 0},
        Scenario{"RestAfterSpeaking", {{"speak", 4}}, "idle", 0, "Idle", "", 0},
        Scenario{"IdleVariantPlaysOnceWhileItsNumberStaysSet", {{"idle", 0}}, "idleAction", 2, "IdleAfterAction2", "IdleAction2", 0},
        Scenario{"AnotherIdleVariantAfterOne", {{"idleAction", 1}}, "idleAction", 3, "IdleAfterAction3", "IdleAction3", 0},
        Scenario{"SpeakAfterAnIdleVariant", {{"idleAction", 4}}, "speak", 1, "Speak1", "", 0},
        Scenario{"GreetingEndsItsAction", {{"idle", 0}}, "hello", 0, "Idle", "Hello", 1},
        Scenario{"ActionWhileSpeaking", {{"speak", 5}}, "guzhang", 0, "Idle", "Guzhang", 1},
        Scenario{"ListenFromReadyListen", {{"readylisten", 0}}, "listen", 0, "Listen", "", 0},
        Scenario{"ThinkAfterListening", {{"listen", 0}}, "think", 0, "Think", "", 0},
        Scenario{"RestAfterThinking", {{"listen", 0}, {"think", 0}}, "idle", 0, "Idle", "", 0}),
    test::RowName());

// While an action plays, its clip turns the bones it names; back at rest they return near the
// rest pose (rest breathes a little).
TEST(AvatarAnimator, TheGreetingRaisesTheRightArmAndRestLowersIt) {
  Body body;
  ASSERT_NE(body.animator, nullptr);
  Node* shoulder = body.root->Find("Virtal_hunman/DeformationSystem/Root_M/Spine_M/Chest_M/Scapula_R/Shoulder_R");
  ASSERT_NE(shoulder, nullptr);
  body.Play("hello", 0);
  body.Run(1.2);
  ASSERT_EQ(body.animator->currentStateName(), "Hello");
  // Far from rest: a turn of well over 90 degrees.
  EXPECT_LT(std::fabs(shoulder->localRotation.w), std::cos(45.0 * 3.14159265 / 180.0));
  body.Run(5.0);
  ASSERT_EQ(body.animator->currentStateName(), "Idle");
  EXPECT_GT(std::fabs(shoulder->localRotation.w), std::cos(1.5 * 3.14159265 / 180.0));
}

}  // namespace
