// What the backend's replies leave behind outside the events: the logged reply with its secrets
// masked, and the assistant's name in the profile and in the next question.
#include <gtest/gtest.h>

#include <string>

#include "HttpFixture.h"
#include "conversation/WebSocketClient.h"
#include "support/RowName.h"

namespace {

using Replies = HttpFixture;

TEST_F(Replies, TheLoggedReplyHidesTokensAndSpeechAccountValues) {
  Login();
  backend.AnswerAll(Reply::Json(
      R"({"code":0,"msg":"ok","userToken":"other-tok-1","data":{"vcn":"x5","APPID":"app-123","APISecret":"sec-456",)"
      R"("apiKey":"key-789","note":"{\"UserToken\":\"inner-tok-2\"}"}})"));
  network().DoHttp<HttpMessage::GetVoiceConfCallBackMessage>(HttpMessage::GetVoiceConfMessage());
  ASSERT_TRUE(Settle());
  ASSERT_EQ(log.Count("content:"), 1u);
  for (const auto& line : log.lines()) {
    for (const char* secret : {"other-tok-1", "app-123", "sec-456", "key-789", "inner-tok-2"}) {
      EXPECT_EQ(line.find(secret), std::string::npos) << secret << " in " << line;
    }
  }
  EXPECT_TRUE(log.Contains(R"("vcn":"x5")")) << "only the secrets are masked";
  EXPECT_EQ(events, std::vector<std::string>{"VoiceConf(x5)"}) << "the handler gets the real reply";
}

TEST_F(Replies, AReplyThatIsNotJsonIsMaskedByItsKeys) {
  Login();
  backend.AnswerAll(Reply::Json(R"({"code":0,"APISecret":"sec-456", "userToken": "tok-9")"));
  network().QueryVirtualHuman();
  ASSERT_TRUE(Settle());
  ASSERT_EQ(log.Count("content:"), 1u);
  EXPECT_FALSE(log.Contains("sec-456"));
  EXPECT_FALSE(log.Contains("tok-9"));
  EXPECT_EQ(log.Count("is not valid"), 1u);
}

TEST_F(Replies, TheNameReachesTheProfileAndTheNextQuestion) {
  Login();
  ASSERT_TRUE(test::PumpUntil([this] { t->Frame(); },
                              [] { return WebSocketClient::Instance()->State() == engine::WebSocketState::Open; }));
  backend.AnswerAll(Reply::Json(R"({"code":0,"data":{"virtualHumanName":"小薇"}})"));
  network().QueryVirtualHuman();
  ASSERT_TRUE(Settle());
  EXPECT_EQ(ProjectData::m_UserInfo.get()->UserName(), "小薇");
  EXPECT_NE(data().UserInfoDic["u1"].find("小薇"), std::string::npos) << "the profile is saved";
  Receive("send_msg_from_app", "你好");
  // The question, among whatever else the socket sends meanwhile (its announcement, heartbeats).
  boost::json::value question;
  const bool arrived = test::PumpUntil([] {}, [&] {
    for (const auto& f : conversation.frames()) {
      auto frame = boost::json::parse(f.data);
      if (frame.at("msgType") == 2 && frame.at("aiConsultationRecord").at("content") == "你好") {
        question = frame;
        return true;
      }
    }
    return false;
  });
  ASSERT_TRUE(arrived);
  EXPECT_EQ(question.at("virtualHumanName"), "小薇");
}

struct NameRow {
  const char* name;
  const char* reply;
};

void PrintTo(const NameRow& row, std::ostream* os) { *os << row.name; }

class NameWithout : public HttpFixture, public ::testing::WithParamInterface<NameRow> {};

TEST_P(NameWithout, KeepsTheAssistantsName) {
  Login();
  ProjectData::m_UserInfo.get()->UserName("Nova");
  backend.AnswerAll(Reply::Json(GetParam().reply));
  network().QueryVirtualHuman();
  ASSERT_TRUE(Settle());
  EXPECT_EQ(ProjectData::m_UserInfo.get()->UserName(), "Nova");
  EXPECT_NE(data().UserInfoDic["u1"].find("Nova"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Rows, NameWithout,
                         ::testing::Values(NameRow{"NullName", R"({"code":0,"data":{"virtualHumanName":null}})"},
                                           NameRow{"EmptyName", R"({"code":0,"data":{"virtualHumanName":""}})"},
                                           NameRow{"NoNameMember", R"({"code":0,"data":{}})"},
                                           NameRow{"NoData", R"({"code":0})"}),
                         test::RowName());

TEST_F(Replies, ANameForAUserWhoIsNoLongerCurrentIsDropped) {
  Login();
  backend.SetScript([](const test::LoopbackHttpServer::Request& r) {
    if (r.Header("userToken") == "tok-1") return Reply::Json(R"({"code":0,"data":{"virtualHumanName":"Alice"}})");
    return Reply::Json(R"({"code":87421})");
  });
  network().QueryVirtualHuman();
  // Another user logs in before the answer is in.
  Receive("native_send_init_data", Init("u2", ""));
  Receive("native_send_init_data", Init("u2", "tok-2"));
  ASSERT_EQ(ProjectData::m_UserInfo.get()->UserId(), "u2");
  ASSERT_TRUE(Settle());
  EXPECT_NE(ProjectData::m_UserInfo.get()->UserName(), "Alice");
  EXPECT_EQ(data().UserInfoDic["u2"].find("Alice"), std::string::npos);
  EXPECT_TRUE(log.Contains("no longer current"));
}

// ---- the calls the rest of the layer makes ----

struct TokenRow {
  const char* name;
  const char* token;
  bool queries;
};

void PrintTo(const TokenRow& row, std::ostream* os) { *os << row.name; }

class TokenSetter : public HttpFixture, public ::testing::WithParamInterface<TokenRow> {};

TEST_P(TokenSetter, AsksForTheNameAndTheBookingWithARealTokenOnly) {
  const auto& row = GetParam();
  Receive("native_send_init_data", Init("u1", ""));
  ASSERT_TRUE(Settle());
  const size_t before = backend.RequestCount();
  log.Clear();
  data().UserToken(row.token);
  EXPECT_EQ(data().UserToken(), row.token);
  ASSERT_TRUE(Settle());
  std::vector<std::string> targets;
  for (const auto& r : RequestsFrom(before)) targets.push_back(r.target);
  std::sort(targets.begin(), targets.end());
  if (row.queries) {
    EXPECT_EQ(targets, (std::vector<std::string>{"/cooperation/app/userStatus/queryCheckupAppointment",
                                                 "/cooperation/app/userStatus/queryVirtualHuman"}));
    for (const auto& r : RequestsFrom(before)) EXPECT_EQ(r.Header("userToken"), row.token) << "the token just stored";
  } else {
    EXPECT_TRUE(targets.empty());
    EXPECT_FALSE(log.Contains("parameters:"));
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, TokenSetter,
                         ::testing::Values(TokenRow{"RealToken", "tok-7", true},
                                           TokenRow{"GuestToken", "noLoginToken", false},
                                           TokenRow{"NoToken", "", false}),
                         test::RowName());

struct ChatRow {
  const char* name;
  bool review;
};

void PrintTo(const ChatRow& row, std::ostream* os) { *os << row.name; }

class ChatOpens : public HttpFixture, public ::testing::WithParamInterface<ChatRow> {};

TEST_P(ChatOpens, AsksForTodaysTopicsOneSecondLaterUnlessInReview) {
  Login();
  VirtualHumanMgr::Instance()->IsReview(GetParam().review);
  constexpr const char* kTopics = "cooperation/app/userStatus/queryTopicCard webMethod:GET";
  ui().ShowOrHideBtns("1");
  t->Advance(0.99);
  EXPECT_FALSE(log.Contains(kTopics));
  t->Advance(0.02);
  EXPECT_EQ(log.Count(kTopics), GetParam().review ? 0u : 1u);
}

INSTANTIATE_TEST_SUITE_P(Rows, ChatOpens,
                         ::testing::Values(ChatRow{"Normal", false}, ChatRow{"Review", true}), test::RowName());

}  // namespace
