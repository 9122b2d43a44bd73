// The eye controller's blinking (timing on the scaled clock, the switch and its count) and the
// lip-sync's references (Instantiate, prefab fields).
#include "platform/mesh/LipSync.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/Engine.h"
#include "platform/Node.h"
#include "platform/assets/Prefab.h"
#include "platform/mesh/EyeController.h"
#include "platform/mesh/SkinnedMesh.h"
#include "support/LogCapture.h"
#include "support/RowName.h"
#include "support/TestEngine.h"

namespace {

using engine::AudioSource;
using engine::EyeController;
using engine::LipSync;
using engine::Mesh;
using engine::Node;
using engine::SkinnedMesh;

constexpr double kFrame = 1.0 / 120.0;

std::shared_ptr<Mesh> Face() {
  auto mesh = std::make_shared<Mesh>("face");
  mesh->positions = {{0, 0, 0}};
  mesh->blendShapes = {{"mouth", {{0, 1, 0}}}, {"blink", {{0, -1, 0}}}};
  return mesh;
}

class EyesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    face = te.engine().CreateNode("Face");
    skin = face->AddComponent<SkinnedMesh>();
    skin->mesh = Face();
    skin->blendShapeWeights = {0.25f};
    eyes = face->AddComponent<EyeController>();
  }
  float blink() const { return skin->blendShapeWeights.size() > 1 ? skin->blendShapeWeights[1] : 0.0f; }

  struct Blink {
    double start;  // the first frame with the eyes closing
    double end;    // the first frame with them open again
    float peak;
  };
  // Runs `seconds` in frames of kFrame and notes every blink.
  std::vector<Blink> Watch(double seconds) {
    std::vector<Blink> blinks;
    bool closed = false;
    const double end = te.now() + seconds;
    while (te.now() + 1e-9 < end) {
      te.Advance(kFrame);
      const float w = blink();
      EXPECT_GE(w, 0.0f);
      EXPECT_LE(w, 1.0f);
      if (w > 0 && !closed) blinks.push_back({te.now(), 0, 0});
      if (w > 0) blinks.back().peak = std::max(blinks.back().peak, w);
      if (w == 0 && closed) blinks.back().end = te.now();
      closed = w > 0;
    }
    return blinks;
  }

  test::TestEngine te;
  Node* face;
  SkinnedMesh* skin;
  EyeController* eyes;
};

TEST_F(EyesTest, BlinksInAFifteenthOfASecondEveryTwoToSixSeconds) {
  const std::vector<Blink> blinks = Watch(120);
  ASSERT_GE(blinks.size(), 120 / 6.15 - 1);
  ASSERT_LE(blinks.size(), 120 / 2.15 + 1);
  EXPECT_GE(blinks[0].start, EyeController::kMinInterval);
  EXPECT_LE(blinks[0].start, EyeController::kMaxInterval + kFrame);
  double shortest = 1e9, longest = 0;
  for (size_t i = 0; i < blinks.size(); ++i) {
    SCOPED_TRACE("blink " + std::to_string(i));
    if (blinks[i].end == 0) continue;  // still closing at the end of the watch
    EXPECT_NEAR(blinks[i].end - blinks[i].start, EyeController::kBlinkSeconds, 2 * kFrame);
    EXPECT_GT(blinks[i].peak, 0.9f);
    if (i + 1 < blinks.size()) {
      const double pause = blinks[i + 1].start - blinks[i].end;
      EXPECT_GE(pause, EyeController::kMinInterval - kFrame);
      EXPECT_LE(pause, EyeController::kMaxInterval + kFrame);
      shortest = std::min(shortest, pause);
      longest = std::max(longest, pause);
    }
  }
  // Random pauses, not one fixed interval.
  EXPECT_GT(longest - shortest, 1.0);
  // The other shapes are left alone.
  EXPECT_EQ(skin->blendShapeWeights[0], 0.25f);
}

