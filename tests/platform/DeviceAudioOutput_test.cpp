#include "platform/audio/DeviceAudioOutput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "support/LogCapture.h"

namespace {

using engine::AudioClip;
using engine::AudioOutput;
using engine::AudioOutputKind;
using engine::DeviceAudioOutput;

constexpr size_t kBuffer = DeviceAudioOutput::kBufferFrames;
constexpr size_t kChannels = DeviceAudioOutput::kChannels;
constexpr float kSilence = 1e-4f;

std::shared_ptr<const AudioClip> Sine(double seconds, bool stereo = false) {
  constexpr int rate = 16000;
  const auto frames = static_cast<size_t>(seconds * rate);
  const int channels = stereo ? 2 : 1;
  std::vector<float> samples;
  for (size_t i = 0; i < frames; ++i) {
    const float s = 0.5f * static_cast<float>(std::sin(2 * M_PI * 440.0 * static_cast<double>(i) / rate));
    for (int c = 0; c < channels; ++c) samples.push_back(s);
  }
  return AudioClip::Create("sine", std::move(samples), channels, rate);
}

// The device runs on SDL's thread at its own pace; these waits follow it, bounded so a stuck
// device fails the test instead of hanging it.
bool WaitFor(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

bool WaitForFrames(const DeviceAudioOutput& output, uint64_t frames) {
  return WaitFor([&] { return output.framesMixed() >= frames; });
}

// SDL's "disk" driver writes what the callback mixed to a file, a buffer every millisecond.
class DeviceAudioOutputOnDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    file_ = std::filesystem::temp_directory_path() /
            ("vessa-device-audio-" + std::to_string(::getpid()) + ".raw");
    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    ::setenv("SDL_DISKAUDIOFILE", file_.c_str(), 1);
    ::setenv("SDL_DISKAUDIODELAY", "1", 1);
    std::string reason;
    output_ = DeviceAudioOutput::Open(&reason);
    ASSERT_NE(output_, nullptr) << reason;
  }

  void TearDown() override {
    output_.reset();
    ::unsetenv("SDL_AUDIODRIVER");
    ::unsetenv("SDL_DISKAUDIOFILE");
    ::unsetenv("SDL_DISKAUDIODELAY");
    std::filesystem::remove(file_);
  }

