// The stage trace of one question through the main scene on the manual clock: the host's envelope,
// the streamed answer tied to the question by its id, the speech piece, its request to the loopback
// speech service, its audio and the start of its playback, each at the time it happened.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MainSceneSpeechFixture.h"
#include "platform/trace/StageTrace.h"

namespace {

using QuestionStages = MainSceneSpeechFixture;
using engine::StageTrace;

void QuestionChunk(const std::string& content, bool isStart, bool isEnd, const std::string& question) {
  boost::json::object data{{"id", "s7"},         {"content", content}, {"questionId", question},
                           {"isStart", isStart}, {"isEnd", isEnd}};
  boost::json::object item{{"type", "LLM文本"}, {"data", data}};
  boost::json::object frame{{"msgType", 3}, {"msgData", boost::json::array{item}}};
  WebSocketClient::Instance()->HandleText(boost::json::serialize(frame));
}

TEST_F(QuestionStages, EachStageOfTheRoadToTheFirstSoundIsTimed) {
  const double base = StageTrace::Now();
  t->Advance(1.0);
  Host("send_msg_from_app_new", R"({"messageText":"天气怎么样","questionId":"q7"})");
  t->Advance(0.5);
  QuestionChunk("你好", true, false, "q7");
  // The speech connection waits in its handshake, so the request goes out later than the piece.
  service.server().StallHandshakes(true);
  const size_t accepted = service.server().acceptedCount();
  t->Advance(0.25);
  QuestionChunk("天气很好。", false, true, "q7");
  QuestionChunk("不算。", false, false, "q7");  // a later chunk of the same stream is not the first answer
  ASSERT_TRUE(service.server().WaitForAccepted(accepted + 1));
  service.HoldAnswers(true);
  t->Advance(0.125);
  service.server().StartStalled(static_cast<int>(accepted + 1));
  ASSERT_TRUE(Pump([&] { return service.requests().size() >= 1; }));
  t->Advance(0.0625);
  service.ReleaseAnswers();
  ASSERT_TRUE(PumpUntilStarted(1));

  const auto stages = StageTrace::Current().Stages("q7");
  std::vector<std::string> names;
  for (const auto& s : stages) names.push_back(s.name);
  EXPECT_EQ(names, (std::vector<std::string>{"question received", "first answer", "first card", "speech piece",
                                             "speech request", "first audio", "last audio", "playback"}));
  const auto at = [&](const char* stage) { return StageTrace::Current().Find("q7", stage).value_or(-1) - base; };
  EXPECT_EQ(at("question received"), 1.0);
  EXPECT_EQ(at("first answer"), 1.5);
  EXPECT_EQ(at("first card"), 1.5);
  EXPECT_EQ(at("speech piece"), 1.75);
  EXPECT_EQ(at("speech request"), 1.875);
  // The held answer arrives at once: its frames and the clip's start share one time.
  EXPECT_EQ(at("first audio"), 1.9375);
  EXPECT_EQ(at("last audio"), 1.9375);
  EXPECT_EQ(at("playback"), 1.9375);
  EXPECT_TRUE(Plays(0, "你好天气很好。"));
}

TEST_F(QuestionStages, SpeechOfAStreamWithoutAQuestionFromTheHostIsNotTraced) {
  QuestionChunk("你好。", true, true, "q-unknown");
  ASSERT_TRUE(PumpUntilStarted(1));
  EXPECT_TRUE(StageTrace::Current().Stages("q-unknown").empty());
  EXPECT_TRUE(StageTrace::Current().Keys().empty());
}

}  // namespace