TEST_F(EyesTest, SameSequenceOnEveryRun) {
  const std::vector<Blink> first = Watch(30);
  std::vector<double> starts;
  for (const Blink& b : first) starts.push_back(b.start);
  te.engine().DestroyImmediate(face);
  SetUp();
  const double offset = te.now();
  std::vector<double> again;
  for (const Blink& b : Watch(30)) again.push_back(b.start - offset);
  ASSERT_EQ(again.size(), starts.size());
  for (size_t i = 0; i < starts.size(); ++i) EXPECT_NEAR(again[i], starts[i], 1e-6) << i;
}

TEST_F(EyesTest, RunsOnTheScaledClock) {
  te.engine().clock().SetTimeScale(0);
  EXPECT_TRUE(Watch(20).empty());
  te.engine().clock().SetTimeScale(1);
  const double at = te.now();
  const std::vector<Blink> normal = Watch(8);
  ASSERT_FALSE(normal.empty());
  const double firstAtNormal = normal[0].start - at;

  te.engine().DestroyImmediate(face);
  SetUp();
  te.engine().clock().SetTimeScale(2);
  const double at2 = te.now();
  const std::vector<Blink> fast = Watch(8);
  ASSERT_FALSE(fast.empty());
  EXPECT_NEAR(fast[0].start - at2, firstAtNormal / 2, 2 * kFrame);
}

TEST_F(EyesTest, SwitchingOffOpensTheEyesAtOnceAndKeepsThemOpen) {
  // Into the first blink, eyes half closed or more.
  while (blink() < 0.5f) te.Advance(kFrame);
  eyes->SetBlinking(false);
  EXPECT_EQ(blink(), 0.0f);
  EXPECT_TRUE(Watch(20).empty());
  eyes->SetBlinking(true);
  const std::vector<Blink> again = Watch(7);
  EXPECT_FALSE(again.empty());
}

TEST_F(EyesTest, DisablingTheNodeOpensTheEyes) {
  while (blink() < 0.5f) te.Advance(kFrame);
  face->SetActive(false);
  EXPECT_EQ(blink(), 0.0f);
}

TEST_F(EyesTest, WithoutABlinkShapeNothingMoves) {
  auto mesh = std::make_shared<Mesh>("face");
  mesh->positions = {{0, 0, 0}};
  mesh->blendShapes = {{"mouth", {{0, 1, 0}}}};
  skin->mesh = mesh;
  Watch(20);
  EXPECT_EQ(skin->blendShapeWeights, std::vector<float>{0.25f});
}

struct SwitchRow {
  std::string name;
  std::vector<bool> calls;
  uint64_t count;
  bool blinking;
};
void PrintTo(const SwitchRow& row, std::ostream* os) { *os << row.name; }

const SwitchRow kSwitchRows[] = {
    {"on while on is no change", {true}, 0, true},
    {"off", {false}, 1, false},
    {"off twice counts once", {false, false}, 1, false},
    {"off then on", {false, true}, 2, true},
    {"on, off, on, on", {true, false, true, true}, 2, true},
};

class EyesSwitchTable : public ::testing::TestWithParam<SwitchRow> {};

TEST_P(EyesSwitchTable, CountsRealChangesOnly) {
  test::TestEngine te;
  auto* eyes = te.engine().CreateNode("Face")->AddComponent<EyeController>();
  for (bool on : GetParam().calls) eyes->SetBlinking(on);
  EXPECT_EQ(eyes->switchCount(), GetParam().count);
  EXPECT_EQ(eyes->blinking(), GetParam().blinking);
}

INSTANTIATE_TEST_SUITE_P(Calls, EyesSwitchTable, ::testing::ValuesIn(kSwitchRows), test::RowName());

