// The conversation stand-in forwarding questions to a chat-completions endpoint (a loopback fake),
// with the layer's client reading the answer: the model's deltas become the stream's chunks as they
// arrive, and a model that fails gives a polite answer.
#include <gtest/gtest.h>

#include <boost/asio/ip/tcp.hpp>

#include "AnswerBook.h"
#include "AnswerStreamer.h"
#include "ConversationStandInFixture.h"
#include "SseReader.h"
#include "support/FakeChatCompletions.h"
#include "support/RowName.h"

namespace {

constexpr const char* kKey = "sk-test-7f3a9c2e";

struct LlmFixture : ConversationStandInFixture {
  test::FakeChatCompletions model;

  void StartWithModel(const std::string& url) {
    standins::ConversationServer::Options options;
    options.llmUrl = url;
    options.llmModel = "qwen2.5-test";
    options.llmApiKey = kKey;
    StartStandIn(std::move(options));
    Chat();
    ConnectToStandIn();
  }
  std::vector<std::string> Contents(const std::string& questionId) const {
    std::vector<std::string> out;
    for (const auto& card : TextCards(questionId)) out.push_back(Str(card, "content"));
    return out;
  }
  std::vector<int64_t> Statuses(const std::string& questionId) const {
    std::vector<int64_t> out;
    for (const auto& card : TextCards(questionId)) out.push_back(card.at("isEndStatue").as_int64());
    return out;
  }
  bool KeyLogged() const {
    for (const auto& line : lines) {
      if (line.text.find(kKey) != std::string::npos) return true;
    }
    for (const auto& line : StandInLines()) {
      if (line.find(kKey) != std::string::npos) return true;
    }
    return false;
  }
};

using Llm = LlmFixture;

TEST_F(Llm, DeltasBecomeTheStreamsChunksInOrderAsTheyArrive) {
  model.SetScript(test::FakeChatCompletions::Script::Stream, {"睡前", "少看手机，", "早点休息。"});
  model.HoldAfter(1);
  StartWithModel(model.Url());
  const std::string question = "怎样才能睡得更好？";
  Ask(question, "q1");

  // Only the first delta exists yet, and the host already shows it.
  ASSERT_TRUE(Pump([&] { return !TextCards("q1").empty(); }));
  EXPECT_EQ(Contents("q1"), std::vector<std::string>{"睡前"});
  model.Release();
  ASSERT_TRUE(WaitForFinalCard("q1"));
  EXPECT_EQ(Contents("q1"), (std::vector<std::string>{"睡前", "睡前少看手机，", "睡前少看手机，早点休息。",
                                                      "睡前少看手机，早点休息。"}));
  EXPECT_EQ(Statuses("q1"), (std::vector<int64_t>{1, 1, 1, 2}));
  const auto all = Cards();
  ASSERT_GE(all.size(), 2u);
  EXPECT_EQ(all[all.size() - 2].kind, "associate_inputs") << "the related questions end the answer";

  ASSERT_EQ(model.requests().size(), 1u);
  const auto request = model.requests()[0];
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.target, "/v1/chat/completions");
  EXPECT_EQ(request.Header("Authorization").value_or(""), std::string("Bearer ") + kKey);
  const auto body = boost::json::parse(request.body).as_object();
  EXPECT_EQ(body.at("model").as_string(), "qwen2.5-test");
  EXPECT_TRUE(body.at("stream").as_bool());
  const auto& messages = body.at("messages").as_array();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].at("role").as_string(), "system");
  EXPECT_FALSE(messages[0].at("content").as_string().empty());
  EXPECT_EQ(messages[1].at("role").as_string(), "user");
  EXPECT_EQ(messages[1].at("content").as_string(), question);
  EXPECT_FALSE(KeyLogged());
  EXPECT_EQ(ReplyErrors(), std::vector<std::string>{});
}