  // Closes the device and reads back every sample it was given.
  std::vector<float> Written() {
    output_.reset();
    std::ifstream in(file_, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    std::vector<float> samples(bytes.size() / sizeof(float));
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    return samples;
  }

  struct Sound {
    size_t first = 0;  // frames
    size_t last = 0;
    float peak = 0;
    bool any = false;
  };
  static Sound Measure(const std::vector<float>& samples) {
    Sound sound;
    for (size_t i = 0; i < samples.size(); ++i) {
      const float level = std::fabs(samples[i]);
      if (level <= kSilence) continue;
      if (!sound.any) sound.first = i / kChannels;
      sound.last = i / kChannels;
      sound.peak = std::max(sound.peak, level);
      sound.any = true;
    }
    return sound;
  }

  std::filesystem::path file_;
  std::shared_ptr<DeviceAudioOutput> output_;
};

TEST_F(DeviceAudioOutputOnDisk, PlaysAClipOnceAtTheDeviceRateWithItsVolume) {
  const auto id = output_->Start(Sine(0.25), {.volume = 0.5f});
  EXPECT_NE(id, 0u);
  ASSERT_TRUE(WaitFor([&] { return !output_->IsSounding(id); }));
  ASSERT_TRUE(WaitForFrames(*output_, output_->framesMixed() + 2 * kBuffer));
  const auto samples = Written();
  const Sound sound = Measure(samples);
  ASSERT_TRUE(sound.any);
  // 0.25 s at 48 kHz, give or take the sine's near-silent first and last samples.
  EXPECT_NEAR(static_cast<double>(sound.last - sound.first + 1), 12000.0, 100.0);
  EXPECT_NEAR(sound.peak, 0.25f, 0.01f);
  // A mono clip sounds on both channels alike.
  for (size_t frame = sound.first; frame <= sound.last; ++frame) {
    ASSERT_EQ(samples[frame * kChannels], samples[frame * kChannels + 1]) << "frame " << frame;
  }
}

TEST_F(DeviceAudioOutputOnDisk, AMutedVoiceIsSilentAndStillEnds) {
  const auto id = output_->Start(Sine(0.1), {.mute = true});
  ASSERT_TRUE(WaitFor([&] { return !output_->IsSounding(id); }));
  ASSERT_TRUE(WaitForFrames(*output_, output_->framesMixed() + 2 * kBuffer));
  EXPECT_FALSE(Measure(Written()).any);
}

TEST_F(DeviceAudioOutputOnDisk, StopEndsALoopingVoice) {
  const auto id = output_->Start(Sine(0.05), {.loop = true});
  // Several passes of the 2,400-frame clip.
  ASSERT_TRUE(WaitForFrames(*output_, output_->framesMixed() + 8 * kBuffer));
  EXPECT_TRUE(output_->IsSounding(id));
  output_->Stop(id);
  EXPECT_FALSE(output_->IsSounding(id));
  const uint64_t stoppedAt = output_->framesMixed();
  ASSERT_TRUE(WaitForFrames(*output_, stoppedAt + 10 * kBuffer));
  const auto samples = Written();
  const Sound sound = Measure(samples);
  ASSERT_TRUE(sound.any);
  ASSERT_GT(samples.size() / kChannels, stoppedAt + 6 * kBuffer);
  // The buffer being mixed when Stop came may finish the voice's sound; the disk driver may have
  // written a paused buffer or two of silence before the first mix.
  EXPECT_LT(sound.last, stoppedAt + 3 * kBuffer);
}

// A stop at the clock's end of a clip that the device has not quite mixed yet lets the last frames
// play; a stop well before the end cuts the voice.
TEST_F(DeviceAudioOutputOnDisk, StopLetsOnlyAShortTailPlayOut) {
  const auto tail = output_->Start(Sine(0.04), {});  // 1,920 frames at the device's rate
  output_->Stop(tail);
  ASSERT_TRUE(WaitFor([&] { return !output_->IsSounding(tail); }));
  // Room for the buffers of silence the disk driver may write before the first mix.
  ASSERT_TRUE(WaitForFrames(*output_, output_->framesMixed() + 6 * kBuffer));
  const uint64_t longStartedAt = output_->framesMixed();
  const auto cut = output_->Start(Sine(1.0), {});
  output_->Stop(cut);
  EXPECT_FALSE(output_->IsSounding(cut));
  ASSERT_TRUE(WaitForFrames(*output_, output_->framesMixed() + 4 * kBuffer));
  const auto samples = Written();

  std::vector<float> first(samples.begin(), samples.begin() + static_cast<long>(std::min<size_t>(
                                                                  samples.size(), longStartedAt * kChannels)));
  const Sound tailSound = Measure(first);
  ASSERT_TRUE(tailSound.any);
  EXPECT_NEAR(static_cast<double>(tailSound.last - tailSound.first + 1), 1920.0, 50.0);
  std::vector<float> second(samples.begin() + static_cast<long>(first.size()), samples.end());
  const Sound cutSound = Measure(second);
  // At most the buffer being mixed when Stop came (and one after it) of the 48,000 frames.
  if (cutSound.any) {
    EXPECT_LT(cutSound.last - cutSound.first + 1, 2 * kBuffer);
  }
}

TEST_F(DeviceAudioOutputOnDisk, APausedVoiceHoldsItsPlaceUntilUnpaused) {
  const auto clip = Sine(0.1);
  const auto id = output_->Start(clip, {.paused = true});
  // Long enough for the 4,800-frame voice to have ended had it run.
  ASSERT_TRUE(WaitForFrames(*output_, output_->framesMixed() + 8 * kBuffer));
  EXPECT_TRUE(output_->IsSounding(id));
  const uint64_t unpausedAt = output_->framesMixed();
  output_->Change(id, {});
  ASSERT_TRUE(WaitFor([&] { return !output_->IsSounding(id); }));
  ASSERT_TRUE(WaitForFrames(*output_, output_->framesMixed() + 2 * kBuffer));
  const Sound sound = Measure(Written());
  ASSERT_TRUE(sound.any);
  EXPECT_GE(sound.first, unpausedAt);
  EXPECT_NEAR(static_cast<double>(sound.last - sound.first + 1), 4800.0, 100.0);
}

TEST_F(DeviceAudioOutputOnDisk, VoicesAreMixedTogetherAndClipped) {
  // Steady levels, so the sum does not depend on the buffer each voice started in.
  const auto steady = [](float level, int channels) {
    return AudioClip::Create("steady", std::vector<float>(1600 * static_cast<size_t>(channels), level), channels, 16000);
  };
  const auto a = output_->Start(steady(0.3f, 1), {});
  const auto b = output_->Start(steady(0.4f, 2), {.volume = 0.5f});
  ASSERT_TRUE(WaitFor([&] { return !output_->IsSounding(a) && !output_->IsSounding(b); }));
  const auto c = output_->Start(steady(0.8f, 1), {});
  const auto d = output_->Start(steady(0.7f, 1), {});
  ASSERT_TRUE(WaitFor([&] { return !output_->IsSounding(c) && !output_->IsSounding(d); }));
  ASSERT_TRUE(WaitForFrames(*output_, output_->framesMixed() + 2 * kBuffer));
  const auto samples = Written();
  std::vector<float> levels;
  for (const float s : samples) {
    if (s > kSilence && (levels.empty() || std::fabs(levels.back() - s) > 1e-4f)) levels.push_back(s);
  }
  // Each pair overlaps for most of its 4,800 frames: one level alone, the sum, the other alone.
  EXPECT_NE(std::find_if(levels.begin(), levels.end(), [](float l) { return std::fabs(l - 0.5f) < 1e-5f; }),
            levels.end());
  EXPECT_NE(std::find(levels.begin(), levels.end(), 1.0f), levels.end());
  for (const float l : levels) EXPECT_LE(l, 1.0f);
}

TEST(DeviceAudioOutputConvert, ResamplesLinearlyToTheDeviceRate) {
  // A 16 kHz ramp: every third device frame is a clip frame, the two between lie on the line.
  const auto clip = AudioClip::Create("ramp", {0.0f, 0.3f, 0.6f, 0.9f}, 1, 16000);
  ASSERT_NE(clip, nullptr);
  const auto out = DeviceAudioOutput::Convert(*clip);
  ASSERT_EQ(out.size(), 12 * kChannels);
  for (size_t frame = 0; frame < 10; ++frame) {
    const float expected = 0.1f * static_cast<float>(frame);
    EXPECT_NEAR(out[frame * kChannels], expected, 1e-5f) << "frame " << frame;
    EXPECT_NEAR(out[frame * kChannels + 1], expected, 1e-5f) << "frame " << frame;
  }
  // Past the last clip frame the value holds.
  EXPECT_NEAR(out[11 * kChannels], 0.9f, 1e-5f);

  const auto stereo = AudioClip::Create("stereo", {0.25f, -0.5f, 0.75f, -1.0f}, 2, 48000);
  ASSERT_NE(stereo, nullptr);
  EXPECT_EQ(DeviceAudioOutput::Convert(*stereo), (std::vector<float>{0.25f, -0.5f, 0.75f, -1.0f}));
}

TEST(DeviceAudioOutputUnavailable, CreateLogsTheReasonAndFallsBackToSilent) {
  ::setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  std::string reason;
  EXPECT_EQ(DeviceAudioOutput::Open(&reason), nullptr);
  EXPECT_NE(reason.find("no-such-driver"), std::string::npos) << reason;

  test::LogCapture log;
  const auto output = AudioOutput::Create(AudioOutputKind::Device, "");
  ::unsetenv("SDL_AUDIODRIVER");
  ASSERT_NE(output, nullptr);
  EXPECT_EQ(output->kind(), AudioOutputKind::Silent);
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_NE(log.lines()[0].find("Audio output \"device\" is not available (" + reason + "); using the silent output"),
            std::string::npos)
      << log.lines()[0];
}

}  // namespace
