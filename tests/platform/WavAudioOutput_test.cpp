#include "platform/audio/WavAudioOutput.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <ostream>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/Node.h"
#include "platform/audio/AudioSource.h"
#include "support/LogCapture.h"
#include "support/RowName.h"
#include "support/TestEngine.h"

namespace {

using engine::AudioClip;
using engine::AudioOutput;
using engine::AudioSource;
using engine::WavAudioOutput;

uint32_t U32(const std::string& b, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + static_cast<size_t>(i)]);
  return v;
}
uint16_t U16(const std::string& b, size_t at) {
  return static_cast<uint16_t>(static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8));
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class WavAudioOutputTest : public ::testing::Test {
 protected:
  WavAudioOutputTest()
      : folder(std::filesystem::temp_directory_path() /
               ("vessa-wav-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
    std::filesystem::remove_all(folder);
  }
  ~WavAudioOutputTest() override { std::filesystem::remove_all(folder); }

  std::filesystem::path folder;
};

// The header fields and the 16-bit conversion (clamped, NaN silent, exact for 16-bit values).
TEST_F(WavAudioOutputTest, WritesEachPlayedClipAsPcm16) {
  test::TestEngine test;
  auto output = std::make_shared<WavAudioOutput>(folder);
  AudioOutput::SetCurrent(output);
  auto* source = test.engine().CreateNode("speaker")->AddComponent<AudioSource>();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  source->SetClip(AudioClip::Create("tts", {-1.0f, -0.5f, 0.0f, 32767.0f / 32768, 1.5f, -2.0f, nan, 1.0f / 32768}, 2,
                                    16000));
  source->SetMute(true);  // the file holds the clip as it is, heard or not
  source->Play();

  const std::string bytes = ReadFile(folder / "0001_tts.wav");
  ASSERT_EQ(bytes.size(), 44u + 16u);
  EXPECT_EQ(bytes.substr(0, 4), "RIFF");
  EXPECT_EQ(U32(bytes, 4), 36u + 16u);
  EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(U32(bytes, 16), 16u);
  EXPECT_EQ(U16(bytes, 20), 1u);           // PCM
  EXPECT_EQ(U16(bytes, 22), 2u);           // channels
  EXPECT_EQ(U32(bytes, 24), 16000u);       // sample rate
  EXPECT_EQ(U32(bytes, 28), 16000u * 4);   // byte rate
  EXPECT_EQ(U16(bytes, 32), 4u);           // block align
  EXPECT_EQ(U16(bytes, 34), 16u);          // bits
  EXPECT_EQ(bytes.substr(36, 4), "data");
  EXPECT_EQ(U32(bytes, 40), 16u);
  std::vector<int16_t> pcm(8);
  std::memcpy(pcm.data(), bytes.data() + 44, 16);
  EXPECT_EQ(pcm, (std::vector<int16_t>{-32768, -16384, 0, 32767, 32767, -32768, 0, 1}));
}

TEST_F(WavAudioOutputTest, NumbersFilesInPlayOrder) {
  test::TestEngine test;
  AudioOutput::SetCurrent(std::make_shared<WavAudioOutput>(folder));
  auto* source = test.engine().CreateNode("speaker")->AddComponent<AudioSource>();
  source->SetClip(AudioClip::Create("欢迎语", {0.5f}, 1, 16000));
  source->Play();
  source->Play();
  source->SetClip(AudioClip::Create("tts", {0.5f}, 1, 16000));
  source->Play();
  EXPECT_TRUE(std::filesystem::exists(folder / "0001_欢迎语.wav"));
  EXPECT_TRUE(std::filesystem::exists(folder / "0002_欢迎语.wav"));
  EXPECT_TRUE(std::filesystem::exists(folder / "0003_tts.wav"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 3);
}

TEST_F(WavAudioOutputTest, AFolderThatCannotBeWrittenIsLoggedAndPlaybackGoesOn) {
  { std::ofstream(folder.string()) << "a file, not a folder"; }
  test::LogCapture log;
  test::TestEngine test;
  AudioOutput::SetCurrent(AudioOutput::Create("wav", folder.string()));
  auto* source = test.engine().CreateNode("speaker")->AddComponent<AudioSource>();
  source->SetClip(AudioClip::Create("tts", std::vector<float>(16000), 1, 16000));
  source->Play();
  EXPECT_TRUE(source->isPlaying());
  EXPECT_EQ(log.Count("cannot create folder"), 1u);
  EXPECT_EQ(log.Count("cannot write"), 1u);
  test.Advance(1.0);
  EXPECT_FALSE(source->isPlaying());
  std::filesystem::remove(folder);
}

std::string Repeat(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

struct NameRow {
  const char* name;
  std::string clipName;
  std::string fileName;
};

void PrintTo(const NameRow& row, std::ostream* os) { *os << row.name; }

class WavFileNames : public ::testing::TestWithParam<NameRow> {};

TEST_P(WavFileNames, AreSafe) { EXPECT_EQ(WavAudioOutput::SafeName(GetParam().clipName), GetParam().fileName); }

INSTANTIATE_TEST_SUITE_P(
    Names, WavFileNames,
    ::testing::Values(NameRow{"Plain", "tts", "tts"}, NameRow{"Chinese", "问答兜底", "问答兜底"},
                      NameRow{"Separators", "a/b\\c", "a_b_c"}, NameRow{"Parent", "..", ".."},
                      NameRow{"Empty", "", "clip"}, NameRow{"ShellAndSpaces", "a b:c*?\"<>|", "a_b_c______"},
                      NameRow{"ControlBytes", std::string("a\0\n", 3), "a__"},
                      NameRow{"MalformedUtf8", "x\xff\xe4\xb8", "x___"},
                      NameRow{"ReplacementCharacterKept", "\xef\xbf\xbd", "\xef\xbf\xbd"},
                      NameRow{"LongNameCutAtACharacter", Repeat("中", 30), Repeat("中", 21)}),
    test::RowName());

}  // namespace
