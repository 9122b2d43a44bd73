// The scene's state machine: read from the "vessascene" bundle of the streaming folder when the
// scene is built, given to the body's animator before the animation controller reads its
// parameters; without it (no bundle, a damaged one, no machine in it, no animator on the body)
// the avatar stands still with a log line and everything else goes on.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <ostream>
#include <string>

#include "AvatarScene.h"
#include "avatar/VessaAnimatorController.h"
#include "platform/anim/Animator.h"
#include "support/RowName.h"

namespace {

using namespace avatar_test;

constexpr const char* kMachine =
    R"({"parameters":[{"name":"idle","kind":"bool"},{"name":"speak","kind":"int"}],)"
    R"("states":[{"name":"Idle"},{"name":"Speak","behaviours":["HelloBehaviour"]}],)"
    R"("transitions":[{"from":"Idle","to":"Speak","conditions":[{"parameter":"speak","mode":"greater","value":0}]}]})";

struct SceneRow {
  const char* name;
  std::function<void(const BundleFolder&)> bundles;
  bool animatorOnBody;
  size_t parameters;  // what the controller read
  const char* logLine;  // nullptr: none expected
};
void PrintTo(const SceneRow& row, std::ostream* os) { *os << row.name; }

class SceneAnimation : public AvatarScene, public ::testing::WithParamInterface<SceneRow> {};

TEST_P(SceneAnimation, TheBodysAnimatorGetsTheScenesMachine) {
  const auto& row = GetParam();
  if (row.bundles) row.bundles(*bundles);
  if (!row.animatorOnBody) {
    BodyOptions options;
    options.animator = false;
    bundles->WritePrefabs("vessa_body.prefab", {{"vessa_body", Body(options)}});
  }
  StartWithBody();
  auto* controller = VessaAnimatorController::Instance();
  ASSERT_TRUE(controller) << "the controller stands on the body in every case";
  EXPECT_EQ(controller->node(), human().m_vessabody.get());
  EXPECT_EQ(controller->parameters.size(), row.parameters);
  EXPECT_EQ(static_cast<bool>(controller->m_VessaAnimator), row.animatorOnBody);
  if (row.logLine) {
    EXPECT_TRUE(log.Contains(row.logLine)) << row.logLine;
  } else {
    EXPECT_FALSE(log.Contains("stays still"));
  }
  // The avatar moves only with a machine; the calls are safe either way.
  controller->SetIdle();
  controller->PlayAni(AnimationState::speak, 3);
  if (row.parameters > 0) {
    EXPECT_EQ(controller->m_VessaAnimator->GetInteger("speak"), 3);
    Frames(2);
    EXPECT_EQ(controller->m_VessaAnimator->currentStateName(), "Speak");
  }
  EXPECT_EQ(controller->CurrentState(), row.animatorOnBody ? AnimationState::speak : AnimationState::None);
}

void WriteScene(const BundleFolder& b, const std::string& resource, const std::string& text) {
  engine::BundleWriter w;
  w.AddText(resource, engine::AssetKind::StateMachine, text);
  b.Write("vessascene", w);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SceneAnimation,
    ::testing::Values(
        SceneRow{"WithItsMachine", [](const BundleFolder& b) { WriteScene(b, "vessa_ani", kMachine); }, true, 2,
                 nullptr},
        SceneRow{"NoSceneBundle", nullptr, true, 0, "vessascene: no vessa_ani, the avatar stays still"},
        SceneRow{"AnotherMachineName", [](const BundleFolder& b) { WriteScene(b, "other_ani", kMachine); }, true, 0,
                 "vessascene holds no state machine vessa_ani: the avatar stays still"},
        SceneRow{"NotAMachine", [](const BundleFolder& b) { WriteScene(b, "vessa_ani", R"({"states":[]})"); }, true,
                 0, "vessascene holds no state machine vessa_ani: the avatar stays still"},
        SceneRow{"DamagedBundle",
                 [](const BundleFolder& b) { std::ofstream(b.path() / "vessascene") << "not a bundle"; }, true, 0,
                 "vessascene"},
        SceneRow{"BodyWithoutAnimator", [](const BundleFolder& b) { WriteScene(b, "vessa_ani", kMachine); }, false, 0,
                 "the avatar body has no animator: the avatar stays still"}),
    test::RowName());

}  // namespace