TEST_F(Llm, StoppingEndsAModelAnswerInFlight) {
  model.SetScript(test::FakeChatCompletions::Script::Stream, {"第一句，", "第二句。"});
  model.HoldAfter(1);
  StartWithModel(model.Url());
  Ask("今天吃什么好", "q1");
  ASSERT_TRUE(Pump([&] { return !TextCards("q1").empty(); }));
  standin->Stop();  // returns although the model's answer is still open
  model.Release();
  EXPECT_EQ(Contents("q1"), std::vector<std::string>{"第一句，"});
}

// A model that cannot answer: the user still gets a whole, polite answer.
struct Failure {
  std::string name;
  test::FakeChatCompletions::Script script;
  std::vector<std::string> deltas;
  std::string url;  // "" the fake's address; "closed" a port nobody listens on; else as given
  std::string finalText;
  std::string logged;  // in the stand-in's log
  friend void PrintTo(const Failure& row, std::ostream* os) { *os << row.name; }
};

class LlmFailure : public LlmFixture, public ::testing::WithParamInterface<Failure> {};

std::string ClosedPortUrl() {
  boost::asio::io_context io;
  boost::asio::ip::tcp::acceptor acceptor(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
  const auto port = acceptor.local_endpoint().port();
  acceptor.close();
  return "http://127.0.0.1:" + std::to_string(port) + "/v1/chat/completions";
}

TEST_P(LlmFailure, EndsTheStreamWithAPoliteText) {
  const auto& row = GetParam();
  model.SetScript(row.script, row.deltas);
  StartWithModel(row.url.empty() ? model.Url() : row.url == "closed" ? ClosedPortUrl() : row.url);
  Ask("我的血压有点高", "q1");
  ASSERT_TRUE(WaitForFinalCard("q1"));
  EXPECT_EQ(Contents("q1").back(), row.finalText);
  EXPECT_EQ(Statuses("q1").back(), 2);
  bool logged = false;
  for (const auto& line : StandInLines()) logged = logged || line.find(row.logged) != std::string::npos;
  EXPECT_TRUE(logged) << row.logged;
  EXPECT_FALSE(KeyLogged());

  // The next question is forwarded again: one failure does not stick.
  const size_t before = model.requests().size();
  model.SetScript(test::FakeChatCompletions::Script::Stream, {"好的。"});
  Ask("再问一次", "q2");
  ASSERT_TRUE(WaitForFinalCard("q2"));
  if (row.url.empty()) {
    EXPECT_EQ(model.requests().size(), before + 1);
    EXPECT_EQ(Contents("q2").back(), "好的。");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, LlmFailure,
    ::testing::Values(
        Failure{"ServerError", test::FakeChatCompletions::Script::Fail, {}, "",
                standins::AnswerBook::ErrorAnswer(), "status 500"},
        Failure{"BrokenOff", test::FakeChatCompletions::Script::BreakOff, {"血压高要", "少吃盐。"}, "",
                "血压高要" + standins::AnswerStreamer::BrokenOffNote(), "broke off"},
        Failure{"Unreachable", test::FakeChatCompletions::Script::Stream, {}, "closed",
                standins::AnswerBook::ErrorAnswer(), "cannot connect"},
        Failure{"NotHttp", test::FakeChatCompletions::Script::Stream, {}, "https://127.0.0.1:9/v1/chat/completions",
                standins::AnswerBook::ErrorAnswer(), "must start with http://"}),
    test::RowName());

// The event stream read in pieces of every size gives the same events.
TEST(LlmEventStream, PiecesOfAnySizeGiveTheSameEvents) {
  const std::string stream =
      "data: {\"a\":1}\n\n"
      ": a comment\n\n"
      "event: message\r\ndata: first line\r\ndata: second line\r\n\r\n"
      "id: 7\ndata:[DONE]\n\n"
      "data: unfinished";
  const std::vector<std::string> expected = {"{\"a\":1}", "first line\nsecond line", "[DONE]"};
  for (size_t size = 1; size <= stream.size(); ++size) {
    SCOPED_TRACE(size);
    standins::SseReader reader;
    std::vector<std::string> events;
    for (size_t at = 0; at < stream.size(); at += size) {
      for (auto& event : reader.Feed(std::string_view(stream).substr(at, size))) events.push_back(std::move(event));
    }
    EXPECT_EQ(events, expected);
  }
}

}  // namespace
