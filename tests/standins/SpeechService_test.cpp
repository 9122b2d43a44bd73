// The speech stand-in end to end: the layer's own speech client speaks through it, its audio streams
// out while synthesis is still under way, and a connection that goes away or a service that stops
// ends the synthesis in progress.
#include <gtest/gtest.h>

#include <boost/beast/core/detail/base64.hpp>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>
#include <vector>

#include "SpeechService.h"
#include "SpeechTestClient.h"
#include "speech/SpeechFixture.h"
#include "speech/TTSProtocol.h"

namespace {

// The stand-in's log lines, written on its threads.
class StandInLog {
 public:
  std::function<void(const std::string&)> Sink() {
    return [this](const std::string& line) {
      std::lock_guard lock(mutex_);
      lines_.push_back(line);
    };
  }
  size_t Count(std::string_view text) const {
    std::lock_guard lock(mutex_);
    return std::count_if(lines_.begin(), lines_.end(), [text](const std::string& l) { return l.find(text) != std::string::npos; });
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

standins::SpeechService::Options StandInOptions(StandInLog& log, std::chrono::system_clock::time_point now) {
  standins::SpeechService::Options options;
  options.appId = SpeechFixture::kAccount.appId;
  options.apiKey = SpeechFixture::kAccount.apiKey;
  options.apiSecret = SpeechFixture::kAccount.apiSecret;
  options.clock = [now] { return now; };
  options.log = log.Sink();
  return options;
}

// The layer's speech scene on the manual clock, pointed at the stand-in instead of the scripted
// loopback service.
struct SpeechStandInScene : SpeechFixture {
  StandInLog standInLog;
  standins::SpeechService standIn{StandInOptions(standInLog, kStart)};
  SpeechStandInScene() { Configure(standIn.Url()); }
};

TEST_F(SpeechStandInScene, TheLayersClientHearsMandarinAt16kHz) {
  Build();
  core().Send_ttsreq_params("你好", false, "");
  ASSERT_TRUE(PumpUntilStarted(1));
  const auto& clip = output->started[0];
  EXPECT_EQ(clip->name(), "tts");
  EXPECT_EQ(clip->frequency(), 16000);
  EXPECT_EQ(clip->channels(), 1);
  const auto samples = clip->samples();
  // Two syllables: well over a tenth of a second, and not silence.
  EXPECT_GT(samples.size(), 1600u);
  float peak = 0;
  double energy = 0;
  for (const float s : samples) {
    peak = std::max(peak, std::abs(s));
    energy += double(s) * s;
  }
  EXPECT_GT(peak, 0.05f);
  EXPECT_GT(std::sqrt(energy / samples.size()), 0.005);
  // The final frame ended the request: the client closed, the service did not have to.
  ASSERT_TRUE(PumpUntilIdle());
  ASSERT_TRUE(Pump([this] { return standInLog.Count("closed by the client") == 1; }));
  EXPECT_EQ(standInLog.Count("before the last frame"), 0u);
  EXPECT_EQ(standInLog.Count("refused"), 0u);
}

TEST_F(SpeechStandInScene, ChatTextsAreSpokenInTurn) {
  Build();
  core().SetChatSound(false);
  core().Send_ttsreq_params("第一句。", true, "m1");
  core().Send_ttsreq_params("第二句比第一句长得多，还有后半句。", true, "m1");
  ASSERT_TRUE(PumpUntilStarted(1));
  FinishClip();
  ASSERT_TRUE(PumpUntilStarted(2));
  // The longer text gives the longer clip: each clip is its own text's audio.
  EXPECT_GT(output->started[1]->samples().size(), output->started[0]->samples().size() * 3 / 2);
  FinishClip();
  ASSERT_TRUE(PumpUntilIdle());
  EXPECT_EQ(standInLog.Count("speaking "), 2u);
  EXPECT_EQ(PlayStatuses(), (std::vector<std::pair<std::string, std::string>>{{"m1", "1"}, {"m1", "2"}}));
}

constexpr const char* kLongText =
    "今天的天气很好，适合出门散步。记得多喝水，按时吃饭，晚上早点休息。明天上午九点有一个体检预约，请不要忘记带上身份证。";

// A client of the stand-in speaking the protocol by hand, the URL signed by the layer.
struct SpeechStandInProtocol : ::testing::Test {
  StandInLog log;
  std::optional<standins::SpeechService> service{std::in_place, StandInOptions(log, std::chrono::system_clock::now())};
  standins::test::SpeechTestClient client{service->port()};

  void Open() { Open(client); }
  void Open(standins::test::SpeechTestClient& client) {
    std::string error;
    const auto signing = WebTTS::TTSProtocol::Sign(service->Url(), SpeechFixture::kAccount.apiKey,
                                                   SpeechFixture::kAccount.apiSecret, std::chrono::system_clock::now(), error);
    ASSERT_TRUE(signing) << error;
    ASSERT_EQ(client.Handshake(signing->url.substr(signing->url.find("/v2/"))), 101u) << client.body();
  }
  void Request(const std::string& text) { Request(client, text); }
  static void Request(standins::test::SpeechTestClient& client, const std::string& text) {
    client.Send(WebTTS::TTSProtocol::RequestFrame(SpeechFixture::kAccount.appId, "x4_panting", text));
  }
  static size_t AudioBytes(const boost::json::object& frame) {
    const auto& audio = frame.at("data").at("audio").as_string();
    std::string bytes(boost::beast::detail::base64::decoded_size(audio.size()), '\0');
    return boost::beast::detail::base64::decode(bytes.data(), audio.data(), audio.size()).first;
  }
};

// Synthesis is held after each piece it hands on, so the first frame can only arrive before the
// end of synthesis if the service streams.
TEST_F(SpeechStandInProtocol, FirstAudioLeavesBeforeSynthesisEnds) {
  service->PauseSynthesis(true);
  Open();
  Request(kLongText);
  const boost::json::object first = client.ReadJson();
  ASSERT_TRUE(first.contains("data")) << boost::json::serialize(first);
  EXPECT_EQ(first.at("code"), 0);
  EXPECT_EQ(first.at("message"), "success");
  EXPECT_EQ(first.at("data").at("status"), 1);
  EXPECT_GT(AudioBytes(first), 0u);
  EXPECT_TRUE(service->Synthesising());
  service->PauseSynthesis(false);

  std::vector<boost::json::object> frames{first};
  while (frames.back().contains("data") && frames.back().at("data").at("status") == 1) frames.push_back(client.ReadJson());
  ASSERT_TRUE(frames.back().contains("data")) << boost::json::serialize(frames.back());
  EXPECT_EQ(frames.back().at("data").at("status"), 2);
  EXPECT_GT(frames.size(), 3u);
  size_t audio = 0;
  long long ced = 0;
  for (const auto& frame : frames) {
    EXPECT_EQ(frame.at("sid"), first.at("sid"));
    audio += AudioBytes(frame);
    const long long reached = std::stoll(std::string(frame.at("data").at("ced").as_string()));
    EXPECT_GE(reached, ced);
    ced = reached;
  }
  EXPECT_EQ(ced, static_cast<long long>(std::string(kLongText).size()));
  // 16-bit samples, several seconds of them.
  EXPECT_EQ(audio % 2, 0u);
  EXPECT_GT(audio, 2u * 16000u * 3u);
  client.Close();
}

TEST_F(SpeechStandInProtocol, ClientLeavingMidwayStopsTheSynthesis) {
  service->PauseSynthesis(true);
  Open();
  Request(kLongText);
  ASSERT_TRUE(client.ReadJson().contains("data"));
  client.Close();
  ASSERT_TRUE(test::PumpUntil([] {}, [this] { return log.Count("closed by the client before the last frame") == 1; }));
  service->PauseSynthesis(false);
  ASSERT_TRUE(test::PumpUntil([] {}, [this] { return !service->Synthesising(); }));

  // The next connection is served as usual.
  standins::test::SpeechTestClient next(service->port());
  Open(next);
  Request(next, "好。");
  boost::json::object frame;
  do {
    frame = next.ReadJson();
  } while (frame.contains("data") && frame.at("data").at("status") == 1);
  ASSERT_TRUE(frame.contains("data")) << boost::json::serialize(frame);
  EXPECT_EQ(frame.at("data").at("status"), 2);
}

TEST_F(SpeechStandInProtocol, StopEndsConnectionsAndTheSynthesisInProgress) {
  service->PauseSynthesis(true);
  Open();
  Request(kLongText);
  ASSERT_TRUE(client.ReadJson().contains("data"));
  service->Stop();
  EXPECT_FALSE(service->Synthesising());
  // Whatever was still on its way, the connection ends without the last frame.
  std::optional<std::string> frame;
  while ((frame = client.Read())) EXPECT_EQ(frame->find("\"status\":2"), std::string::npos);
  service.reset();
}

}  // namespace
