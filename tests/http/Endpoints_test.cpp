// The seven backend calls on the wire (request line, headers in order, body) and what each kind of
// result code does with each of them.
#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "HttpFixture.h"
#include "support/RowName.h"

namespace {

using Names = std::vector<std::string>;

struct EndpointRow {
  const char* name;
  std::function<void(HttpMessage::NetWorkMgr&)> call;
  const char* method;
  const char* target;
  Names headers;  // the layer's own headers, in order
  const char* body;
};

void PrintTo(const EndpointRow& row, std::ostream* os) { *os << row.name; }

class Endpoint : public HttpFixture, public ::testing::WithParamInterface<EndpointRow> {};

TEST_P(Endpoint, SendsItsRequestLineHeadersInOrderAndBody) {
  const auto& row = GetParam();
  Login();
  const size_t before = backend.RequestCount();
  row.call(network());
  ASSERT_TRUE(Settle());
  const auto requests = RequestsFrom(before);
  ASSERT_EQ(requests.size(), 1u);
  const auto& r = requests[0];
  EXPECT_EQ(r.method, row.method);
  EXPECT_EQ(r.target, row.target);
  EXPECT_EQ(r.version, "HTTP/1.1");
  Names expected{"Host"};
  expected.insert(expected.end(), row.headers.begin(), row.headers.end());
  if (std::string(row.method) == "POST") expected.push_back("Content-Length");
  EXPECT_EQ(r.HeaderNames(), expected) << r.head;
  for (const auto& [name, value] : r.headers) {
    if (name == "userToken") {
      EXPECT_EQ(value, "tok-1");
    }
    if (name == "deviceId") {
      EXPECT_EQ(value, "device-1");
    }
    if (name == "Content-Type") {
      EXPECT_EQ(value, "application/json");
    }
    if (name == "requestId") {
      EXPECT_TRUE(std::regex_match(value, std::regex("[1-9][0-9]{7}"))) << value;
    }
  }
  EXPECT_EQ(r.body, row.body);
  if (std::string(row.method) == "POST") {
    EXPECT_EQ(r.Header("Content-Length"), std::to_string(std::string(row.body).size()));
  }
  EXPECT_TRUE(log.Contains(std::string("parameters:") + row.body + " url:" + backend.Url(row.target) +
                           " webMethod:" + row.method));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, Endpoint,
    ::testing::Values(
        // The speech settings are never asked for (the configured ones stay); the message is sent
        // only when a caller hands it to the request path itself.
        EndpointRow{"VoiceConf",
                    [](HttpMessage::NetWorkMgr& n) {
                      n.DoHttp<HttpMessage::GetVoiceConfCallBackMessage>(HttpMessage::GetVoiceConfMessage());
                    },
                    "POST", "/information/app/v1/accountInfo/getXfConfigParam", {"deviceId"}, ""},
        EndpointRow{"StatusCheck",
                    [](HttpMessage::NetWorkMgr& n) { n.GetHealthMgeSchemeState(InAuditClickType::TodayPunchBtn); },
                    "GET", "/scheme/app/v1/status/checkStatus", {"requestId", "userToken", "deviceId"}, ""},
        EndpointRow{"TodayTopics", [](HttpMessage::NetWorkMgr& n) { n.GetTodayRecommendTopic(); }, "GET",
                    "/cooperation/app/userStatus/queryTopicCard", {"userToken", "deviceId"}, ""},
        EndpointRow{"NameQuery", [](HttpMessage::NetWorkMgr& n) { n.QueryVirtualHuman(); }, "GET",
                    "/cooperation/app/userStatus/queryVirtualHuman", {"userToken", "deviceId"}, ""},
        EndpointRow{"Rename", [](HttpMessage::NetWorkMgr& n) { n.UpdateVirtualHuman("小维\"2\""); }, "POST",
                    "/cooperation/app/userStatus/updateVirtualHuman", {"userToken", "Content-Type", "deviceId"},
                    R"({"virtualHumanName":"小维\"2\""})"},
        EndpointRow{"ExamBooking", [](HttpMessage::NetWorkMgr& n) { n.GetPhysicalExamOrderInfo(); }, "GET",
                    "/cooperation/app/userStatus/queryCheckupAppointment", {"userToken", "deviceId"}, ""},
        EndpointRow{"HealthManager", [](HttpMessage::NetWorkMgr& n) { n.GetHealthManager(); }, "POST",
                    "/user/app/v1/im/getHealthManager", {"userToken", "deviceId"}, ""}),
    test::RowName());

TEST_F(HttpFixture, GetVoiceConfSendsNothing) {
  Login();
  const size_t before = backend.RequestCount();
  network().GetVoiceConf();
  EXPECT_EQ(network().CallsInFlight(), 0);
  EXPECT_FALSE(log.Contains("getXfConfigParam"));
  network().GetTodayRecommendTopic();
  ASSERT_TRUE(Settle());
  ASSERT_EQ(RequestsFrom(before).size(), 1u);
  EXPECT_EQ(RequestsFrom(before)[0].target, "/cooperation/app/userStatus/queryTopicCard");
}

