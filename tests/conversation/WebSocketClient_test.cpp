#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "ConversationFixture.h"
#include "avatar/VirtualHumanMgr.h"
#include "conversation/WSMsgType.h"
#include "platform/Utf8.h"
#include "screens/UIMgr.h"

namespace {

using Socket = ConversationFixture;

// Answers each heartbeat with a heartbeat.
void AnswerHeartbeats(test::LoopbackWebSocketServer& server) {
  server.SetResponder([](const test::LoopbackWebSocketServer::Frame& f) {
    std::vector<test::LoopbackWebSocketServer::Frame> out;
    if (f.data.find("\"msgType\":4,") != std::string::npos) out.push_back({0, R"({"msgType":4})", false});
    return out;
  });
}

TEST_F(Socket, EveryOpenAnnouncesTheUserInOrder) {
  Login(server.Url("/ws"));
  ASSERT_TRUE(WaitOpen());
  ASSERT_TRUE(server.WaitForFrames(2));
  auto frames = Received();
  EXPECT_EQ(Kind(frames[0]), WSMsgType::CONNECT);
  EXPECT_EQ(Kind(frames[1]), WSMsgType::USER_STATUS_SEND);
  EXPECT_EQ(frames[1].at("aiConsultationRecord").at("actions").at(0).at("data").at("meaning").as_string(), "用户上线");
  EXPECT_EQ(frames[0].at("aiConsultationRecord").at("userId").as_string(), "u1");
  EXPECT_EQ(frames[0].at("aiConsultationRecord").at("deviceId").as_string(), "d1");
  EXPECT_TRUE(log.Contains("Connected: " + server.Url("/ws")));
}

TEST_F(Socket, FramesHaveTheExactShape) {
  Login(server.Url("/ws"));
  ASSERT_TRUE(WaitOpen());
  ASSERT_TRUE(server.WaitForFrames(2));
  EXPECT_EQ(server.frames()[0].data,
            R"({"msgType":1,"replyId":"","firstGuideFlag":false,"aiConsultationRecord":{"userId":"u1","deviceId":"d1",)"
            R"("content":null,"questionId":null},"silentCardType":0,"virtualHumanName":null,"langType":null,)"
            R"("professionalMessageNum":0,"aiVersion":"1.0.0","guideAckDTO":null})");
  Receive("send_msg_from_app_new", R"({"messageText":"头疼怎么办","questionId":"q1"})");
  ASSERT_TRUE(server.WaitForFrames(3));
  EXPECT_EQ(server.frames()[2].data,
            R"({"msgType":2,"replyId":"","firstGuideFlag":false,"aiConsultationRecord":{"userId":"u1","deviceId":"d1",)"
            R"("content":"头疼怎么办","questionId":"q1"},"silentCardType":0,"virtualHumanName":"Vessa",)"
            R"("langType":"温婉贴心","professionalMessageNum":0,"aiVersion":"1.0.0","guideAckDTO":null})");
  EXPECT_EQ(client().ChatCountdownDic().count("q1"), 1u);
  Receive("send_request_detail_from_app", R"({"questionId":"q1"})");
  ASSERT_TRUE(server.WaitForFrames(4));
  auto detail = Received()[3];
  EXPECT_EQ(detail.at("aiConsultationRecord").at("qaType").as_int64(), 1);
  EXPECT_TRUE(detail.at("aiConsultationRecord").at("content").is_null());
  EXPECT_EQ(client().ChatCountdownDic().count("q1_longAnswer"), 1u);
}

TEST_F(Socket, AnsweredHeartbeatsKeepOneConnection) {
  AnswerHeartbeats(server);
  Login(server.Url("/ws"));
  ASSERT_TRUE(WaitOpen());
  for (int beat = 1; beat <= 3; ++beat) {
    t->Advance(5.01);
    ASSERT_TRUE(server.WaitForFrames(2 + beat));
    // Let the answer arrive before the 2-second watch runs out.
    ASSERT_TRUE(Pump([&] { return client().m_ClientPingTimer && !client().m_ClientPingTimer->isTimer; }));
    t->Advance(2.5);
  }
  EXPECT_EQ(server.acceptedCount(), 1u);
  EXPECT_FALSE(log.Contains("ReConnect"));
}

TEST_F(Socket, SilentServerIsLeftAndReconnectedOnce) {
  Login(server.Url("/ws"));
  ASSERT_TRUE(WaitOpen());
  server.SetAnswering(false);
  t->Advance(5.01);  // heartbeat
  ASSERT_TRUE(server.WaitForFrames(3));
  t->Advance(1.9);
  EXPECT_EQ(server.acceptedCount(), 1u);
  t->Advance(0.2);  // no answer within 2 s: close and reconnect
  EXPECT_EQ(log.Count("ReConnect"), 1u);
  ASSERT_TRUE(server.WaitForAccepted(2));
  ASSERT_TRUE(WaitOpen());
  ASSERT_TRUE(server.WaitForFrames(5));
  auto frames = Received();
  EXPECT_EQ(Kind(frames[3]), WSMsgType::CONNECT);
  EXPECT_EQ(Kind(frames[4]), WSMsgType::USER_STATUS_SEND);
  t->Advance(1.1);
  EXPECT_FALSE(client().lockReconnect);
  EXPECT_EQ(server.acceptedCount(), 2u);
}

TEST_F(Socket, TwoErrorsGiveOneBrokenNoticeAndTheNextOpenOneRestoredNotice) {
  VirtualHumanMgr::Instance()->IsChat(true);
  test::LoopbackWebSocketServer closed;
  const std::string dead = closed.Url("/ws");
  closed.Stop();
  Login(dead);
  ASSERT_TRUE(Pump([&] { return log.Count("Error: ") >= 1; }));
  client().Connect();
  ASSERT_TRUE(Pump([&] { return log.Count("Error: ") >= 2; }));
  EXPECT_EQ(CardsWith("网络异常"), 1u);
  EXPECT_TRUE(VirtualHumanMgr::isSendNetworkState);
  client().address = server.Url("/ws");
  client().Connect();
  ASSERT_TRUE(WaitOpen());
  EXPECT_EQ(CardsWith("网络已恢复正常"), 1u);
  EXPECT_FALSE(VirtualHumanMgr::isSendNetworkState);
}

TEST_F(Socket, RepliesAreDroppedWithoutTokenOrWhileDressingUp) {
  Login(server.Url("/ws"));
  ASSERT_TRUE(WaitOpen());
  VirtualHumanMgr::isDressup = true;
  client().HandleText(R"({"msgType":3,"replyId":"r1"})");
  EXPECT_EQ(log.Count("接受消息return不处理"), 1u);
  VirtualHumanMgr::isDressup = false;
  data().UserToken("");
  client().HandleText(R"({"msgType":3,"replyId":"r1"})");
  EXPECT_EQ(log.Count("接受消息return不处理"), 2u);
  EXPECT_EQ(WebSocketClient::replyId.get(), "");
}

TEST_F(Socket, BadFramesChangeNothing) {
  Login(server.Url("/ws"));
  ASSERT_TRUE(WaitOpen());
  for (const char* frame : {"not json", "[1,2]", R"({"noType":1})", R"({"msgType":"x"})", R"({"msgType":1.5})",
                            R"({"msgType":99999999999})", ""}) {
    client().HandleText(frame);
  }
  EXPECT_EQ(client().State(), engine::WebSocketState::Open);
  EXPECT_EQ(WebSocketClient::replyId.get(), "");
}

TEST_F(Socket, CountdownGivesOneWaitingCardAndAnEarlyAnswerCancelsIt) {
  Login(server.Url("/ws"));
  ASSERT_TRUE(WaitOpen());
  client().m_HeartCheckTimer->InterruptTimer();  // time jumps faster than a heartbeat answer travels
  Receive("send_msg_from_app_new", R"({"messageText":"a","questionId":"q1"})");
  Receive("send_msg_from_app_new", R"({"messageText":"b","questionId":"q2"})");
  t->Run(10, 1);
  client().RemoveTenSecondCountDown("q2");
  t->Run(19.9, 1);
  EXPECT_EQ(CardsWith("正在加载"), 0u);
  t->Run(0.3, 0.1);
  EXPECT_EQ(CardsWith("正在加载"), 1u);
  EXPECT_EQ(CardsWith(R"(\\\"questionId\\\":\\\"q1\\\")"), 1u);
  t->Run(60, 1);
  EXPECT_EQ(CardsWith("正在加载"), 1u);
  EXPECT_TRUE(client().ChatCountdownDic().empty());
}

TEST_F(Socket, AskingAgainRestartsTheCountdown) {
  Login(server.Url("/ws"));
  ASSERT_TRUE(WaitOpen());
  client().m_HeartCheckTimer->InterruptTimer();  // time jumps faster than a heartbeat answer travels
  Receive("send_msg_from_app_new", R"({"messageText":"a","questionId":"q1"})");
  t->Run(20, 1);
  Receive("send_msg_from_app_new", R"({"messageText":"a","questionId":"q1"})");
  t->Run(20, 1);
  EXPECT_EQ(CardsWith("正在加载"), 0u);
  t->Run(11, 1);
  EXPECT_EQ(CardsWith("正在加载"), 1u);
}

TEST_F(Socket, QuestionWhileClosedSendsNothingAndNoticesWithItsId) {
  VirtualHumanMgr::Instance()->IsChat(true);
  data().UserToken("tok");  // logged in, but the socket never opened
  Receive("send_msg_from_app_new", R"({"messageText":"a","questionId":"q9"})");
  EXPECT_TRUE(client().ChatCountdownDic().empty());
  EXPECT_EQ(CardsWith("网络异常"), 1u);
  EXPECT_EQ(CardsWith(R"(\\\"questionId\\\":\\\"q9\\\")"), 1u);
}

TEST_F(Socket, LogoutClosesAndStopsTheHeartbeat) {
  Login(server.Url("/ws"));
  ASSERT_TRUE(WaitOpen());
  data().UserToken("");
  ASSERT_TRUE(Pump([&] { return client().State() == engine::WebSocketState::Closed; }));
  t->Run(20, 1);
  EXPECT_EQ(server.acceptedCount(), 1u);
  EXPECT_EQ(server.frames().size(), 2u) << "no heartbeat after logout";
}

TEST_F(Socket, GuideRequestsFollowTheirFlags) {
  Login(server.Url("/ws"));
  ASSERT_TRUE(WaitOpen());
  ASSERT_TRUE(server.WaitForFrames(2));
  VirtualHumanMgr::firstGuideFlag = true;
  client().SendGuide();
  client().SendGuide();
  UIMgr::m_CurrentUIForms = "SilentUIForms";
  client().SendGuide();  // nothing while the silent-period screen is current
  ASSERT_TRUE(server.WaitForFrames(4));
  auto frames = Received();
  EXPECT_EQ(frames.size(), 4u);
  EXPECT_TRUE(frames[2].at("firstGuideFlag").as_bool());
  EXPECT_FALSE(frames[3].at("firstGuideFlag").as_bool());
  EXPECT_TRUE(client().m_HeartCheckTimer);
  WebSocketClient::replyId = std::string();
  WebSocketClient::guideAckDTO = GuideAckDTO{};
  client().SendGuideFinish(false);
  EXPECT_FALSE(WebSocketClient::guideAckDTO.get().has_value());
}

}  // namespace

