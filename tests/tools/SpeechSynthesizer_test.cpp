/*
 * Speaks short lines and compares the resulting clips sample by sample, looking for repeatable
 * output, an audible effect of the voice settings and a helpful error for a missing voice. The
 * resampler is tested apart from speech, on a computed tone whose length and level are known in
 * advance.
 */
#include "SpeechSynthesizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "BuildError.h"
#include "Resampler.h"

namespace {

using bundle::BuildError;
using bundle::SpeechSynthesizer;

const char* const kFirst = "你好，你的网络已恢复正常。";
const char* const kSecond = "感谢您的点赞，我会更加努力的！";

TEST(SpeechSynthesizer, AClipDependsOnlyOnItsOwnTextAndVoice) {
  const auto alone = SpeechSynthesizer::Speak({{kSecond, {}}});
  // The second line is spoken after another one here, so state left over from the first would show
  // up as different samples.
  const auto after = SpeechSynthesizer::Speak({{kFirst, {}}, {kSecond, {}}});
  const auto again = SpeechSynthesizer::Speak({{kSecond, {}}});
  ASSERT_EQ(alone.size(), 1u);
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(alone[0].sampleRate, 22050);
  EXPECT_FALSE(alone[0].samples.empty());
  EXPECT_EQ(after[1].samples, alone[0].samples);
  EXPECT_EQ(again[0].samples, alone[0].samples);
  EXPECT_NE(after[0].samples, alone[0].samples);
}

TEST(SpeechSynthesizer, TheVoiceSettingsChangeTheSound) {
  SpeechSynthesizer::Voice slow, high;
  slow.rate = 120;
  high.pitch = 90;
  const auto spoken = SpeechSynthesizer::Speak({{kSecond, {}}, {kSecond, slow}, {kSecond, high}});
  // The slower voice must make the clip more than a quarter longer, which leaves room for pauses
  // that do not stretch evenly.
  EXPECT_GT(spoken[1].samples.size(), spoken[0].samples.size() * 5 / 4);
  EXPECT_NE(spoken[2].samples, spoken[0].samples);
}

TEST(SpeechSynthesizer, AnUnknownVoiceNamesTheSetupStep) {
  SpeechSynthesizer::Voice missing;
  missing.name = "no-such-voice";
  try {
    // The first line is valid, so the error has to come from the second entry of the list.
    SpeechSynthesizer::Speak({{kFirst, {}}, {kSecond, missing}});
    FAIL() << "spoke with a voice that does not exist";
  } catch (const BuildError& e) {
    EXPECT_NE(std::string(e.what()).find("no voice \"no-such-voice\""), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("make setup"), std::string::npos) << e.what();
  }
}

TEST(Resampler, KeepsTheLengthInProportionAndTheLevel) {
  // One second of a 440 Hz tone at half scale.
  std::vector<int16_t> tone(22050);
  for (size_t i = 0; i < tone.size(); ++i) {
    // 16384 is half of 32768, the full scale of 16-bit samples, hence the expected float peak of
    // 0.5.
    tone[i] = static_cast<int16_t>(16384 * std::sin(2 * 3.14159265358979 * 440 * static_cast<double>(i) / 22050));
  }
  const auto out = bundle::Resampler::Resample(tone, 22050, 16000);
  EXPECT_NEAR(static_cast<double>(out.size()), 16000.0, 2.0);
  float peak = 0;
  // A thousand samples at each end are left out, since a filter has no full neighbourhood there.
  // Adding to i, not subtracting from the size, avoids unsigned wrap-around on a short result.
  for (size_t i = 1000; i + 1000 < out.size(); ++i) peak = std::max(peak, std::fabs(out[i]));
  EXPECT_NEAR(peak, 0.5f, 0.01f);
  EXPECT_EQ(bundle::Resampler::Resample(tone, 22050, 16000), out);
}

}  // namespace
