#include "platform/audio/AudioSource.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "platform/Engine.h"
#include "platform/Node.h"
#include "support/LogCapture.h"
#include "support/RowName.h"
#include "support/TestEngine.h"

namespace {

using engine::AudioClip;
using engine::AudioOutput;
using engine::AudioSource;

// An output that records what the sources hand it.
class RecordingOutput : public AudioOutput {
 public:
  struct Voice {
    VoiceId id;
    std::shared_ptr<const AudioClip> clip;
    VoiceSettings settings;
    bool stopped = false;
    int stops = 0;
  };

  engine::AudioOutputKind kind() const override { return engine::AudioOutputKind::Silent; }
  VoiceId Start(std::shared_ptr<const AudioClip> clip, const VoiceSettings& settings) override {
    voices.push_back({voices.size() + 1, std::move(clip), settings});
    return voices.back().id;
  }
  void Change(VoiceId voice, const VoiceSettings& settings) override {
    if (auto* v = Find(voice)) v->settings = settings;
    ++changes;
  }
  void Stop(VoiceId voice) override {
    if (auto* v = Find(voice)) {
      v->stopped = true;
      ++v->stops;
    }
  }
  Voice* Find(VoiceId id) { return id >= 1 && id <= voices.size() ? &voices[id - 1] : nullptr; }
  size_t live() const {
    size_t n = 0;
    for (const auto& v : voices) n += v.stopped ? 0 : 1;
    return n;
  }

  std::vector<Voice> voices;
  int changes = 0;
};

std::shared_ptr<const AudioClip> Clip(double seconds, std::string name = "tts", int frequency = 16000) {
  const auto frames = static_cast<size_t>(std::llround(seconds * frequency));
  std::vector<float> samples(frames);
  for (size_t i = 0; i < frames; ++i) samples[i] = static_cast<float>(i) / static_cast<float>(frames);
  return AudioClip::Create(std::move(name), std::move(samples), 1, frequency);
}

class AudioSourceTest : public ::testing::Test {
 protected:
  AudioSourceTest() {
    AudioOutput::SetCurrent(output);
    node = test.engine().CreateNode("speaker");
    source = node->AddComponent<AudioSource>();
    test.Frame();
  }