namespace {

TEST_F(ConversationFixture, SecureServerOfTheTestCaIsTrustedAndAnUntrustedOneFails) {
  test::TestCertificateAuthority ca;
  test::LoopbackWebSocketServer secure(ca.Issue({"localhost"}, {"127.0.0.1"}));
  io.reset();
  io = std::make_unique<engine::IoThread>(t->engine().queue(), ca.caFile());
  Login(secure.Url("/ws"));
  ASSERT_TRUE(WaitOpen());
  ASSERT_TRUE(secure.WaitForFrames(2));

  test::LoopbackWebSocketServer rogue(test::TestCertificateAuthority::SelfSigned({"localhost"}, {"127.0.0.1"}));
  client().address = rogue.Url("/ws");
  client().Connect();
  ASSERT_TRUE(Pump([&] { return log.Contains("Error: "); }));
  EXPECT_EQ(client().State(), engine::WebSocketState::Closed);
  EXPECT_TRUE(rogue.frames().empty());
}

}  // namespace

namespace {

// The forms a heartbeat answer's msgType may take, and forms that are no integer of 32 bits.
struct MsgTypeForm {
  const char* name;
  const char* frame;
  bool isHeartbeatAnswer;
};

const MsgTypeForm kMsgTypeForms[] = {
    {"Integer", R"({"msgType":4})", true},
    {"IntegralDouble", R"({"msgType":4.0})", true},
    {"Exponent", R"({"msgType":4e0})", true},
    {"Text", R"({"msgType":"4"})", true},
    {"TextWithPlus", R"({"msgType":"+4"})", true},
    {"TenBillion", R"({"msgType":1e10})", false},
    {"MinusThreeBillion", R"({"msgType":-3e9})", false},
    {"DoubleWrappingToFour", R"({"msgType":4294967300.0})", false},
    {"IntegerWrappingToFour", R"({"msgType":4294967300})", false},
    {"Uint64Max", R"({"msgType":18446744073709551615})", false},
    {"Fraction", R"({"msgType":4.5})", false},
    {"TextWithSpace", R"({"msgType":" 4"})", false},
    {"TextFraction", R"({"msgType":"4.0"})", false},
    {"TextWrappingToFour", R"({"msgType":"4294967300"})", false},
    {"EmptyText", R"({"msgType":""})", false},
    {"Null", R"({"msgType":null})", false},
    {"Bool", R"({"msgType":true})", false},
};

class MsgTypeForms : public ConversationFixture, public ::testing::WithParamInterface<MsgTypeForm> {};

TEST_P(MsgTypeForms, OnlyAnIntegerFourAnswersTheHeartbeat) {
  Login(server.Url("/ws"));
  ASSERT_TRUE(WaitOpen());
  t->Advance(5.01);  // heartbeat sent, the answer watch runs
  ASSERT_TRUE(client().m_ClientPingTimer && client().m_ClientPingTimer->isTimer);
  client().HandleText(GetParam().frame);
  EXPECT_EQ(client().m_ClientPingTimer->isTimer, !GetParam().isHeartbeatAnswer);
  EXPECT_EQ(log.Count("msgType that is not an integer"), GetParam().isHeartbeatAnswer ? 0u : 1u);
  EXPECT_EQ(client().State(), engine::WebSocketState::Open);
}

INSTANTIATE_TEST_SUITE_P(Socket, MsgTypeForms, ::testing::ValuesIn(kMsgTypeForms),
                         [](const ::testing::TestParamInfo<MsgTypeForm>& info) { return info.param.name; });

TEST_F(ConversationFixture, BinaryFrameIsLoggedAsAHexPrefixOfValidText) {
  Login(server.Url("/ws"));
  ASSERT_TRUE(WaitOpen());
  std::string bytes;
  for (int i = 0; i < 100; ++i) bytes.push_back(static_cast<char>(0xFF - i));
  server.Push(1, bytes, true);
  ASSERT_TRUE(Pump([&] { return log.Contains("Receive Bytes ("); }));
  std::string expected = "Receive Bytes (100): ";
  for (int i = 0; i < 32; ++i) {
    static constexpr char kHex[] = "0123456789abcdef";
    const int c = 0xFF - i;
    expected += kHex[c >> 4];
    expected += kHex[c & 0x0F];
  }
  expected += "...";
  std::vector<std::string> lines;
  for (const auto& line : log.lines()) {
    if (line.find("Receive Bytes (") != std::string::npos) lines.push_back(line);
  }
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], expected);
  EXPECT_EQ(engine::Utf8::Sanitize(lines[0]), lines[0]);
}

}  // namespace

