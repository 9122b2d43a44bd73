// How a backend call ends when the network, the server or the reply fails: the error step (tip and
// clip, not over a chat or the silent-period screen), nothing at all, or one logged failure.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "HttpFixture.h"
#include "support/RowName.h"

namespace {

using Failures = HttpFixture;

constexpr const char* kTip = "您好，当前手机网络异常，无法进行服务，请稍后再试。";

TEST_F(Failures, AServerErrorRunsTheErrorStepOnce) {
  Login();
  backend.AnswerAll(Reply::Status(500, R"({"code":0,"data":{"reservationId":"r"}})"));
  network().GetPhysicalExamOrderInfo();
  ASSERT_TRUE(Settle());
  EXPECT_TRUE(TipShown());
  EXPECT_EQ(ui().TusiText(), kTip);
  EXPECT_TRUE(ClipPlayed());
  EXPECT_TRUE(events.empty()) << "the body of an error status is not a reply";
  EXPECT_FALSE(log.Contains("content:"));
}

TEST_F(Failures, ARefusedConnectionRunsTheErrorStep) {
  Login();
  auto closed = std::make_unique<test::LoopbackHttpServer>();
  const std::string url = closed->Url("/");
  closed.reset();
  data().BaseUrl(url);
  network().QueryVirtualHuman();
  ASSERT_TRUE(Settle());
  EXPECT_TRUE(TipShown());
  EXPECT_TRUE(ClipPlayed());
}

TEST_F(Failures, AStalledReplyEndsAtTheTimeOutWithTheErrorStep) {
  Login();
  network().requestTimeout = std::chrono::milliseconds(300);
  backend.AnswerAll(Reply::Stalled(R"({"code":0,"data":{"pushFlag":true,"topicList":["a","b","c"]}})"));
  const size_t before = backend.RequestCount();
  network().GetTodayRecommendTopic();
  ASSERT_TRUE(backend.WaitForRequests(before + 1));
  EXPECT_EQ(network().CallsInFlight(), 1);
  ASSERT_TRUE(Settle());
  EXPECT_TRUE(TipShown());
  EXPECT_TRUE(events.empty());
}

TEST_F(Failures, AReplyThatIsNotJsonIsLoggedAndDropped) {
  Login();
  backend.AnswerAll(Reply::Json("<html>bad gateway</html>"));
  network().GetPhysicalExamOrderInfo();
  ASSERT_TRUE(Settle());
  EXPECT_TRUE(log.Contains("content:<html>bad gateway</html>"));
  EXPECT_EQ(log.Count("is not valid"), 1u);
  EXPECT_FALSE(ui().IsTusiShown());
  EXPECT_TRUE(events.empty());
}

TEST_F(Failures, ASuccessWithAnEmptyBodyDoesNothingAtAll) {
  Login();
  backend.AnswerAll(Reply::Status(200, ""));
  network().UpdateVirtualHuman("Nova");
  ASSERT_TRUE(Settle());
  EXPECT_FALSE(log.Contains("content:"));
  EXPECT_FALSE(log.Contains("is not valid"));
  EXPECT_FALSE(ui().IsTusiShown());
  EXPECT_TRUE(events.empty());
}

TEST_F(Failures, WithoutNetworkNothingIsSentAndTheTipShowsOnceWhileItShows) {
  Login();
  const size_t before = backend.RequestCount();
  engine::Device::SetReachable(false);
  VirtualHumanMgr::isSendNetworkState = false;
  network().GetPhysicalExamOrderInfo();
  EXPECT_TRUE(VirtualHumanMgr::isSendNetworkState.get());
  EXPECT_TRUE(TipShown());
  EXPECT_TRUE(ClipPlayed());
  tts().audioSource->Stop();
  network().QueryVirtualHuman();
  network().GetTodayRecommendTopic();
  EXPECT_FALSE(tts().audioSource->isPlaying()) << "the clip is not replayed while the tip shows";
  EXPECT_TRUE(TipShown());
  // Once the tip is gone, the next failure shows it again.
  ui().HideTusi();
  network().GetHealthManager();
  EXPECT_TRUE(TipShown());
  EXPECT_TRUE(ClipPlayed());
  EXPECT_EQ(network().CallsInFlight(), 0);
  EXPECT_FALSE(log.Contains("parameters:"));
  EXPECT_EQ(backend.RequestCount(), before);
}

struct QuietRow {
  const char* name;
  bool chat;
  const char* screen;
};

void PrintTo(const QuietRow& row, std::ostream* os) { *os << row.name; }

class QuietFailure : public HttpFixture, public ::testing::WithParamInterface<QuietRow> {};

TEST_P(QuietFailure, ShowsNoTipButReleasesThePendingStatusCheck) {
  const auto& row = GetParam();
  Login();
  VirtualHumanMgr::Instance()->IsChat(row.chat);
  UIMgr::ShowUIFormsAction.Raise(row.screen);
  tts().audioSource->Stop();
  backend.AnswerAll(Reply::Status(503));
  network().GetHealthMgeSchemeState(InAuditClickType::ImplementSchemeCard);
  EXPECT_EQ(UITopForms::m_InAuditClickType.get(), InAuditClickType::ImplementSchemeCard);
  ASSERT_TRUE(Settle());
  EXPECT_FALSE(ui().IsTusiShown());
  EXPECT_FALSE(tts().audioSource->isPlaying());
  EXPECT_EQ(UITopForms::m_InAuditClickType.get(), InAuditClickType::None);
  // The error step alone resets a pending check, whichever call failed.
  UITopForms::m_InAuditClickType = InAuditClickType::TodayPunchBtn;
  network().HttpErrorTodo();
  EXPECT_EQ(UITopForms::m_InAuditClickType.get(), InAuditClickType::None);
  EXPECT_FALSE(ui().IsTusiShown());
}

INSTANTIATE_TEST_SUITE_P(Rows, QuietFailure,
                         ::testing::Values(QuietRow{"ChatOpen", true, ""},
                                           QuietRow{"SilentScreen", false, "SilentUIForms"}),
                         test::RowName());

TEST_F(Failures, AHeaderValueWithALineBreakOrNulRefusesTheRequest) {
  for (const std::string& bad : {std::string("tok\r\nX-Evil: 1"), std::string("tok\n"), std::string("to\0k", 4)}) {
    Login();
    const size_t before = backend.RequestCount();
    data().UserToken("");
    data().UserToken(bad);
    network().GetHealthMgeSchemeState(InAuditClickType::TodayPunchBtn);
    EXPECT_EQ(UITopForms::m_InAuditClickType.get(), InAuditClickType::None) << "a refused check is no pending one";
    EXPECT_EQ(network().CallsInFlight(), 0);
    EXPECT_EQ(log.Count("refused: a header holds CR, LF or NUL"), 3u) << "the token setter's two queries and the check";
    EXPECT_FALSE(ui().IsTusiShown());
    EXPECT_EQ(backend.RequestCount(), before);
    data().UserToken("");
  }
}

TEST_F(Failures, ADeviceIdWithALineBreakRefusesEveryRequestThatCarriesIt) {
  Login();
  const size_t before = backend.RequestCount();
  data().deviceId = "d\r\nuserToken: other";
  network().GetTodayRecommendTopic();
  network().DoHttp<HttpMessage::GetVoiceConfCallBackMessage>(HttpMessage::GetVoiceConfMessage());
  EXPECT_EQ(log.Count("refused: a header holds CR, LF or NUL"), 2u);
  EXPECT_EQ(backend.RequestCount(), before);
}

// ---- replies that are wrong ----

struct BadReplyRow {
  const char* name;
  std::string body;
};

void PrintTo(const BadReplyRow& row, std::ostream* os) { *os << row.name; }

class BadReply : public HttpFixture, public ::testing::WithParamInterface<BadReplyRow> {};

TEST_P(BadReply, IsOneLoggedFailureAndChangesNothing) {
  Login();
  auto& profile = *ProjectData::m_UserInfo.get();
  profile.UserName("Vessa");
  Forget();
  backend.AnswerAll(Reply::Json(GetParam().body));
  network().QueryVirtualHuman();
  network().GetTodayRecommendTopic();
  network().GetPhysicalExamOrderInfo();
  ASSERT_TRUE(Settle());
  EXPECT_EQ(log.Count("is not valid"), 3u);
  EXPECT_TRUE(events.empty());
  EXPECT_FALSE(ui().IsTusiShown());
  EXPECT_EQ(ProjectData::m_UserInfo.get()->UserName(), "Vessa");
}

std::string Deep(int levels) { return std::string(levels, '[') + std::string(levels, ']'); }

INSTANTIATE_TEST_SUITE_P(
    Rows, BadReply,
    ::testing::Values(
        BadReplyRow{"CodeAsText", R"({"code":"0","data":{"virtualHumanName":"X","reservationId":"r"}})"},
        BadReplyRow{"DataAsArray", R"({"code":0,"data":[]})"},
        BadReplyRow{"NameAsNumber", R"({"code":0,"data":{"virtualHumanName":7,"pushFlag":1,"reservationId":1}})"},
        BadReplyRow{"WithoutCode", R"({"data":{"virtualHumanName":"X","pushFlag":true,"topicList":["a","b","c"],"reservationId":"r"}})"},
        BadReplyRow{"DeepNesting", R"({"code":0,"data":)" + Deep(5000) + "}"},
        // Several megabytes, still under the size bound, with one member of the wrong type at the end.
        BadReplyRow{"ManyMegabytes", R"({"msg":")" + std::string(5 * 1024 * 1024, 'x') + R"(","code":0,"data":{"virtualHumanName":false,"pushFlag":"y","reservationId":[]}})"},
        BadReplyRow{"TopLevelArray", R"([{"code":0}])"}),
    test::RowName());

TEST_F(Failures, AReplyLargerThanTheBoundIsAFailedRequest) {
  Login();
  network().maxReplyBytes = 1024;
  backend.AnswerAll(Reply::Json(R"({"code":0,"msg":")" + std::string(4096, 'x') + R"("})"));
  network().UpdateVirtualHuman("Nova");
  ASSERT_TRUE(Settle());
  EXPECT_TRUE(events.empty());
  EXPECT_TRUE(TipShown());
}

TEST_F(Failures, DestroyingTheManagerCancelsItsCallsAndReleasesTheStatusCheck) {
  Login();
  backend.AnswerAll(Reply::NoAnswer());
  const size_t before = backend.RequestCount();
  network().GetHealthMgeSchemeState(InAuditClickType::TodayPunchBtn);
  network().GetTodayRecommendTopic();
  ASSERT_TRUE(backend.WaitForRequests(before + 2));
  EXPECT_EQ(network().CallsInFlight(), 2);
  t->engine().Destroy(network().node());
  t->Frame();
  EXPECT_EQ(HttpMessage::NetWorkMgr::Instance(), nullptr);
  EXPECT_EQ(UITopForms::m_InAuditClickType.get(), InAuditClickType::None);
  EXPECT_TRUE(backend.WaitForClosedConnections(backend.ConnectionCount()));
  EXPECT_FALSE(ui().IsTusiShown());
}

}  // namespace
