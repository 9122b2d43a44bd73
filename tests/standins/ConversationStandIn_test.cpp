// The conversation stand-in against the layer's own conversation client and dispatcher, and against
// a bare WebSocket client that does not acknowledge, over loopback.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/time.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include "AnswerBook.h"
#include "ConversationStandInFixture.h"
#include "avatar/VirtualHumanMgr.h"
#include "conversation/WebSocketClient.h"
#include "support/RowName.h"

namespace {

using StandIn = ConversationStandInFixture;

TEST_F(StandIn, QuestionIsAnsweredWithAStreamOfGrowingCardsEndingWithRelatedQuestions) {
  Chat();
  StartStandIn();
  ConnectToStandIn();
  const std::string question = "最近总是失眠，晚上睡不着怎么办？";
  const standins::AnswerBook book;
  const auto& topic = book.Find(question);
  ASSERT_EQ(topic.name, "sleep");
  Ask(question, "q1");
  ASSERT_TRUE(WaitForFinalCard("q1"));

  const auto cards = TextCards("q1");
  ASSERT_GE(cards.size(), 3u) << "a stream of several chunks";
  std::string previous;
  for (size_t i = 0; i < cards.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Str(cards[i], "messageId"), Str(cards[0], "messageId"));
    const std::string content = Str(cards[i], "content");
    EXPECT_GT(content.size(), previous.size());
    EXPECT_EQ(content.compare(0, previous.size(), previous), 0) << "each card holds the text so far";
    EXPECT_EQ(cards[i].at("isEndStatue").as_int64(), i + 1 == cards.size() ? 2 : 1);
    previous = content;
  }
  EXPECT_EQ(previous, topic.answer);
  EXPECT_EQ(Str(cards.back(), "needShowDetail"), "1");
  EXPECT_EQ(Str(cards.back(), "healthLabel"), topic.healthLabel);

  // The related questions come just before the final card.
  const auto all = Cards();
  ASSERT_GE(all.size(), 2u);
  ASSERT_EQ(all[all.size() - 2].kind, "associate_inputs");
  std::vector<std::string> associates;
  for (const auto& q : all[all.size() - 2].card.at("associates").as_array()) associates.emplace_back(q.as_string());
  EXPECT_EQ(associates, topic.simQues);

  EXPECT_EQ(client().ChatCountdownDic().count("q1"), 0u) << "the answer stopped the waiting countdown";
  EXPECT_TRUE(Pump([&] { return standin->PendingReplies() == 0; })) << "every chunk was acknowledged";
  EXPECT_EQ(standin->QuestionsReceived(), 1u);
  EXPECT_EQ(ReplyErrors(), std::vector<std::string>{});
}

// Follow-up requests of the host for an answered question: each is answered under its own
// countdown name.
struct FollowUp {
  std::string name;
  std::string action;
  std::string payload;
  std::string countdown;
  int finalStatus;  // the last card's isEndStatue: 0 a whole text, 2 a stream
  friend void PrintTo(const FollowUp& row, std::ostream* os) { *os << row.name; }
};

class StandInFollowUp : public StandIn, public ::testing::WithParamInterface<FollowUp> {};

