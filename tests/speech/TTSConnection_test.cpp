// The speech socket against the loopback speech service: signed handshakes, refusals, error
// answers, silent services and what reaches the log.
#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <set>

#include "SpeechFixture.h"
#include "platform/crypto/PercentEncoding.h"

namespace {

using Connection = SpeechFixture;
using namespace std::chrono_literals;

TEST_F(Connection, SignedRequestIsAcceptedAndSpoken) {
  Build();
  const std::string text = "你好，欢迎回来。";
  core().Send_ttsreq_params(text, false, "");
  ASSERT_TRUE(PumpUntilStarted(1));

  ASSERT_EQ(service.verdicts().size(), 1u);
  const auto verdict = service.verdicts()[0];
  EXPECT_EQ(verdict.status, 0u) << verdict.reason;
  EXPECT_EQ(verdict.date, "Fri, 15 Mar 2024 09:00:00 GMT");
  EXPECT_EQ(verdict.host, "127.0.0.1");

  ASSERT_EQ(service.requests().size(), 1u);
  const auto request = service.requests()[0];
  EXPECT_EQ(request.order, (std::vector<std::string>{"common", "common.app_id", "business", "business.aue",
                                                     "business.vcn", "business.pitch", "business.speed",
                                                     "business.tte", "data", "data.status", "data.text"}));
  EXPECT_EQ(request.appId, kAccount.appId);
  EXPECT_EQ(request.aue, "raw");
  EXPECT_EQ(request.vcn, "x4_panting");
  EXPECT_EQ(request.pitch, 50);
  EXPECT_EQ(request.speed, 50);
  EXPECT_EQ(request.tte, "UTF8");
  EXPECT_EQ(request.status, 2);
  EXPECT_EQ(request.text, text);

  EXPECT_TRUE(Plays(0, text));
  EXPECT_EQ(output->started[0]->name(), "tts");
  EXPECT_EQ(output->started[0]->frequency(), 16000);
  EXPECT_EQ(output->started[0]->channels(), 1);
  EXPECT_TRUE(log.Contains("Connected: " + service.Url()));

  // The client closes after the final frame; the close is reported once.
  ASSERT_TRUE(PumpUntilIdle());
  ASSERT_TRUE(service.server().WaitForEndings(1));
  EXPECT_EQ(service.server().endings()[0].code, 1000);
  EXPECT_EQ(log.Count("Closed: StatusCode: "), 1u);
}

TEST_F(Connection, AudioInManyFramesAndEscapedFramesIsJoinedInOrder) {
  Build();
  service.SetFrameBytes(98);  // 49 samples per frame: frames end inside a character's audio
  service.EscapeSlashes(true);
  const std::string text = "今天的天气很好，适合出门散步。";
  ASSERT_GT(service.AnswerFrames(text).size(), 30u);
  core().Send_ttsreq_params(text, false, "");
  ASSERT_TRUE(PumpUntilStarted(1));
  EXPECT_TRUE(Plays(0, text));
}

// The date holds spaces and commas and the authorization "="; every query value is
// percent-encoded, and the gateway reads back exactly what was signed.
TEST_F(Connection, QueryValuesReachTheGatewayIntact) {
  Build();
  core().Send_ttsreq_params("一。", false, "");
  ASSERT_TRUE(PumpUntilStarted(1));
  ASSERT_EQ(service.server().handshakes().size(), 1u);
  const std::string target = service.server().handshakes()[0].target;
  const std::string query = target.substr(target.find('?') + 1);
  EXPECT_EQ(query.find_first_of(" ,:"), std::string::npos) << query;
  EXPECT_EQ(std::count(query.begin(), query.end(), '='), 3) << query;
  const auto verdict = service.verdicts()[0];
  EXPECT_EQ(verdict.status, 0u) << verdict.reason;
  EXPECT_EQ(verdict.date, "Fri, 15 Mar 2024 09:00:00 GMT");
  EXPECT_EQ(verdict.signature, core().signature);
}

struct GatewayRow {
  const char* name;
  std::chrono::seconds serviceClockOffset;
  std::string apiKey;
  std::string apiSecret;
  unsigned status;
};
void PrintTo(const GatewayRow& row, std::ostream* os) { *os << row.name; }

class Gateway : public SpeechFixture, public ::testing::WithParamInterface<GatewayRow> {};

TEST_P(Gateway, ChecksSignatureAndDate) {
  const GatewayRow& row = GetParam();
  Build();
  service.SetNow(kStart + row.serviceClockOffset);
  core().APIKey = row.apiKey;
  core().APISecret = row.apiSecret;
  core().Send_ttsreq_params("你好。", false, "");
  ASSERT_TRUE(Pump([this] { return !service.verdicts().empty(); }));
  EXPECT_EQ(service.verdicts()[0].status, row.status) << service.verdicts()[0].reason;
  ASSERT_TRUE(PumpUntilIdle());
  EXPECT_EQ(output->started.size(), row.status == 0 ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Handshakes, Gateway,
    ::testing::Values(GatewayRow{"Signed", 0s, SpeechFixture::kAccount.apiKey, SpeechFixture::kAccount.apiSecret, 0},
                      GatewayRow{"DateJustInsideTheWindow", 300s, SpeechFixture::kAccount.apiKey, SpeechFixture::kAccount.apiSecret, 0},
                      GatewayRow{"DateBehindTheService", 301s, SpeechFixture::kAccount.apiKey, SpeechFixture::kAccount.apiSecret, 403},
                      GatewayRow{"DateAheadOfTheService", -301s, SpeechFixture::kAccount.apiKey, SpeechFixture::kAccount.apiSecret, 403},
                      GatewayRow{"WrongSecret", 0s, SpeechFixture::kAccount.apiKey, "d3JvbmdzZWNyZXR3cm9uZ3NlY3JldHdy", 401},
                      GatewayRow{"UnknownKey", 0s, "ffffffffffffffffffffffffffffffff", SpeechFixture::kAccount.apiSecret, 401}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Connection, RefusedFirstHandshakeDropsThatTextAndTheNextIsSpoken) {
  Build();
  core().SetChatSound(false);
  service.RefuseNextHandshakes(1, 503);
  core().Send_ttsreq_params("第一句。", true, "m1");
  core().Send_ttsreq_params("第二句。", true, "m1");
  ASSERT_TRUE(PumpUntilStarted(1));
  EXPECT_TRUE(Plays(0, "第二句。"));
  EXPECT_EQ(RequestedTexts(), (std::vector<std::string>{"第二句。"}));
  ASSERT_EQ(service.verdicts().size(), 2u);
  EXPECT_EQ(service.verdicts()[0].status, 503u);
  EXPECT_EQ(service.verdicts()[1].status, 0u);
  EXPECT_TRUE(log.Contains("not spoken: 第一句。"));
}

// A service that refuses every handshake costs each waiting text one attempt; then the queue is
// empty, the message is over for the host, and no further connection is tried.
TEST_F(Connection, RefusingServiceGetsNoStormOfRetries) {
  Build();
  core().SetChatSound(false);
  service.RefuseNextHandshakes(1000, 401);
  for (const char* text : {"一。", "二。", "三。"}) core().Send_ttsreq_params(text, true, "m1");
  ASSERT_TRUE(Pump([this] { return service.verdicts().size() >= 3 && client().State() == State::Closed; }));
  for (int i = 0; i < 50; ++i) t->Frame();
  ASSERT_TRUE(PumpUntilIdle());
  EXPECT_EQ(service.verdicts().size(), 3u);
  EXPECT_TRUE(core().TtsTextList().empty());
  EXPECT_TRUE(output->started.empty());
  EXPECT_EQ(core().CurrentPlayMessageId(), "");
  EXPECT_EQ(PlayStatuses(), (std::vector<std::pair<std::string, std::string>>{{"m1", "1"}, {"m1", "2"}}));
}

TEST_F(Connection, ErrorAnswerEndsThatRequestAndTheNextTextGoesOn) {
  Build();
  core().SetChatSound(false);
  service.FailNextRequests(1, 10160);
  core().Send_ttsreq_params("坏的一句。", true, "m1");
  core().Send_ttsreq_params("好的一句。", true, "m1");
  ASSERT_TRUE(PumpUntilStarted(1));
  EXPECT_TRUE(Plays(0, "好的一句。"));
  EXPECT_TRUE(log.Contains("语音合成失败 code: 10160"));
  EXPECT_EQ(service.verdicts().size(), 2u);
}

TEST_F(Connection, StalledHandshakeTimesOutAndTheQueueMovesOn) {
  Build();
  core().SetChatSound(false);
  service.server().StallHandshakes(true);
  core().Send_ttsreq_params("卡住的一句。", true, "m1");
  core().Send_ttsreq_params("后面的一句。", true, "m1");
  ASSERT_TRUE(service.server().WaitForAccepted(1));
  service.server().StallHandshakes(false);
  t->Advance(client().requestTimeout - 0.5);
  EXPECT_EQ(client().State(), State::Connecting);
  t->Advance(1);
  ASSERT_TRUE(PumpUntilStarted(1));
  EXPECT_TRUE(Plays(0, "后面的一句。"));
  EXPECT_TRUE(log.Contains("Error: the speech service did not answer within 10 s"));
  EXPECT_TRUE(log.Contains("not spoken: 卡住的一句。"));
}

TEST_F(Connection, SilentServiceAfterTheRequestTimesOut) {
  Build();
  core().SetChatSound(false);
  service.server().SetAnswering(false);
  core().Send_ttsreq_params("没有回答。", true, "m1");
  core().Send_ttsreq_params("有回答。", true, "m1");
  ASSERT_TRUE(Pump([this] { return service.server().frames().size() == 1; }));
  service.server().SetAnswering(true);
  ASSERT_TRUE(Pump([this] { return client().State() == State::Open; }));
  t->Advance(client().requestTimeout + 0.5);
  ASSERT_TRUE(PumpUntilStarted(1));
  EXPECT_TRUE(Plays(0, "有回答。"));
  EXPECT_EQ(service.server().frames().size(), 2u);
}

TEST_F(Connection, WithoutANetworkThreadTextsAreDroppedOneByOne) {
  io.reset();
  Build();
  core().Send_ttsreq_params("一。", true, "m1");
  core().Send_ttsreq_params("二。", true, "m1");
  for (int i = 0; i < 5; ++i) t->Frame();
  EXPECT_TRUE(core().TtsTextList().empty());
  EXPECT_EQ(log.Count("Error: no network thread"), 2u);
  EXPECT_EQ(core().CurrentPlayMessageId(), "");
}

TEST_F(Connection, UnusableServiceAddressDropsTheText) {
  Configure("");
  Build();
  core().Send_ttsreq_params("一。", false, "");
  for (int i = 0; i < 5; ++i) t->Frame();
  EXPECT_TRUE(log.Contains("speech service address is not usable"));
  EXPECT_TRUE(log.Contains("not spoken: 一。"));
  EXPECT_EQ(client().State(), State::Closed);
}

TEST_F(Connection, BinaryFramesAreLoggedAndIgnored) {
  Build();
  service.server().SetAnswering(false);
  core().Send_ttsreq_params("一。", false, "");
  ASSERT_TRUE(Pump([this] { return service.server().frames().size() == 1; }));
  service.server().Push(1, std::string("\x01\x02\xff", 3), true);
  ASSERT_TRUE(Pump([this] { return log.Contains("Receive Bytes (3): 0102ff"); }));
  EXPECT_TRUE(core().m_clipData.empty());
}

// Neither the account secret nor any signed authorization (raw or as the query carries it), nor
// a signature, reaches a log line, whatever happened to the requests.
TEST_F(Connection, SecretsNeverReachTheLog) {
  Build();
  core().SetChatSound(false);
  service.RefuseNextHandshakes(1, 401);
  service.FailNextRequests(1);
  for (const char* text : {"一。", "二。", "三。"}) core().Send_ttsreq_params(text, true, "m1");
  ASSERT_TRUE(PumpUntilStarted(1));
  ASSERT_TRUE(PumpUntilIdle());
  engine::Log::Info("address: " + client().address);
  // A later second signs anew.
  t->Advance(2);
  core().Send_ttsreq_params("四。", false, "");
  ASSERT_TRUE(PumpUntilStarted(2));

  std::set<std::string> secrets{kAccount.apiSecret};
  for (const auto& handshake : service.server().handshakes()) {
    const std::string& target = handshake.target;
    const size_t start = target.find("authorization=") + 14;
    const std::string raw = target.substr(start, target.find('&', start) - start);
    secrets.insert(raw);
    secrets.insert(test::LoopbackSpeechService::DecodeQueryValue(raw));
  }
  for (const auto& verdict : service.verdicts()) secrets.insert(verdict.signature);
  ASSERT_GE(secrets.size(), 5u);
  for (const auto& line : log.lines()) {
    for (const auto& secret : secrets) EXPECT_EQ(line.find(secret), std::string::npos) << line;
    // Only the test's own line above shows the query (redacted); the client's lines never do.
    if (!line.starts_with("address: ")) {
      EXPECT_EQ(line.find("authorization="), std::string::npos) << line;
    }
  }
}

}  // namespace
