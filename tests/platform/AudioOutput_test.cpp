#include "platform/audio/AudioOutput.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <unistd.h>

#include "platform/ResetList.h"
#include "platform/audio/SilentAudioOutput.h"
#include "platform/audio/WavAudioOutput.h"
#include "support/LogCapture.h"
#include "support/RowName.h"

namespace {

using engine::AudioOutput;
using engine::AudioOutputKind;

std::filesystem::path TempFolder(const std::string& name) {
  return std::filesystem::temp_directory_path() /
         ("vessa-audio-" + std::to_string(::getpid()) + "-" + name);
}

struct FactoryRow {
  const char* name;
  std::string kind;
  bool withFolder;
  AudioOutputKind expect;
  const char* logged;  // "" when nothing is logged
};

void PrintTo(const FactoryRow& row, std::ostream* os) { *os << row.name; }

class AudioOutputFactory : public ::testing::TestWithParam<FactoryRow> {};

TEST_P(AudioOutputFactory, BuildsTheConfiguredKindOrFallsBackToSilent) {
  const auto& row = GetParam();
  const auto folder = TempFolder(std::string("factory-") + row.name);
  test::LogCapture log;
  const auto output = AudioOutput::Create(row.kind, row.withFolder ? folder.string() : "");
  ASSERT_NE(output, nullptr);
  EXPECT_EQ(output->kind(), row.expect);
  if (*row.logged) {
    EXPECT_EQ(log.Count(row.logged), 1u);
  } else {
    EXPECT_TRUE(log.lines().empty());
  }
  if (row.expect == AudioOutputKind::Wav) {
    EXPECT_TRUE(std::filesystem::is_directory(folder));
  }
  std::filesystem::remove_all(folder);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, AudioOutputFactory,
    ::testing::Values(FactoryRow{"Silent", "silent", false, AudioOutputKind::Silent, ""},
                      FactoryRow{"EmptyMeansSilent", "", false, AudioOutputKind::Silent, ""},
                      FactoryRow{"Wav", "wav", true, AudioOutputKind::Wav, ""},
                      FactoryRow{"UpperCaseWav", "WAV", true, AudioOutputKind::Wav, ""},
                      FactoryRow{"WavWithoutFolder", "wav", false, AudioOutputKind::Silent, "needs a folder"},
                      FactoryRow{"Unknown", "speakers", true, AudioOutputKind::Silent,
                                 "Unknown audio output \"speakers\""}),
    test::RowName());

TEST(AudioOutputKindNames, ParseBackToTheirKind) {
  for (const auto kind : {AudioOutputKind::Silent, AudioOutputKind::Wav, AudioOutputKind::Device}) {
    EXPECT_EQ(AudioOutput::ParseKind(AudioOutput::KindName(kind)), kind);
  }
  EXPECT_FALSE(AudioOutput::ParseKind("wave").has_value());
}

TEST(AudioOutputCurrent, IsSilentUntilSetAndSilentAgainForANewRuntime) {
  engine::ResetList::RunAll();
  ASSERT_NE(AudioOutput::Current(), nullptr);
  EXPECT_EQ(AudioOutput::Current()->kind(), AudioOutputKind::Silent);

  const auto folder = TempFolder("current");
  const auto wav = AudioOutput::Create(AudioOutputKind::Wav, folder.string());
  AudioOutput::SetCurrent(wav);
  EXPECT_EQ(AudioOutput::Current(), wav);

  engine::ResetList::RunAll();
  EXPECT_NE(AudioOutput::Current(), wav);
  EXPECT_EQ(AudioOutput::Current()->kind(), AudioOutputKind::Silent);
  std::filesystem::remove_all(folder);
}

}  // namespace
