// The lip-sync's mouth: the "mouth_open" weight follows the level of what the audio source plays,
// opening fast and closing slower, alike at any frame rate, and shut without sound.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/Engine.h"
#include "platform/Node.h"
#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioOutput.h"
#include "platform/audio/AudioSource.h"
#include "platform/audio/SilentAudioOutput.h"
#include "platform/mesh/LipSync.h"
#include "platform/mesh/Mesh.h"
#include "platform/mesh/SkinnedMesh.h"
#include "support/RowName.h"
#include "support/TestEngine.h"

namespace {

using engine::AudioClip;
using engine::AudioSource;
using engine::LipSync;
using engine::SkinnedMesh;

constexpr int kRate = 16000;

// A sine of the given amplitude (its RMS is amplitude / sqrt 2).
std::shared_ptr<const AudioClip> Tone(double seconds, float amplitude) {
  std::vector<float> samples(static_cast<size_t>(seconds * kRate));
  for (size_t i = 0; i < samples.size(); ++i) {
    samples[i] = amplitude * static_cast<float>(std::sin(2 * 3.14159265358979 * 220.0 * static_cast<double>(i) / kRate));
  }
  return AudioClip::Create("tone", std::move(samples), 1, kRate);
}

class LipSyncMouthTest : public ::testing::Test {
 protected:
  LipSyncMouthTest() {
    engine::AudioOutput::SetCurrent(std::make_shared<engine::SilentAudioOutput>());
    head = test.engine().CreateNode("head");
    skin = head->AddComponent<SkinnedMesh>();
    auto mesh = std::make_shared<engine::Mesh>("face");
    mesh->positions = {{0, 0, 0}};
    mesh->blendShapes = {{"blink", {{0, 1, 0}}}, {"mouth_open", {{0, -1, 0}}}};
    skin->mesh = mesh;
    source = head->AddComponent<AudioSource>();
    lipSync = head->AddComponent<LipSync>();
    lipSync->audioSource = source;
    test.Frame();
  }

  float Mouth() const {
    return skin->blendShapeWeights.size() > 1 ? skin->blendShapeWeights[1] : 0.0f;
  }

  test::TestEngine test;
  engine::Node* head;
  SkinnedMesh* skin;
  AudioSource* source;
  LipSync* lipSync;
};

TEST_F(LipSyncMouthTest, OpensWhileALoudClipPlaysAndClosesAfterItStops) {
  source->SetClip(Tone(1.0, 0.8f));
  source->Play();
  float last = 0;
  for (int i = 0; i < 12; ++i) {  // 0.2 s
    test.Advance(1.0 / 60);
    EXPECT_GE(Mouth(), last) << "frame " << i;
    last = Mouth();
  }
  EXPECT_GT(Mouth(), 0.9f);
  EXPECT_FLOAT_EQ(Mouth(), lipSync->mouthOpen());
  EXPECT_EQ(skin->blendShapeWeights[0], 0.0f);  // the eyes' shape is left alone
  test.Run(2.0, 1.0 / 60);  // the clip ended 0.8 s into this
  EXPECT_FALSE(source->isPlaying());
  EXPECT_EQ(Mouth(), 0.0f);
}

TEST_F(LipSyncMouthTest, ClosingIsSlowerThanOpening) {
  source->SetClip(Tone(2.0, 0.8f));
  source->Play();
  test.Run(0.05, 1.0 / 60);
  const float opened = Mouth();
  test.Run(0.5, 1.0 / 60);
  source->Stop();
  test.Run(0.05, 1.0 / 60);
  const float closedBy = 1.0f - Mouth();
  EXPECT_GT(opened, closedBy);
  EXPECT_GT(Mouth(), 0.0f);
}

struct QuietRow {
  std::string name;
  float amplitude;
  bool mute;
  bool withSource;
};

void PrintTo(const QuietRow& row, std::ostream* os) { *os << row.name; }

class LipSyncQuietTest : public LipSyncMouthTest, public ::testing::WithParamInterface<QuietRow> {};

TEST_P(LipSyncQuietTest, MouthStaysShut) {
  const QuietRow& row = GetParam();
  source->SetClip(Tone(1.0, row.amplitude));
  source->SetMute(row.mute);
  if (!row.withSource) lipSync->audioSource = nullptr;
  source->Play();
  test.Run(0.3, 1.0 / 60);
  EXPECT_TRUE(source->isPlaying());
  EXPECT_EQ(Mouth(), 0.0f);
}

INSTANTIATE_TEST_SUITE_P(Table, LipSyncQuietTest,
                         ::testing::Values(QuietRow{"BelowTheNoiseFloor", 0.02f, false, true},
                                           QuietRow{"Muted", 0.8f, true, true},
                                           QuietRow{"NoSource", 0.8f, false, false}),
                         test::RowName());

struct RateRow {
  std::string name;
  double frame;
};

void PrintTo(const RateRow& row, std::ostream* os) { *os << row.name; }

class LipSyncRateTest : public LipSyncMouthTest, public ::testing::WithParamInterface<RateRow> {};

TEST_P(LipSyncRateTest, SameWeightAtAnyFrameRate) {
  // A steady tone asks for one weight all along, so the smoothing alone shapes the curve:
  // target * (1 - exp(-t / attack)) whatever the frame length.
  // The lip-sync starts once the sample window is full of tone.
  source->SetClip(Tone(1.0, 0.1f));
  source->Play();
  lipSync->enabled = false;
  test.Run(0.1, 0.01);
  ASSERT_EQ(Mouth(), 0.0f);
  lipSync->enabled = true;
  test.Run(0.04, GetParam().frame);
  const double target = lipSync->TargetWeight();
  ASSERT_GT(target, 0.1);
  ASSERT_LT(target, 0.9);
  EXPECT_NEAR(Mouth(), target * (1 - std::exp(-0.04 / LipSync::kAttackSeconds)), 1e-3);
}

INSTANTIATE_TEST_SUITE_P(Table, LipSyncRateTest,
                         ::testing::Values(RateRow{"At25Hz", 0.04}, RateRow{"At100Hz", 0.01}, RateRow{"At200Hz", 0.005}),
                         test::RowName());

TEST_F(LipSyncMouthTest, DeactivatingShutsTheMouthAtOnce) {
  source->SetClip(Tone(1.0, 0.8f));
  source->Play();
  test.Run(0.2, 1.0 / 60);
  ASSERT_GT(Mouth(), 0.5f);
  head->SetActive(false);
  EXPECT_EQ(Mouth(), 0.0f);
  EXPECT_EQ(lipSync->mouthOpen(), 0.0f);
}

}  // namespace
