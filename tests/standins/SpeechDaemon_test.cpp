// vessa-speechd as a program: its account from the environment, its URL on the first line of its
// output, a sentence spoken through it, and a clean exit on SIGTERM.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "SpeechTestClient.h"
#include "speech/TTSProtocol.h"

namespace {

constexpr const char* kProgram = VESSA_BINARY_DIR "/tools/standins/speech/vessa-speechd";

TEST(SpeechDaemon, TakesItsAccountFromTheEnvironmentAndExitsOnSigterm) {
  const std::string appId = "1a2b3c4d", apiKey = "00112233445566778899aabbccddeeff",
                    apiSecret = "ZGFlbW9uLXRlc3Qtc2VjcmV0LXZhbHVl";
  // Built before fork: the child may only make async-signal-safe calls until it execs.
  const std::string variables[] = {"VESSA_TTS_APPID=" + appId, "VESSA_TTS_APIKEY=" + apiKey,
                                   "VESSA_TTS_APISECRET=" + apiSecret, "VESSA_SPEECHD_PORT=0"};
  const char* environment[] = {variables[0].c_str(), variables[1].c_str(), variables[2].c_str(), variables[3].c_str(),
                               nullptr};
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    execle(kProgram, kProgram, "--quiet", static_cast<char*>(nullptr), const_cast<char**>(environment));
    _exit(127);
  }
  close(out[1]);
  FILE* output = fdopen(out[0], "r");
  char line[256] = {};
  const bool printed = std::fgets(line, sizeof line, output) != nullptr;
  std::string url = printed ? std::string(line) : std::string();
  if (!url.empty() && url.back() == '\n') url.pop_back();

  if (printed && url.starts_with("ws://127.0.0.1:")) {
    const auto port = static_cast<uint16_t>(std::stoi(url.substr(15)));
    std::string error;
    const auto signing = WebTTS::TTSProtocol::Sign(url, apiKey, apiSecret, std::chrono::system_clock::now(), error);
    ASSERT_TRUE(signing) << error;
    standins::test::SpeechTestClient client(port);
    EXPECT_EQ(client.Handshake(signing->url.substr(signing->url.find("/v2/tts"))), 101u) << client.body();
    client.Send(WebTTS::TTSProtocol::RequestFrame(appId, "x4_panting", "你好。"));
    boost::json::object frame;
    do {
      frame = client.ReadJson();
    } while (frame.contains("data") && frame.at("data").at("status") == 1);
    ASSERT_TRUE(frame.contains("data")) << boost::json::serialize(frame);
    EXPECT_EQ(frame.at("data").at("status"), 2);
    client.Close();
  }
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  std::fclose(output);
  EXPECT_EQ(url.substr(0, 15), "ws://127.0.0.1:");
  EXPECT_TRUE(url.ends_with("/v2/tts")) << url;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