TEST_P(StandInFollowUp, IsAnsweredUnderItsCountdownName) {
  const auto& row = GetParam();
  Chat();
  StartStandIn();
  ConnectToStandIn();
  const std::string question = "高血压平时要注意什么？";
  Ask(question, "q1");
  ASSERT_TRUE(WaitForFinalCard("q1"));
  Receive(row.action, row.payload);
  ASSERT_TRUE(Pump([&] {
    auto cards = TextCards(row.countdown);
    return !cards.empty() && cards.back().at("isEndStatue").as_int64() == row.finalStatus;
  }));
  const standins::AnswerBook book;
  const auto& topic = book.Find(question);
  const std::string expected = row.action == "send_request_detail_from_app" ? topic.detail
                               : row.action == "send_normal_answer"          ? topic.answer
                                                                             : topic.chineseMedicine;
  EXPECT_EQ(Str(TextCards(row.countdown).back(), "content"), expected);
  EXPECT_EQ(client().ChatCountdownDic().count(row.countdown), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, StandInFollowUp,
    ::testing::Values(FollowUp{"Detail", "send_request_detail_from_app", R"({"questionId":"q1"})", "q1_longAnswer", 0},
                      FollowUp{"Normal", "send_normal_answer", R"({"questionId":"q1"})", "q1_normalAnswer", 2},
                      FollowUp{"ChineseMedicine", "send_bottomtype_request_from_app",
                               R"({"questionId":"q1","bottomExtraType":1})", "q1_chineseMedAnswer", 2}),
    test::RowName());

TEST_F(StandIn, HeartbeatsAreAnsweredAndTheConnectionStays) {
  StartStandIn();
  ConnectToStandIn();
  for (size_t beat = 1; beat <= 3; ++beat) {
    t->Advance(5.01);
    ASSERT_TRUE(Pump([&] {
      return standin->HeartbeatsAnswered() == beat && client().m_ClientPingTimer && !client().m_ClientPingTimer->isTimer;
    })) << "heartbeat " << beat;
    t->Advance(2.5);
  }
  EXPECT_FALSE(Logged("ReConnect"));
  EXPECT_EQ(client().State(), engine::WebSocketState::Open);
}

TEST_F(StandIn, UnansweredHeartbeatMakesTheClientReconnectAndAnnounceAgain) {
  StartStandIn();
  ConnectToStandIn();
  standin->SetAnsweringHeartbeats(false);
  t->Advance(5.01);
  ASSERT_TRUE(Pump([&] { return standin->HeartbeatsReceived() == 1; }));
  t->Advance(2.1);
  EXPECT_TRUE(Logged("ReConnect"));
  standin->SetAnsweringHeartbeats(true);
  ASSERT_TRUE(Pump([&] { return standin->ConnectionsAccepted() == 2; }));
  ASSERT_TRUE(WaitOpen());
  t->Advance(5.01);
  ASSERT_TRUE(Pump([&] { return standin->HeartbeatsAnswered() == 1; })) << "the new connection is answered";
  EXPECT_EQ(standin->HeartbeatsReceived(), 2u);
}

TEST_F(StandIn, FirstRunGuideGoesFromTheWelcomeToTheGuideCards) {
  StartStandIn();
  ConnectToStandIn();
  EXPECT_TRUE(Logged("欢迎语")) << "the welcome came when the user went online";

  client().SendGuide();  // the assistant is free: the first-run guide speeches start
  ASSERT_TRUE(Pump([&] { return VirtualHumanMgr::isFirstGuideSpeech.get(); }));
  EXPECT_TRUE(VirtualHumanMgr::firstGuideFlag.get());

  client().SendGuide();  // carries the first-guide flag back: the first guide card
  ASSERT_TRUE(Pump([&] {
    const auto& ack = WebSocketClient::guideAckDTO.get();
    return ack && ack->type == "问卷";
  }));
  EXPECT_EQ(WebSocketClient::guideAckDTO.get()->taskNum, 1);
  EXPECT_FALSE(VirtualHumanMgr::firstGuideFlag.get());

  client().SendGuide();  // the next guide card
  ASSERT_TRUE(Pump([&] {
    const auto& ack = WebSocketClient::guideAckDTO.get();
    return ack && ack->taskNum == 3;
  }));
  EXPECT_TRUE(Pump([&] { return standin->PendingReplies() == 0; }));
  EXPECT_EQ(ReplyErrors(), std::vector<std::string>{});
}

// Every item kind the stand-in can send is one the dispatcher takes without a complaint, in chat
// mode (cards) and on the avatar (screens).
struct ItemRow {
  std::string name;
  std::string kind;
  bool chat;
  friend void PrintTo(const ItemRow& row, std::ostream* os) { *os << row.name; }
};

class StandInItem : public StandIn, public ::testing::WithParamInterface<ItemRow> {};

TEST_P(StandInItem, IsTakenByTheDispatcherWithoutAnError) {
  const auto& row = GetParam();
  if (row.chat) Chat();
  StartStandIn();
  ConnectToStandIn();
  const size_t before = standin->Acknowledged().size();
  ASSERT_TRUE(standin->SendItem(row.kind));
  // The acknowledgement leaves before the items are walked, within the same handling.
  ASSERT_TRUE(Pump([&] { return standin->Acknowledged().size() > before; }));
  t->Frame();
  EXPECT_TRUE(Logged("\"type\":\"" + row.kind + "\"")) << "the item arrived";
  EXPECT_EQ(ReplyErrors(), std::vector<std::string>{});
}

std::vector<ItemRow> ItemRows() {
  std::vector<ItemRow> rows;
  const auto kinds = standins::ConversationServer::ItemKinds();
  for (size_t i = 0; i < kinds.size(); ++i) {
    for (bool chat : {true, false}) {
      rows.push_back({"Kind" + std::string(i < 10 ? "0" : "") + std::to_string(i) + (chat ? "InChat" : "OnAvatar"),
                      kinds[i], chat});
    }
  }
  return rows;
}

INSTANTIATE_TEST_SUITE_P(EveryKind, StandInItem, ::testing::ValuesIn(ItemRows()), test::RowName());

TEST(StandInItems, UnknownKindIsRefused) {
  standins::ConversationServer server;
  EXPECT_FALSE(server.SendItem("没有这种"));
  EXPECT_FALSE(server.SendItem(""));
}

// A bare client that reads what the server sends and acknowledges only when told to.
class BareClient {
 public:
  explicit BareClient(uint16_t port) : ws_(io_) {
    namespace asio = boost::asio;
    asio::ip::tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), port);
    ws_.next_layer().connect(endpoint);
    timeval limit{20, 0};  // a server that says nothing fails the test instead of hanging it
    setsockopt(ws_.next_layer().native_handle(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ws_.handshake("127.0.0.1", "/ws");
  }
  void Send(int kind, const std::string& replyId = "") {
    boost::json::object message{{"msgType", kind},
                                {"replyId", replyId},
                                {"firstGuideFlag", false},
                                {"aiConsultationRecord", boost::json::object{{"userId", "u7"}, {"deviceId", "d7"}}},
                                {"aiVersion", "1.0.0"}};
    if (kind == 11) {
      message["aiConsultationRecord"].as_object()["actions"] = boost::json::array{
          boost::json::object{{"type", "M"}, {"data", boost::json::object{{"meaning", "用户上线"}, {"params", boost::json::object{}}}}}};
    }
    ws_.write(boost::asio::buffer(boost::json::serialize(message)));
  }
  // Sends a heartbeat and gives everything the server sent before its answer.
  std::vector<boost::json::object> ReadUpToHeartbeat() {
    Send(4);
    std::vector<boost::json::object> frames;
    for (;;) {
      boost::beast::flat_buffer buffer;
      ws_.read(buffer);
      auto frame = boost::json::parse(boost::beast::buffers_to_string(buffer.data())).as_object();
      if (frame.at("msgType").as_int64() == 4) return frames;
      frames.push_back(std::move(frame));
    }
  }
  void Close() { ws_.close(boost::beast::websocket::close_code::normal); }

 private:
  boost::asio::io_context io_;
  boost::beast::websocket::stream<boost::asio::ip::tcp::socket> ws_;
};

TEST(StandInAcknowledgements, UnacknowledgedRepliesComeAgainOnTheNextConnectionAndAcknowledgedOnesDoNot) {
  standins::ConversationServer server;
  std::string welcomeId;
  {
    BareClient first(server.port());
    first.Send(1);
    first.Send(11);
    const auto frames = first.ReadUpToHeartbeat();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].at("msgType").as_int64(), 6);
    EXPECT_EQ(frames[0].at("msgData").at(0).at("type").as_string(), "欢迎语");
    welcomeId = std::string(frames[0].at("replyId").as_string());
    first.Close();  // without acknowledging
  }
  EXPECT_EQ(server.PendingReplies(), 1u);
  {
    BareClient second(server.port());
    second.Send(1);
    const auto frames = second.ReadUpToHeartbeat();
    ASSERT_EQ(frames.size(), 1u) << "the welcome again, and only once";
    EXPECT_EQ(frames[0].at("replyId").as_string(), welcomeId);
    second.Send(7, welcomeId);
    EXPECT_TRUE(second.ReadUpToHeartbeat().empty());
    second.Close();
  }
  EXPECT_EQ(server.PendingReplies(), 0u);
  EXPECT_EQ(server.Acknowledged(), std::vector<std::string>{welcomeId});
  {
    BareClient third(server.port());
    third.Send(1);
    third.Send(11);
    EXPECT_TRUE(third.ReadUpToHeartbeat().empty()) << "nothing pending, and the welcome is given once per user";
    third.Close();
  }
}