namespace {

// A server that floods the conversation socket while the app runs no frames: the client holds no
// more than its bound, and once frames run every reply is handled, in order.
TEST_F(ConversationFixture, FloodWhileNoFramesRunIsHeldBackThenHandledInOrder) {
  Login(server.Url("/ws"));
  ASSERT_TRUE(WaitOpen());
  constexpr int kFrames = 48;
  constexpr size_t kFrameBytes = 512 * 1024;
  auto frame = [](int i) {
    std::string text = R"({"msgType":4,"n":)" + std::to_string(i) + R"(,"pad":")";
    text.append(kFrameBytes - text.size() - 2, 'x');
    return text + "\"}";
  };
  for (int i = 0; i < kFrames; ++i) server.Push(1, frame(i));
  const engine::WebSocketOptions bounds;
  engine::WebSocket& socket = *client().socket;
  ASSERT_TRUE(test::PumpUntil([] { std::this_thread::sleep_for(std::chrono::milliseconds(1)); },
                              [&] { return socket.unhandledBytes() >= bounds.maxUnhandledBytes; }));
  size_t most = 0;
  for (const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
       std::chrono::steady_clock::now() < until;) {
    most = std::max(most, socket.unhandledBytes());
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_LT(most, bounds.maxUnhandledBytes + kFrameBytes);
  EXPECT_EQ(log.Count(R"(Receive: {"msgType":4,"n":)"), 0u);

  ASSERT_TRUE(Pump([&] { return log.Count(R"(Receive: {"msgType":4,"n":)") >= static_cast<size_t>(kFrames); }));
  std::vector<std::string> order;
  for (const auto& line : log.lines()) {
    if (line.rfind(R"(Receive: {"msgType":4,"n":)", 0) == 0) order.push_back(line.substr(9, 40));
  }
  ASSERT_EQ(order.size(), static_cast<size_t>(kFrames));
  // Only the start of each line is compared: a log line may carry a bounded part of its payload.
  for (int i = 0; i < kFrames; ++i) {
    EXPECT_EQ(order[i].rfind(R"({"msgType":4,"n":)" + std::to_string(i) + ",", 0), 0u) << i;
  }
  EXPECT_EQ(client().State(), engine::WebSocketState::Open);
}

}  // namespace
