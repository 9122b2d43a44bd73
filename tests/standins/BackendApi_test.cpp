#include "BackendApi.h"

#include <gtest/gtest.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/json.hpp>

#include <csignal>
#include <cstdio>
#include <functional>
#include <ostream>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "support/RowName.h"

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace json = boost::json;
using tcp = asio::ip::tcp;
using Headers = std::vector<std::pair<std::string, std::string>>;

constexpr int kRefused = 87421;

struct Answer {
  unsigned status = 0;
  json::value body;
  std::string allow;
};

// A plain blocking HTTP/1.1 client over loopback, one request per connection unless a socket is
// handed in; reads give up after 10 s so a server that never answers fails the test.
class Client {
 public:
  explicit Client(uint16_t port) : socket_(context_) {
    socket_.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    timeval timeout{10, 0};
    ::setsockopt(socket_.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  }

  Answer Send(const std::string& method, const std::string& target, const Headers& headers,
              const std::string& body = {}, bool keepAlive = false) {
    http::request<http::string_body> request{http::string_to_verb(method), target, 11};
    request.set(http::field::host, "127.0.0.1");
    for (const auto& [name, value] : headers) request.insert(name, value);
    request.body() = body;
    request.keep_alive(keepAlive);
    request.prepare_payload();
    http::write(socket_, request);
    beast::flat_buffer buffer;
    http::response<http::string_body> response;
    http::read(socket_, buffer, response);
    Answer answer;
    answer.status = response.result_int();
    boost::system::error_code error;
    answer.body = json::parse(response.body(), error);
    EXPECT_FALSE(error) << "not JSON: " << response.body();
    answer.allow = std::string(response[http::field::allow]);
    return answer;
  }

  // True when the server closed the connection (a read ends without data).
  bool ClosedByServer() {
    char byte;
    boost::system::error_code error;
    socket_.read_some(asio::buffer(&byte, 1), error);
    return error == asio::error::eof || error == asio::error::connection_reset;
  }

 private:
  asio::io_context context_;
  tcp::socket socket_;
};

Answer Send(uint16_t port, const std::string& method, const std::string& target, const Headers& headers,
            const std::string& body = {}) {
  return Client(port).Send(method, target, headers, body);
}

standins::BackendApi::Options TestOptions() {
  standins::BackendApi::Options options;
  options.vcn = "xiaoyan";
  options.appId = "app-0001";
  options.apiKey = "key-0001";
  options.apiSecret = "secret-0001";
  return options;
}

const Headers kUser = {{"userToken", "token-1"}, {"deviceId", "device-1"}};
const Headers kScheme = {{"requestId", "48213307"}, {"userToken", "token-1"}, {"deviceId", "device-1"}};
const Headers kRename = {{"userToken", "token-1"}, {"Content-Type", "application/json"}, {"deviceId", "device-1"}};

const json::value& Member(const json::value& value, std::string_view key) {
  static const json::value missing;
  const auto* object = value.if_object();
  const auto* found = object ? object->if_contains(key) : nullptr;
  return found ? *found : missing;
}

struct EndpointRow {
  const char* name;
  std::string method;
  std::string target;
  Headers headers;
  std::string body;
  unsigned status;
  int code;
  std::function<void(const json::value& data)> checkData;  // empty: data is null
};

void PrintTo(const EndpointRow& row, std::ostream* os) { *os << row.name; }

class BackendApiEndpoint : public ::testing::TestWithParam<EndpointRow> {};

TEST_P(BackendApiEndpoint, AnswersWithItsCodeAndData) {
  const auto& row = GetParam();
  standins::BackendApi server(TestOptions());
  const Answer answer = Send(server.port(), row.method, row.target, row.headers, row.body);
  ASSERT_EQ(answer.status, row.status);
  EXPECT_EQ(Member(answer.body, "code"), json::value(row.code));
  ASSERT_TRUE(Member(answer.body, "msg").is_string());
  if (row.status == 200 && row.code == 0) {
    EXPECT_EQ(Member(answer.body, "msg"), json::value("success"));
  }
  const json::value& data = Member(answer.body, "data");
  if (row.checkData) {
    ASSERT_TRUE(data.is_object()) << json::serialize(answer.body);
    row.checkData(data);
  } else {
    EXPECT_TRUE(data.is_null()) << json::serialize(answer.body);
  }
  if (row.status == 405) {
    EXPECT_FALSE(answer.allow.empty());
  }
}

void VoiceAccount(const json::value& data) {
  EXPECT_EQ(Member(data, "vcn"), json::value("xiaoyan"));
  EXPECT_EQ(Member(data, "APPID"), json::value("app-0001"));
  EXPECT_EQ(Member(data, "APISecret"), json::value("secret-0001"));
  EXPECT_EQ(Member(data, "APIKey"), json::value("key-0001"));
}

void SchemeMayOpen(const json::value& data) {
  const json::value& status = Member(data, "userTaskStatusDTO");
  EXPECT_EQ(Member(status, "statusFlag"), json::value(true));
  EXPECT_TRUE(Member(status, "tip").is_string());
  EXPECT_TRUE(Member(status, "remindType").is_int64());
}

void ThreeChineseTopics(const json::value& data) {
  EXPECT_EQ(Member(data, "pushFlag"), json::value(true));
  const json::value& topics = Member(data, "topicList");
  ASSERT_TRUE(topics.is_array());
  ASSERT_EQ(topics.as_array().size(), 3u);
  for (const auto& topic : topics.as_array()) {
    ASSERT_TRUE(topic.is_string());
    // Chinese text: UTF-8 lead bytes of three-byte characters.
    EXPECT_GE(static_cast<unsigned char>(topic.as_string().front()), 0xE0u) << topic;
  }
}

void DefaultName(const json::value& data) { EXPECT_EQ(Member(data, "virtualHumanName"), json::value("小维")); }

void ABooking(const json::value& data) {
  ASSERT_TRUE(Member(data, "reservationId").is_string());
  EXPECT_FALSE(Member(data, "reservationId").as_string().empty());
  EXPECT_TRUE(Member(data, "content").is_string());
}

const std::string kVoicePath = "/information/app/v1/accountInfo/getXfConfigParam";
const std::string kSchemePath = "/scheme/app/v1/status/checkStatus";
const std::string kTopicsPath = "/cooperation/app/userStatus/queryTopicCard";
const std::string kQueryPath = "/cooperation/app/userStatus/queryVirtualHuman";
const std::string kUpdatePath = "/cooperation/app/userStatus/updateVirtualHuman";
const std::string kExamPath = "/cooperation/app/userStatus/queryCheckupAppointment";
const std::string kManagerPath = "/user/app/v1/im/getHealthManager";

INSTANTIATE_TEST_SUITE_P(
    Rows, BackendApiEndpoint,
    ::testing::Values(
        EndpointRow{"VoiceConf", "POST", kVoicePath, {{"deviceId", "device-1"}}, "", 200, 0, VoiceAccount},
        EndpointRow{"SchemeState", "GET", kSchemePath, kScheme, "", 200, 0, SchemeMayOpen},
        EndpointRow{"TodayTopics", "GET", kTopicsPath, kUser, "", 200, 0, ThreeChineseTopics},
        EndpointRow{"TodayTopicsWithAQuery", "GET", kTopicsPath + "?t=1", kUser, "", 200, 0, ThreeChineseTopics},
        EndpointRow{"QueryName", "GET", kQueryPath, kUser, "", 200, 0, DefaultName},
        EndpointRow{"UpdateName", "POST", kUpdatePath, kRename, R"({"virtualHumanName":"小安"})", 200, 0, nullptr},
        EndpointRow{"UpdateNameWithCharset",
                    "POST",
                    kUpdatePath,
                    {{"userToken", "t"}, {"content-type", "application/json; charset=utf-8"}, {"deviceId", "d"}},
                    R"({"virtualHumanName":"小安"})",
                    200,
                    0,
                    nullptr},
        EndpointRow{"ExamBooking", "GET", kExamPath, kUser, "", 200, 0, ABooking},
        EndpointRow{"HealthManager", "POST", kManagerPath, kUser, "", 200, 0, nullptr},
        EndpointRow{"VoiceConfWithoutDeviceId", "POST", kVoicePath, {}, "", 200, kRefused, nullptr},
        EndpointRow{"SchemeWithoutRequestId", "GET", kSchemePath, kUser, "", 200, kRefused, nullptr},
        EndpointRow{"SchemeWithAShortRequestId",
                    "GET",
                    kSchemePath,
                    {{"requestId", "4821"}, {"userToken", "t"}, {"deviceId", "d"}},
                    "",
                    200,
                    kRefused,
                    nullptr},
        EndpointRow{"TopicsWithoutToken", "GET", kTopicsPath, {{"deviceId", "d"}}, "", 200, kRefused, nullptr},
        EndpointRow{"NameWithAnEmptyToken",
                    "GET",
                    kQueryPath,
                    {{"userToken", ""}, {"deviceId", "d"}},
                    "",
                    200,
                    kRefused,
                    nullptr},
        EndpointRow{"ExamWithoutToken", "GET", kExamPath, {{"deviceId", "d"}}, "", 200, kRefused, nullptr},
        EndpointRow{"ManagerWithoutToken", "POST", kManagerPath, {{"deviceId", "d"}}, "", 200, kRefused, nullptr},
        EndpointRow{"UpdateWithoutContentType",
                    "POST",
                    kUpdatePath,
                    kUser,
                    R"({"virtualHumanName":"小安"})",
                    200,
                    kRefused,
                    nullptr},
        EndpointRow{"UpdateWithABodyThatIsNoJson", "POST", kUpdatePath, kRename, "小安", 200, kRefused, nullptr},
        EndpointRow{"UpdateWithANumberForAName",
                    "POST",
                    kUpdatePath,
                    kRename,
                    R"({"virtualHumanName":5})",
                    200,
                    kRefused,
                    nullptr},
        EndpointRow{"UpdateWithoutBody", "POST", kUpdatePath, kRename, "", 200, kRefused, nullptr},
        EndpointRow{"UnknownPath", "GET", "/cooperation/app/userStatus/nothing", kUser, "", 404, 404, nullptr},
        EndpointRow{"PathWithoutLeadingPart", "GET", "/queryTopicCard", kUser, "", 404, 404, nullptr},
        EndpointRow{"GetOnAPostEndpoint", "GET", kManagerPath, kUser, "", 405, 405, nullptr},
        EndpointRow{"PostOnAGetEndpoint", "POST", kTopicsPath, kUser, "", 405, 405, nullptr}),
    test::RowName());

TEST(BackendApi, ARenameIsWhatTheNextQueryReturns) {
  standins::BackendApi server(TestOptions());
  ASSERT_EQ(Member(Send(server.port(), "POST", kUpdatePath, kRename, R"({"virtualHumanName":"小安"})").body, "code"),
            json::value(0));
  EXPECT_EQ(server.AssistantName(), "小安");
  EXPECT_EQ(Member(Member(Send(server.port(), "GET", kQueryPath, kUser).body, "data"), "virtualHumanName"),
            json::value("小安"));

  // A refused rename keeps the name.
  ASSERT_EQ(Member(Send(server.port(), "POST", kUpdatePath, kRename, R"({"name":"小乐"})").body, "code"),
            json::value(kRefused));
  EXPECT_EQ(Member(Member(Send(server.port(), "GET", kQueryPath, kUser).body, "data"), "virtualHumanName"),
            json::value("小安"));
}

TEST(BackendApi, WhileFailingEveryEndpointAnswers500) {
  auto options = TestOptions();
  options.failing = true;
  standins::BackendApi server(options);
  const std::vector<std::pair<std::string, std::string>> endpoints = {
      {"POST", kVoicePath}, {"GET", kSchemePath},  {"GET", kTopicsPath},   {"GET", kQueryPath},
      {"POST", kUpdatePath}, {"GET", kExamPath}, {"POST", kManagerPath}};
  Headers all = kScheme;
  all.emplace_back("Content-Type", "application/json");
  for (const auto& [method, path] : endpoints) {
    EXPECT_EQ(Send(server.port(), method, path, all, R"({"virtualHumanName":"x"})").status, 500u) << path;
  }
  EXPECT_EQ(server.AssistantName(), "小维");

  server.SetFailing(false);
  EXPECT_EQ(Send(server.port(), "GET", kTopicsPath, kUser).status, 200u);
  server.SetFailing(true);
  EXPECT_EQ(Send(server.port(), "GET", kTopicsPath, kUser).status, 500u);
  EXPECT_EQ(server.RequestCount(), endpoints.size() + 2);
}

TEST(BackendApi, AnswersSeveralRequestsOnOneConnection) {
  standins::BackendApi server(TestOptions());
  Client client(server.port());
  for (int i = 0; i < 3; ++i) {
    const Answer answer = client.Send("GET", kQueryPath, kUser, {}, true);
    ASSERT_EQ(answer.status, 200u);
    EXPECT_EQ(Member(answer.body, "code"), json::value(0));
  }
}

TEST(BackendApi, StopClosesOpenConnectionsAndTheBaseUrlNamesThePort) {
  auto server = std::make_unique<standins::BackendApi>(TestOptions());
  EXPECT_EQ(server->BaseUrl(), "http://127.0.0.1:" + std::to_string(server->port()) + "/");
  Client client(server->port());
  ASSERT_EQ(client.Send("GET", kQueryPath, kUser, {}, true).status, 200u);
  server->Stop();
  EXPECT_TRUE(client.ClosedByServer());
  server.reset();
}

TEST(BackendApi, ThePortInUseIsReported) {
  standins::BackendApi first(TestOptions());
  auto options = TestOptions();
  options.port = first.port();
  EXPECT_THROW(standins::BackendApi second(options), std::runtime_error);
}

// The program: its options reach the server, it prints its base URL first and ends cleanly on
// SIGTERM.
TEST(BackendProgram, ServesWithItsOptionsAndEndsOnSigterm) {
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  const std::string program = VESSA_BINARY_DIR "/tools/standins/backend/vessa-backendd";
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    ::close(out[0]);
    ::close(out[1]);
    ::execl(program.c_str(), program.c_str(), "--quiet", "--name", "小安", "--vcn", "xiaoyan", "--app-id", "app-9",
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(out[1]);
  // A failed check ends the test early; the program must not outlive it.
  struct Reaper {
    pid_t pid;
    bool reaped = false;
    ~Reaper() {
      if (reaped) return;
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  } reaper{pid};
  std::string line;
  char c;
  while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
  ::close(out[0]);
  const std::string prefix = "http://127.0.0.1:";
  ASSERT_EQ(line.rfind(prefix, 0), 0u) << "first line: " << line;
  const auto port = static_cast<uint16_t>(std::stoi(line.substr(prefix.size())));

  EXPECT_EQ(Member(Member(Send(port, "GET", kQueryPath, kUser).body, "data"), "virtualHumanName"), json::value("小安"));
  const json::value account = Member(Send(port, "POST", kVoicePath, {{"deviceId", "d"}}).body, "data");
  EXPECT_EQ(Member(account, "vcn"), json::value("xiaoyan"));
  EXPECT_EQ(Member(account, "APPID"), json::value("app-9"));

  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  reaper.reaped = true;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

}  // namespace