// The handshake: any path; a token in the address, when there is one, must not be empty.
struct HandshakeRow {
  std::string name;
  std::string target;
  bool upgrade;
  unsigned status;  // 101 accepted
  friend void PrintTo(const HandshakeRow& row, std::ostream* os) { *os << row.name; }
};

class StandInHandshake : public ::testing::TestWithParam<HandshakeRow> {};

TEST_P(StandInHandshake, AcceptsOrRefuses) {
  namespace http = boost::beast::http;
  const auto& row = GetParam();
  standins::ConversationServer server;
  boost::asio::io_context io;
  boost::asio::ip::tcp::socket socket(io);
  socket.connect({boost::asio::ip::make_address("127.0.0.1"), server.port()});
  http::request<http::empty_body> request{http::verb::get, row.target, 11};
  request.set(http::field::host, "127.0.0.1");
  if (row.upgrade) {
    request.set(http::field::connection, "Upgrade");
    request.set(http::field::upgrade, "websocket");
    request.set(http::field::sec_websocket_version, "13");
    request.set(http::field::sec_websocket_key, "dGhlIHNhbXBsZSBub25jZQ==");
  }
  http::write(socket, request);
  boost::beast::flat_buffer buffer;
  http::response_parser<http::string_body> response;
  response.skip(row.status == 101);  // a switching response has no body to wait for
  http::read_header(socket, buffer, response);
  EXPECT_EQ(response.get().result_int(), row.status);
}

INSTANTIATE_TEST_SUITE_P(Rows, StandInHandshake,
                         ::testing::Values(HandshakeRow{"AnyPath", "/some/where", true, 101},
                                           HandshakeRow{"WithToken", "/ws?userId=u1&token=abc", true, 101},
                                           HandshakeRow{"EmptyToken", "/ws?userId=u1&token=", true, 401},
                                           HandshakeRow{"PlainHttp", "/ws", false, 400}),
                         test::RowName());

}  // namespace