TEST_F(HttpFixture, EveryStatusCheckCarriesAFreshRequestId) {
  Login();
  const size_t before = backend.RequestCount();
  std::vector<std::string> ids;
  for (int i = 0; i < 3; ++i) {
    network().GetHealthMgeSchemeState(InAuditClickType::ImplementSchemeBtn);
    ASSERT_TRUE(Settle());
  }
  for (const auto& r : RequestsFrom(before)) ids.push_back(r.Header("requestId").value_or(""));
  ASSERT_EQ(ids.size(), 3u);
  EXPECT_TRUE(ids[0] != ids[1] || ids[1] != ids[2]) << "three equal random ids";
}

// ---- result codes ----

struct CodeRow {
  const char* name;
  std::function<void(HttpMessage::NetWorkMgr&)> call;
  const char* reply;
  Names events;
  bool tip;
};

void PrintTo(const CodeRow& row, std::ostream* os) { *os << row.name; }

class Code : public HttpFixture, public ::testing::WithParamInterface<CodeRow> {};

TEST_P(Code, RaisesTheEndpointsEventsOrShowsTheTip) {
  const auto& row = GetParam();
  Login();
  backend.AnswerAll(Reply::Json(row.reply));
  row.call(network());
  ASSERT_TRUE(Settle());
  EXPECT_EQ(events, row.events);
  EXPECT_EQ(TipShown(), row.tip);
  EXPECT_EQ(ClipPlayed(), row.tip);
  if (row.tip) {
    EXPECT_EQ(ui().TusiText(), "您好，当前手机网络异常，无法进行服务，请稍后再试。");
  }
  EXPECT_EQ(UITopForms::m_InAuditClickType.get(), InAuditClickType::None);
}

auto Voice = [](HttpMessage::NetWorkMgr& n) {
  n.DoHttp<HttpMessage::GetVoiceConfCallBackMessage>(HttpMessage::GetVoiceConfMessage());
};
auto Status = [](HttpMessage::NetWorkMgr& n) { n.GetHealthMgeSchemeState(InAuditClickType::TodayPunchBtn); };
auto Today = [](HttpMessage::NetWorkMgr& n) { n.GetTodayRecommendTopic(); };
auto Name = [](HttpMessage::NetWorkMgr& n) { n.QueryVirtualHuman(); };
auto Rename = [](HttpMessage::NetWorkMgr& n) { n.UpdateVirtualHuman("Nova"); };
auto Booking = [](HttpMessage::NetWorkMgr& n) { n.GetPhysicalExamOrderInfo(); };
auto Manager = [](HttpMessage::NetWorkMgr& n) { n.GetHealthManager(); };

INSTANTIATE_TEST_SUITE_P(
    Rows, Code,
    ::testing::Values(
        CodeRow{"VoiceConf0", Voice, R"({"code":0,"data":{"vcn":"x5","APPID":"app-1","APISecret":"sec-1","APIKey":"key-1"}})",
                {"VoiceConf(x5)"}, false},
        CodeRow{"VoiceConf0WithoutData", Voice, R"({"code":0})", {"VoiceConf(none)"}, false},
        CodeRow{"VoiceConf87421", Voice, R"({"code":87421})", {}, false},
        CodeRow{"VoiceConfOther", Voice, R"({"code":500,"msg":"x"})", {}, true},
        CodeRow{"Status0", Status, R"({"code":0,"data":{"userTaskStatusDTO":{"statusFlag":false,"tip":"t","remindType":2}}})",
                {"Scheme(false,2)"}, false},
        CodeRow{"Status87421", Status, R"({"code":87421})", {}, false},
        CodeRow{"StatusOther", Status, R"({"code":1})", {}, true},
        CodeRow{"Today0", Today, R"({"code":0,"data":{"pushFlag":true,"topicList":["a","b","c"]}})", {"Today(3)"}, false},
        CodeRow{"Today0WithoutData", Today, R"({"code":0,"data":null})", {}, false},
        CodeRow{"Today87421", Today, R"({"code":87421})", {}, false},
        CodeRow{"TodayOther", Today, R"({"code":-1})", {}, true},
        CodeRow{"Name87421", Name, R"({"code":87421})", {}, false},
        CodeRow{"NameOther", Name, R"({"code":40001})", {}, true},
        CodeRow{"Rename0", Rename, R"({"code":0})", {"RenameSucceeded"}, false},
        CodeRow{"Rename87421", Rename, R"({"code":87421,"msg":"敏感词"})", {"RenameFailed"}, false},
        CodeRow{"RenameOther", Rename, R"({"code":2})", {}, true},
        CodeRow{"Booking0", Booking, R"({"code":0,"data":{"reservationId":"r-7","content":"c"}})", {"Booking(r-7)"}, false},
        CodeRow{"Booking0Empty", Booking, R"({"code":0,"data":{"reservationId":""}})", {"Booking()"}, false},
        CodeRow{"Booking0WithoutData", Booking, R"({"code":0})", {}, false},
        CodeRow{"Booking87421", Booking, R"({"code":87421})", {}, false},
        CodeRow{"BookingOther", Booking, R"({"code":3})", {}, true},
        CodeRow{"Manager0", Manager, R"({"code":0})", {"HealthManager(true)"}, false},
        CodeRow{"Manager87421", Manager, R"({"code":87421})", {"HealthManager(false)"}, false},
        CodeRow{"ManagerOther", Manager, R"({"code":9})", {"HealthManager(false)"}, true}),
    test::RowName());

}  // namespace