  test::TestEngine test;
  std::shared_ptr<RecordingOutput> output = std::make_shared<RecordingOutput>();
  engine::Node* node;
  AudioSource* source;
};

// The playhead, frame by frame, under the settings that must not change when a clip ends.
struct Step {
  double advance;
  bool playing;
  double time;
};

struct Timeline {
  const char* name;
  double clipSeconds;
  bool mute;
  bool loop;
  double timeScale;
  std::vector<Step> steps;
};

void PrintTo(const Timeline& row, std::ostream* os) { *os << row.name; }

class AudioSourceTimeline : public AudioSourceTest, public ::testing::WithParamInterface<Timeline> {};

TEST_P(AudioSourceTimeline, PlayheadFollowsRealTime) {
  const auto& t = GetParam();
  test.engine().clock().SetTimeScale(t.timeScale);
  source->SetMute(t.mute);
  source->SetLoop(t.loop);
  source->SetClip(Clip(t.clipSeconds));
  source->Play();
  ASSERT_TRUE(source->isPlaying());
  EXPECT_EQ(source->time(), 0.0);
  double now = 0;
  for (const auto& step : t.steps) {
    test.Advance(step.advance);
    now += step.advance;
    EXPECT_EQ(source->isPlaying(), step.playing) << "at " << now << " s";
    EXPECT_NEAR(source->time(), step.time, 1e-9) << "at " << now << " s";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Timelines, AudioSourceTimeline,
    ::testing::Values(
        Timeline{"EndsInTheFirstFrameAtItsLength", 1.0, false, false, 1.0,
                 {{0.5, true, 0.5}, {0.4990234375, true, 0.9990234375}, {0.0009765625, false, 0}, {0.5, false, 0}}},
        Timeline{"EndsInTheFirstFrameAfterItsLength", 1.0, false, false, 1.0, {{0.75, true, 0.75}, {0.5, false, 0}}},
        Timeline{"MutedRunsAndEndsTheSame", 1.0, true, false, 1.0,
                 {{0.5, true, 0.5}, {0.4990234375, true, 0.9990234375}, {0.0009765625, false, 0}}},
        Timeline{"TimeScaleDoesNotSlowIt", 1.0, false, false, 0.25, {{0.75, true, 0.75}, {0.25, false, 0}}},
        Timeline{"FrozenGameTimeDoesNotStopIt", 1.0, false, false, 0.0, {{0.5, true, 0.5}, {0.5, false, 0}}},
        Timeline{"LoopWrapsTheTime", 1.0, false, true, 1.0,
                 {{0.75, true, 0.75}, {0.25, true, 0.0}, {1.5, true, 0.5}, {10.0, true, 0.5}}},
        Timeline{"OneLongFrameEndsIt", 2.0, false, false, 1.0, {{30.0, false, 0}}}),
    test::RowName());

TEST_F(AudioSourceTest, HandsThePlayedClipAndItsSettingsToTheOutput) {
  const auto clip = Clip(1.0);
  source->SetVolume(0.5f);
  source->SetMute(true);
  source->SetClip(clip);
  source->Play();
  ASSERT_EQ(output->voices.size(), 1u);
  EXPECT_EQ(output->voices[0].clip, clip);
  EXPECT_FLOAT_EQ(output->voices[0].settings.volume, 0.5f);
  EXPECT_TRUE(output->voices[0].settings.mute);

  source->SetMute(false);
  EXPECT_FALSE(output->voices[0].settings.mute);
  source->Pause();
  EXPECT_TRUE(output->voices[0].settings.paused);
  source->UnPause();
  EXPECT_FALSE(output->voices[0].settings.paused);
}

TEST_F(AudioSourceTest, EndsTheVoiceOnceWhenTheClipRunsOut) {
  source->SetClip(Clip(1.0));
  source->Play();
  test.Advance(0.5);
  EXPECT_EQ(output->live(), 1u);
  test.Advance(0.5);
  EXPECT_EQ(output->live(), 0u);
  test.Advance(0.5);
  source->Stop();
  EXPECT_EQ(output->voices[0].stops, 1);
}

TEST_F(AudioSourceTest, PlayAgainRestartsFromTheStartOnANewVoice) {
  source->SetClip(Clip(1.0));
  source->Play();
  test.Advance(0.75);
  source->Play();
  EXPECT_TRUE(source->isPlaying());
  EXPECT_EQ(source->time(), 0.0);
  ASSERT_EQ(output->voices.size(), 2u);
  EXPECT_TRUE(output->voices[0].stopped);
  EXPECT_FALSE(output->voices[1].stopped);
  test.Advance(0.75);
  EXPECT_TRUE(source->isPlaying());  // 1.5 s after the first Play, 0.75 s after the second
  test.Advance(0.25);
  EXPECT_FALSE(source->isPlaying());
}

TEST_F(AudioSourceTest, StopEndsPlaybackAndResetsTheTime) {
  source->SetClip(Clip(1.0));
  source->Play();
  test.Advance(0.5);
  source->Stop();
  EXPECT_FALSE(source->isPlaying());
  EXPECT_EQ(source->time(), 0.0);
  EXPECT_EQ(output->live(), 0u);
  EXPECT_NE(source->clip(), nullptr);  // the clip stays loaded
}

TEST_F(AudioSourceTest, PauseHoldsThePlayheadAndDelaysTheEnd) {
  source->SetClip(Clip(1.0));
  source->Play();
  test.Advance(0.25);
  source->Pause();
  EXPECT_FALSE(source->isPlaying());
  EXPECT_TRUE(source->isPaused());
  test.Advance(5.0);
  EXPECT_DOUBLE_EQ(source->time(), 0.25);
  EXPECT_EQ(output->live(), 1u);
  source->UnPause();
  EXPECT_TRUE(source->isPlaying());
  test.Advance(0.5);
  EXPECT_DOUBLE_EQ(source->time(), 0.75);
  test.Advance(0.25);
  EXPECT_FALSE(source->isPlaying());
}

TEST_F(AudioSourceTest, PauseAfterTheEndKeepsItStopped) {
  source->SetClip(Clip(1.0));
  source->Play();
  test.clock().Advance(1.5);  // no frame: the end is read from the clock alone
  source->Pause();
  source->UnPause();
  EXPECT_FALSE(source->isPlaying());
  EXPECT_FALSE(source->isPaused());
}

TEST_F(AudioSourceTest, ANewClipInTheSameFrameKeepsItPlaying) {
  const auto first = Clip(1.0, "first");
  const auto second = Clip(1.0, "second");
  source->SetClip(first);
  source->Play();
  test.Advance(0.5);
  source->SetClip(second);
  EXPECT_FALSE(source->isPlaying());  // a different clip stops the old one
  source->Play();
  EXPECT_TRUE(source->isPlaying());
  ASSERT_EQ(output->voices.size(), 2u);
  EXPECT_TRUE(output->voices[0].stopped);
  EXPECT_EQ(output->voices[1].clip, second);
}

TEST_F(AudioSourceTest, SettingTheSameClipAgainDoesNotStopIt) {
  const auto clip = Clip(1.0);
  source->SetClip(clip);
  source->Play();
  test.Advance(0.5);
  source->SetClip(clip);
  EXPECT_TRUE(source->isPlaying());
  EXPECT_DOUBLE_EQ(source->time(), 0.5);
}

TEST_F(AudioSourceTest, NoClipOrAnEmptyClipPlaysNothing) {
  source->Play();
  EXPECT_FALSE(source->isPlaying());
  source->SetClip(AudioClip::Create("empty", {}, 1, 16000));
  source->Play();
  EXPECT_FALSE(source->isPlaying());
  EXPECT_TRUE(output->voices.empty());
}

TEST_F(AudioSourceTest, TurningLoopOffLetsTheCurrentPassFinish) {
  source->SetLoop(true);
  source->SetClip(Clip(1.0));
  source->Play();
  test.Advance(2.25);
  source->SetLoop(false);
  EXPECT_DOUBLE_EQ(source->time(), 0.25);
  test.Advance(0.5);
  EXPECT_TRUE(source->isPlaying());
  EXPECT_DOUBLE_EQ(source->time(), 0.75);
  test.Advance(0.25);
  EXPECT_FALSE(source->isPlaying());
}

TEST_F(AudioSourceTest, TurningLoopOnAfterTheEndDoesNotRevive) {
  source->SetClip(Clip(1.0));
  source->Play();
  test.clock().Advance(1.0);  // ran out, no frame has settled it yet
  source->SetLoop(true);
  EXPECT_FALSE(source->isPlaying());
}

TEST_F(AudioSourceTest, VolumeIsClampedAndNaNIgnored) {
  source->SetClip(Clip(1.0));
  source->Play();
  struct Row {
    float set;
    float expect;
  };
  for (const Row row : {Row{0.25f, 0.25f}, Row{2.0f, 1.0f}, Row{-1.0f, 0.0f},
                        Row{std::numeric_limits<float>::quiet_NaN(), 0.0f}, Row{0.5f, 0.5f}}) {
    source->SetVolume(row.set);
    EXPECT_EQ(source->volume(), row.expect) << "set " << row.set;
    EXPECT_EQ(output->voices[0].settings.volume, row.expect) << "set " << row.set;
  }
}

TEST_F(AudioSourceTest, DeactivatingTheNodeStopsItAndAnInactiveSourceRefusesToPlay) {
  test::LogCapture log;
  source->SetClip(Clip(1.0));
  source->Play();
  node->SetActive(false);
  EXPECT_FALSE(source->isPlaying());
  EXPECT_EQ(output->live(), 0u);
  source->Play();
  EXPECT_FALSE(source->isPlaying());
  EXPECT_EQ(log.Count("AudioSource on \"speaker\" cannot play"), 1u);

  node->SetActive(true);
  source->enabled = false;
  source->Play();
  EXPECT_FALSE(source->isPlaying());
  EXPECT_EQ(log.Count("cannot play"), 2u);
  source->enabled = true;
  source->Play();
  EXPECT_TRUE(source->isPlaying());
}

TEST_F(AudioSourceTest, DestroyingTheNodeEndsItsVoice) {
  source->SetClip(Clip(1.0));
  source->Play();
  test.engine().Destroy(node);
  test.Advance(0.1);
  EXPECT_EQ(output->live(), 0u);
  EXPECT_EQ(output->voices[0].stops, 1);
}

TEST_F(AudioSourceTest, AVoiceEndsOnTheOutputItStartedOn) {
  source->SetClip(Clip(1.0));
  source->Play();
  auto later = std::make_shared<RecordingOutput>();
  AudioOutput::SetCurrent(later);
  source->Stop();
  EXPECT_TRUE(output->voices[0].stopped);
  source->Play();
  EXPECT_EQ(later->voices.size(), 1u);
}

TEST_F(AudioSourceTest, ACopyTakesClipAndSettingsButDoesNotPlay) {
  const auto clip = Clip(1.0);
  source->SetClip(clip);
  source->SetVolume(0.3f);
  source->SetMute(true);
  source->SetLoop(true);
  source->Play();
  engine::Node* copy = test.engine().Instantiate(*node);
  auto* other = copy->GetComponent<AudioSource>();
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(other->clip(), clip);
  EXPECT_FLOAT_EQ(other->volume(), 0.3f);
  EXPECT_TRUE(other->mute());
  EXPECT_TRUE(other->loop());
  EXPECT_FALSE(other->isPlaying());
  other->Play();
  EXPECT_EQ(output->live(), 2u);
}

TEST_F(AudioSourceTest, OutputDataIsTheSoundJustBeforeThePlayhead) {
  // Stereo ramp: left frame i = i / 1000, right = -left.
  std::vector<float> samples;
  for (int i = 0; i < 1000; ++i) {
    samples.push_back(static_cast<float>(i) / 1000);
    samples.push_back(-static_cast<float>(i) / 1000);
  }
  source->SetClip(AudioClip::Create("ramp", samples, 2, 1000));
  source->SetVolume(0.5f);
  std::vector<float> out(4, 9.0f);

  source->GetOutputData(out, 0);
  EXPECT_EQ(out, std::vector<float>(4, 0.0f)) << "stopped";

  source->Play();
  test.Advance(0.5);  // playhead at frame 500
  source->GetOutputData(out, 1);
  EXPECT_EQ(out, (std::vector<float>{-0.248f, -0.2485f, -0.249f, -0.2495f}));

  source->SetMute(true);
  source->GetOutputData(out, 1);
  EXPECT_EQ(out, std::vector<float>(4, 0.0f)) << "muted";
  source->SetMute(false);

  source->Stop();
  source->Play();
  test.Advance(0.0025);  // playhead at frame 2.5: the window starts before the clip
  source->GetOutputData(out, 0);
  EXPECT_EQ(out[0], 0.0f);
  EXPECT_EQ(out[1], 0.0f);
  EXPECT_FLOAT_EQ(out[2], 0.0f);
  EXPECT_FLOAT_EQ(out[3], 0.0005f);
}

TEST_F(AudioSourceTest, OutputDataOfAWrappedLoopReachesIntoThePreviousPass) {
  source->SetClip(AudioClip::Create("four", {1, 2, 3, 4}, 1, 4));
  source->SetLoop(true);
  source->Play();
  test.Advance(1.25);  // second pass, playhead at frame 1
  std::vector<float> out(3);
  source->GetOutputData(out);
  EXPECT_EQ(out, (std::vector<float>{3, 4, 1}));
}

}  // namespace
