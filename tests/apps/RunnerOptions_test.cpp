// The runner's options: defaults, what each option changes, the environment, and refusals.
#include "RunnerOptions.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "support/RowName.h"

namespace {

using runner::RunnerOptions;

struct Row {
  std::string name;
  std::vector<std::string> args;
  std::function<void(const RunnerOptions&)> check;
};

class RunnerOptionsTable : public ::testing::TestWithParam<Row> {};

TEST_P(RunnerOptionsTable, Parses) {
  const auto parsed = RunnerOptions::Parse(GetParam().args);
  ASSERT_TRUE(parsed.options) << parsed.message;
  GetParam().check(*parsed.options);
}

INSTANTIATE_TEST_SUITE_P(
    Options, RunnerOptionsTable,
    ::testing::Values(
        Row{"defaults", {"--data", "/d"},
            [](const RunnerOptions& o) {
              EXPECT_EQ(o.userId, "vessa-demo-user");
              EXPECT_EQ(o.StartToken(), "vessa-demo-token");
              EXPECT_EQ(o.audio, "device");
              EXPECT_EQ(o.wavDir, "/d/wav");
              EXPECT_TRUE(o.wsUrl.empty() && o.ttsUrl.empty() && o.backendUrl.empty());
              EXPECT_TRUE(o.chatVisible);
              EXPECT_FALSE(o.log || o.raw || o.review || o.muted);
            }},
        Row{"guest", {"--guest"}, [](const RunnerOptions& o) { EXPECT_EQ(o.StartToken(), "noLoginToken"); }},
        Row{"user_and_token", {"--user", "u7", "--token", "t7"},
            [](const RunnerOptions& o) {
              EXPECT_EQ(o.userId, "u7");
              EXPECT_EQ(o.StartToken(), "t7");
            }},
        Row{"wav_folder_means_wav", {"--wav", "/w"},
            [](const RunnerOptions& o) {
              EXPECT_EQ(o.audio, "wav");
              EXPECT_EQ(o.wavDir, "/w");
            }},
        Row{"addresses", {"--ws", "wss://a/ws", "--tts-url", "wss://b/v2/tts", "--backend", "https://c/"},
            [](const RunnerOptions& o) {
              EXPECT_EQ(o.wsUrl, "wss://a/ws");
              EXPECT_EQ(o.ttsUrl, "wss://b/v2/tts");
              EXPECT_EQ(o.backendUrl, "https://c/");
            }},
        Row{"switches", {"--raw", "--log", "--review", "--muted", "--chat-closed", "--audio", "silent"},
            [](const RunnerOptions& o) {
              EXPECT_TRUE(o.raw && o.log && o.review && o.muted);
              EXPECT_FALSE(o.chatVisible);
              EXPECT_EQ(o.audio, "silent");
            }},
        Row{"quiet_log_after_log", {"--log", "--quiet-log"}, [](const RunnerOptions& o) { EXPECT_FALSE(o.log); }}),
    test::RowName());

TEST(RunnerOptionsEnvironment, SpeechAccountAndModelComeFromTheEnvironmentUnlessGiven) {
  setenv("VESSA_TTS_APP_ID", "env-app", 1);
  setenv("VESSA_TTS_API_SECRET", "env-secret", 1);
  setenv("VESSA_LLM_URL", "http://127.0.0.1:8080/v1/chat/completions", 1);
  const auto parsed = RunnerOptions::Parse({"--tts-app-id", "arg-app"});
  unsetenv("VESSA_TTS_APP_ID");
  unsetenv("VESSA_TTS_API_SECRET");
  unsetenv("VESSA_LLM_URL");
  ASSERT_TRUE(parsed.options) << parsed.message;
  EXPECT_EQ(parsed.options->ttsAppId, "arg-app");
  EXPECT_EQ(parsed.options->ttsApiSecret, "env-secret");
  EXPECT_EQ(parsed.options->llmUrl, "http://127.0.0.1:8080/v1/chat/completions");
}

struct Refusal {
  std::string name;
  std::vector<std::string> args;
};

class RunnerOptionsRefused : public ::testing::TestWithParam<Refusal> {};

TEST_P(RunnerOptionsRefused, ExitsWithAMessage) {
  const auto parsed = RunnerOptions::Parse(GetParam().args);
  EXPECT_FALSE(parsed.options);
  EXPECT_NE(parsed.exitCode, 0);
  EXPECT_FALSE(parsed.message.empty());
}

INSTANTIATE_TEST_SUITE_P(Options, RunnerOptionsRefused,
                         ::testing::Values(Refusal{"unknown_audio", {"--audio", "speaker"}},
                                           Refusal{"guest_with_token", {"--guest", "--token", "t"}},
                                           Refusal{"wav_with_audio", {"--wav", "/w", "--audio", "silent"}},
                                           Refusal{"unknown_option", {"--colour"}},
                                           Refusal{"missing_value", {"--user"}}),
                         test::RowName());

TEST(RunnerOptionsHelp, HelpExitsWithZeroAndTheUsage) {
  const auto parsed = RunnerOptions::Parse({"--help"});
  EXPECT_FALSE(parsed.options);
  EXPECT_EQ(parsed.exitCode, 0);
  EXPECT_NE(parsed.message.find("--tts-url"), std::string::npos);
}

}  // namespace
