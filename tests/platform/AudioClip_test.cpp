#include "platform/audio/AudioClip.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "support/LogCapture.h"
#include "support/RowName.h"

namespace {

using engine::AudioClip;

struct Shape {
  const char* name;
  size_t samples;
  int channels;
  int frequency;
  size_t frames;
  double seconds;
};

void PrintTo(const Shape& row, std::ostream* os) { *os << row.name; }

class AudioClipShapes : public ::testing::TestWithParam<Shape> {};

TEST_P(AudioClipShapes, LengthFollowsFramesAndFrequency) {
  const auto& s = GetParam();
  const auto clip = AudioClip::Create("clip", std::vector<float>(s.samples, 0.25f), s.channels, s.frequency);
  ASSERT_NE(clip, nullptr);
  EXPECT_EQ(clip->frames(), s.frames);
  EXPECT_DOUBLE_EQ(clip->length(), s.seconds);
  EXPECT_EQ(clip->samples().size(), s.samples);
}

INSTANTIATE_TEST_SUITE_P(Shapes, AudioClipShapes,
                         ::testing::Values(Shape{"SpeechSecond", 16000, 1, 16000, 16000, 1.0},
                                           Shape{"StereoHalfSecond", 44100, 2, 44100, 22050, 0.5},
                                           Shape{"Empty", 0, 1, 16000, 0, 0.0},
                                           Shape{"ThreeSamples", 3, 1, 16000, 3, 3.0 / 16000}),
                         test::RowName());

struct BadShape {
  const char* name;
  size_t samples;
  int channels;
  int frequency;
};

void PrintTo(const BadShape& row, std::ostream* os) { *os << row.name; }

class AudioClipBadShapes : public ::testing::TestWithParam<BadShape> {};

TEST_P(AudioClipBadShapes, AreRefusedWithALogLine) {
  test::LogCapture log;
  const auto& s = GetParam();
  EXPECT_EQ(AudioClip::Create("broken", std::vector<float>(s.samples), s.channels, s.frequency), nullptr);
  EXPECT_EQ(log.Count("AudioClip \"broken\" not created"), 1u);
}

INSTANTIATE_TEST_SUITE_P(Shapes, AudioClipBadShapes,
                         ::testing::Values(BadShape{"NoChannels", 4, 0, 16000}, BadShape{"NegativeChannels", 4, -1, 16000},
                                           BadShape{"NoFrequency", 4, 1, 0},
                                           BadShape{"NegativeFrequency", 4, 1, -16000},
                                           BadShape{"HalfAFrame", 3, 2, 16000}),
                         test::RowName());

TEST(AudioClip, ReadsInterleavedSamplesByFrameAndChannel) {
  const auto clip = AudioClip::Create("stereo", {0.1f, -0.1f, 0.2f, -0.2f, 0.3f, -0.3f}, 2, 8000);
  ASSERT_NE(clip, nullptr);
  EXPECT_FLOAT_EQ(clip->Sample(0, 0), 0.1f);
  EXPECT_FLOAT_EQ(clip->Sample(1, 1), -0.2f);
  EXPECT_FLOAT_EQ(clip->Sample(2, 0), 0.3f);
  EXPECT_EQ(clip->Sample(3, 0), 0.0f);   // past the last frame
  EXPECT_EQ(clip->Sample(0, 2), 0.0f);   // no third channel
  EXPECT_EQ(clip->Sample(0, -1), 0.0f);
}

}  // namespace