TEST(LipSyncTest, InstantiateKeepsTheAudioSourceAndEyesInsideTheCopy) {
  test::TestEngine te;
  Node* body = te.engine().CreateNode("Body");
  Node* head = te.engine().CreateNode("Head", body);
  auto* eyes = te.engine().CreateNode("Eyes", head)->AddComponent<EyeController>();
  auto* voice = te.engine().CreateNode("Voice", body)->AddComponent<AudioSource>();
  auto* lipSync = head->AddComponent<LipSync>();
  lipSync->audioSource = voice;
  lipSync->eyes = eyes;
  Node* speaker = te.engine().CreateNode("Speaker");
  auto* outsideVoice = speaker->AddComponent<AudioSource>();

  Node* copy = te.engine().Instantiate(*body);
  auto* copied = copy->Find("Head")->GetComponent<LipSync>();
  ASSERT_NE(copied, nullptr);
  EXPECT_EQ(copied->audioSource.get(), copy->Find("Voice")->GetComponent<AudioSource>());
  EXPECT_EQ(copied->eyes.get(), copy->Find("Head/Eyes")->GetComponent<EyeController>());
  EXPECT_NE(copied->eyes.get(), eyes);

  // A source outside the tree (the speech player's, say) stays that source in the copy.
  lipSync->audioSource = outsideVoice;
  Node* second = te.engine().Instantiate(*body);
  EXPECT_EQ(second->Find("Head")->GetComponent<LipSync>()->audioSource.get(), outsideVoice);
  EXPECT_EQ(lipSync->eyes.get(), eyes);
}

class FacePrefabTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EyeController::RegisterType();
    LipSync::RegisterType();
  }
  Node* Build(const std::string& json) {
    auto prefab = engine::Prefab::Parse(json, "face", [](engine::AssetKind, std::string_view) { return nullptr; });
    EXPECT_NE(prefab, nullptr);
    return prefab ? prefab->Instantiate(te.engine()) : nullptr;
  }
  test::TestEngine te;
};

TEST_F(FacePrefabTest, ReadsTheEyesOnThisNodeOrOnANodeBuiltLater) {
  Node* root = Build(R"({"name":"Body","children":[
      {"name":"Head","components":[{"type":"LipSync","fields":{"eyes":"Head/Eyes"}}],
       "children":[{"name":"Eyes","components":[{"type":"EyeController","fields":{"blinking":false}}]}]},
      {"name":"Mouth","components":[{"type":"EyeController"},{"type":"LipSync","fields":{"eyes":""}}]}]})");
  ASSERT_NE(root, nullptr);
  auto* eyes = root->Find("Head/Eyes")->GetComponent<EyeController>();
  ASSERT_NE(eyes, nullptr);
  EXPECT_FALSE(eyes->blinking());
  EXPECT_EQ(eyes->switchCount(), 0u);
  EXPECT_EQ(root->Find("Head")->GetComponent<LipSync>()->eyes.get(), eyes);
  Node* mouth = root->Find("Mouth");
  EXPECT_EQ(mouth->GetComponent<LipSync>()->eyes.get(), mouth->GetComponent<EyeController>());
}

struct BadFaceRow {
  std::string name;
  std::string fields;
  std::string log;
};
void PrintTo(const BadFaceRow& row, std::ostream* os) { *os << row.name; }

const BadFaceRow kBadFaceRows[] = {
    {"path to no node", R"({"eyes":"Nose"})", "Prefab field \"eyes\" on \"Head\": no node at \"Nose\""},
    {"node without eyes", R"({"eyes":"Ears"})", "LipSync on \"Head\": no EyeController on \"Ears\""},
    {"eyes not a text", R"({"eyes":3})", "Prefab field \"eyes\" on \"Head\" is not a text"},
};

class FacePrefabFaultTable : public FacePrefabTest, public ::testing::WithParamInterface<BadFaceRow> {};

TEST_P(FacePrefabFaultTable, LogsAndLeavesTheEyesEmpty) {
  test::LogCapture log;
  Node* root = Build(R"({"name":"Body","children":[{"name":"Head","components":[{"type":"LipSync","fields":)" +
                     GetParam().fields + R"(}]},{"name":"Ears"}]})");
  ASSERT_NE(root, nullptr);
  EXPECT_FALSE(root->Find("Head")->GetComponent<LipSync>()->eyes);
  EXPECT_EQ(log.Count(GetParam().log), 1u);
}

INSTANTIATE_TEST_SUITE_P(Fields, FacePrefabFaultTable, ::testing::ValuesIn(kBadFaceRows), test::RowName());

}  // namespace
