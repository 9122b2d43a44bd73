// The web request over real loopback sockets against the project's HTTP test server.
#include "platform/net/WebRequest.h"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/Component.h"
#include "platform/Engine.h"
#include "platform/Node.h"
#include "platform/Task.h"
#include "platform/net/IoThread.h"
#include "support/LoopbackHttpServer.h"
#include "support/PumpUntil.h"
#include "support/RowName.h"
#include "support/TestCertificateAuthority.h"
#include "support/TestEngine.h"

namespace {

using engine::WebRequest;
using engine::WebRequestOptions;
using test::LoopbackHttpServer;
using Reply = test::LoopbackHttpServer::Reply;
using Headers = std::vector<std::pair<std::string, std::string>>;
using namespace std::chrono_literals;

// Parts of a URL that may carry credentials; no error text may repeat them.
constexpr const char* kSecretTarget = "/private/path?token=s3cr3t";

enum class Scheme { Http, Https };

// Names a row of a table run over both schemes after the row and its scheme.
struct SchemeRowName {
  template <class Row>
  std::string operator()(const ::testing::TestParamInfo<std::tuple<Row, Scheme>>& info) const {
    const bool secure = std::get<1>(info.param) == Scheme::Https;
    return test::RowNameOf(std::string(std::get<0>(info.param).name) + (secure ? "_Https" : "_Http"), info.index);
  }
};

class WebRequestTest : public ::testing::Test {
 protected:
  void SetUp() override { io_ = std::make_unique<engine::IoThread>(queue_, ca_.caFile()); }

  // A server the client trusts, over the scheme.
  std::unique_ptr<LoopbackHttpServer> Server(Scheme scheme) {
    if (scheme == Scheme::Http) return std::make_unique<LoopbackHttpServer>();
    return std::make_unique<LoopbackHttpServer>(ca_.Issue({"localhost"}, {"127.0.0.1"}));
  }

  std::unique_ptr<WebRequest> Send(const std::string& method, const std::string& url, const Headers& headers = {},
                                   std::optional<std::string> body = std::nullopt, WebRequestOptions options = {}) {
    auto request = std::make_unique<WebRequest>(*io_, method, url, options);
    for (const auto& [name, value] : headers) request->SetRequestHeader(name, value);
    if (body) request->SetBody(*body);
    request->Send();
    return request;
  }
  bool Finish(const WebRequest& request) {
    return test::DrainUntil(queue_, [&] { return request.isDone(); });
  }
  // Returns once every handler the I/O thread had queued when this was called has run: whatever
  // they were going to post to the main thread is posted by then.
  void SettleIoThread() {
    std::atomic<bool> ran{false};
    boost::asio::post(io_->context(), [&] { ran = true; });
    ASSERT_TRUE(test::PumpUntil([] {}, [&] { return ran.load(); }));
  }

  test::TestCertificateAuthority ca_;
  engine::MainThreadQueue queue_;
  std::unique_ptr<engine::IoThread> io_;
};

const std::string kUtf8Json = "{\"virtualHumanName\":\"小维 🌸\",\"note\":\"é\\u00e9\"}";

// ---- What goes on the wire ----

struct WireCase {
  const char* name;
  friend void PrintTo(const WireCase& c, std::ostream* os) { *os << c.name; }
  const char* method;
  Headers headers;
  std::optional<std::string> body;  // nullopt: SetBody is not called
  // What must follow the caller's headers, and the body the server must see.
  std::string lengthLine;
  std::string expectedBody;
};

class WebRequestWire : public WebRequestTest, public ::testing::WithParamInterface<WireCase> {};

TEST_P(WebRequestWire, SendsTheRequestLineAndHeadersInOrderAndNothingElse) {
  const WireCase& c = GetParam();
  LoopbackHttpServer server;
  server.AnswerAll(Reply::Json(R"({"code":0})"));
  auto request = Send(c.method, server.Url("/api/v1/query?user=7&lang=zh"), c.headers, c.body);
  ASSERT_TRUE(Finish(*request));
  ASSERT_EQ(request->result(), WebRequest::Result::Success) << request->error();
  EXPECT_EQ(request->text(), R"({"code":0})");

  ASSERT_EQ(server.RequestCount(), 1u);
  const auto received = server.Requests()[0];
  std::string head = std::string(c.method) + " /api/v1/query?user=7&lang=zh HTTP/1.1\r\n" +
                     "Host: 127.0.0.1:" + std::to_string(server.port()) + "\r\n";
  for (const auto& [name, value] : c.headers) head += name + ": " + value + "\r\n";
  head += c.lengthLine;
  head += "\r\n";
  EXPECT_EQ(received.head, head);
  EXPECT_EQ(received.body, c.expectedBody);
}

INSTANTIATE_TEST_SUITE_P(
    Requests, WebRequestWire,
    ::testing::Values(
        WireCase{"GetWithoutBodyHasNoContentLength",
                 "GET",
                 {{"token", "abc.def"}, {"deviceId", "dev-1"}, {"requestId", "12345678"}},
                 std::nullopt,
                 "",
                 ""},
        WireCase{"GetWithoutHeadersHasOnlyHost", "GET", {}, std::nullopt, "", ""},
        WireCase{"PostCarriesItsUtf8BodyUnchanged",
                 "POST",
                 {{"Content-Type", "application/json"}, {"token", "abc"}, {"deviceId", "d"}},
                 kUtf8Json,
                 "Content-Length: " + std::to_string(kUtf8Json.size()) + "\r\n",
                 kUtf8Json},
        WireCase{"EmptyPostCarriesContentLengthZero", "POST", {{"token", "abc"}}, std::string(),
                 "Content-Length: 0\r\n", ""},
        WireCase{"PostWithoutSetBodyCarriesContentLengthZero", "POST", {}, std::nullopt, "Content-Length: 0\r\n", ""},
        WireCase{"Utf8HeaderValueGoesAsItIs", "GET", {{"deviceName", "华为 Mate 60 · é"}}, std::nullopt, "", ""},
        WireCase{"HeaderNamesKeepTheirOrderAndCase",
                 "GET",
                 {{"zeta", "1"}, {"Alpha", "2"}, {"X-MIXED-case", "3"}, {"zeta", "4"}, {"empty", ""}},
                 std::nullopt,
                 "",
                 ""}),
    test::RowName());

TEST_F(WebRequestTest, CallersHostHeaderReplacesTheDefaultOne) {
  LoopbackHttpServer server;
  auto request = Send("GET", server.Url("/"), {{"X-First", "1"}, {"Host", "api.example.com"}});
  ASSERT_TRUE(Finish(*request));
  ASSERT_EQ(request->result(), WebRequest::Result::Success) << request->error();
  EXPECT_EQ(server.Requests()[0].head, "GET / HTTP/1.1\r\nX-First: 1\r\nHost: api.example.com\r\n\r\n");
}

TEST_F(WebRequestTest, ResolvesAHostName) {
  LoopbackHttpServer server;
  const std::string host = "localhost:" + std::to_string(server.port());
  auto request = Send("GET", "http://" + host + "/named");
  ASSERT_TRUE(Finish(*request));
  ASSERT_EQ(request->result(), WebRequest::Result::Success) << request->error();
  ASSERT_EQ(server.RequestCount(), 1u);
  EXPECT_EQ(server.Requests()[0].Header("Host"), host);
}

// ---- Successful responses ----

struct AnswerCase {
  const char* name;
  friend void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }
  Reply reply;
  std::size_t maxResponseBytes;
};

Reply Chunked(Reply reply) {
  reply.chunked = true;
  return reply;
}
// Keeps sending, a byte every `pause`: a deadline per read would never end it.
Reply Trickled(Reply reply, std::chrono::milliseconds pause) {
  reply.trickle = pause;
  return reply;
}

Reply UntilClose(Reply reply) {
  reply.untilClose = true;
  return reply;
}

class WebRequestAnswer : public WebRequestTest,
                         public ::testing::WithParamInterface<std::tuple<AnswerCase, Scheme>> {};

TEST_P(WebRequestAnswer, ReadsTheWholeBody) {
  const AnswerCase& c = std::get<0>(GetParam());
  auto serverOwner = Server(std::get<1>(GetParam()));
  LoopbackHttpServer& server = *serverOwner;
  server.AnswerAll(c.reply);
  WebRequestOptions options;
  options.maxResponseBytes = c.maxResponseBytes;
  auto request = Send("GET", server.Url("/answer"), {}, std::nullopt, options);
  ASSERT_TRUE(Finish(*request));
  ASSERT_EQ(request->result(), WebRequest::Result::Success) << request->error();
  EXPECT_EQ(request->responseCode(), static_cast<int>(c.reply.status));
  EXPECT_EQ(request->text(), c.reply.body);
  EXPECT_EQ(request->error(), "");
}

std::string Big(std::size_t size) {
  std::string text;
  text.reserve(size);
  for (std::size_t i = 0; text.size() < size; ++i) text += "块" + std::to_string(i % 10);
  text.resize(size);
  return text;
}

INSTANTIATE_TEST_SUITE_P(
    Bodies, WebRequestAnswer,
    ::testing::Combine(::testing::Values(AnswerCase{"ContentLength", Reply::Json(kUtf8Json), 1024},
                      AnswerCase{"Chunked", Chunked(Reply::Json(kUtf8Json)), 1024},
                      AnswerCase{"UntilTheServerCloses", UntilClose(Reply::Json(kUtf8Json)), 1024},
                      AnswerCase{"TrickledWithinTheDeadline", Trickled(Chunked(Reply::Json("[1,2,3,4]")), 2ms), 1024},
                      AnswerCase{"EmptyBody", Reply::Status(200), 1024},
                      AnswerCase{"NoContentStatus", Reply::Status(204), 1024},
                      AnswerCase{"CreatedStatus", Reply::Json("{}", 201), 1024},
                      AnswerCase{"ContentLengthExactlyAtTheBound", Reply::Status(200, Big(4000)), 4000},
                      AnswerCase{"ChunkedExactlyAtTheBound", Chunked(Reply::Status(200, Big(4000))), 4000},
                      AnswerCase{"LargeChunkedBody", Chunked(Reply::Status(200, Big(3 * 1024 * 1024))),
                                 WebRequestOptions{}.maxResponseBytes}),
                       ::testing::Values(Scheme::Http, Scheme::Https)),
    SchemeRowName());

// ---- Error statuses ----

struct StatusCase {
  const char* name;
  friend void PrintTo(const StatusCase& c, std::ostream* os) { *os << c.name; }
  unsigned status;
  const char* body;
  const char* error;
};

class WebRequestStatus : public WebRequestTest, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(WebRequestStatus, StatusOutside2xxIsAProtocolErrorWithTheBody) {
  const StatusCase& c = GetParam();
  LoopbackHttpServer server;
  server.AnswerAll(Reply::Status(c.status, c.body));
  auto request = Send("POST", server.Url(kSecretTarget), {}, std::string("{}"));
  ASSERT_TRUE(Finish(*request));
  EXPECT_EQ(request->result(), WebRequest::Result::ProtocolError);
  EXPECT_EQ(request->responseCode(), static_cast<int>(c.status));
  EXPECT_EQ(request->text(), c.body);
  EXPECT_EQ(request->error(), c.error);
  // Not followed: one request only.
  EXPECT_EQ(server.RequestCount(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Statuses, WebRequestStatus,
    ::testing::Values(StatusCase{"InternalServerError", 500, "oops: 服务异常", "HTTP/1.1 500 Internal Server Error"},
                      StatusCase{"NotFound", 404, "", "HTTP/1.1 404 Not Found"},
                      StatusCase{"RedirectIsNotFollowed", 302, "moved", "HTTP/1.1 302 Found"},
                      StatusCase{"UnknownStatusWithoutReason", 470, "?", "HTTP/1.1 470"}),
    test::RowName());

// ---- Connection failures ----

TEST_F(WebRequestTest, RefusedConnectionIsAConnectionError) {
  uint16_t port = 0;
  {
    // A port that was free a moment ago and that nobody listens on now.
    boost::asio::io_context context;
    boost::asio::ip::tcp::acceptor acceptor(context, {boost::asio::ip::make_address("127.0.0.1"), 0});
    port = acceptor.local_endpoint().port();
  }
  auto request = Send("GET", "http://127.0.0.1:" + std::to_string(port) + kSecretTarget, {{"token", "tok-value"}});
  ASSERT_TRUE(Finish(*request));
  EXPECT_EQ(request->result(), WebRequest::Result::ConnectionError);
  EXPECT_EQ(request->responseCode(), 0);
  EXPECT_EQ(request->text(), "");
  EXPECT_EQ(request->error().rfind("could not connect to 127.0.0.1:" + std::to_string(port) + ": ", 0), 0u)
      << request->error();
  EXPECT_NE(request->error().find("refused"), std::string::npos) << request->error();
}

struct FailureCase {
  const char* name;
  friend void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }
  Reply reply;
  std::size_t maxResponseBytes;
  std::chrono::milliseconds timeout;
  const char* error;  // the error text starts with this
};

class WebRequestFailure : public WebRequestTest,
                          public ::testing::WithParamInterface<std::tuple<FailureCase, Scheme>> {};

TEST_P(WebRequestFailure, EndsWithAConnectionErrorAndClosesTheConnection) {
  const FailureCase& c = std::get<0>(GetParam());
  auto serverOwner = Server(std::get<1>(GetParam()));
  LoopbackHttpServer& server = *serverOwner;
  server.AnswerAll(c.reply);
  WebRequestOptions options;
  options.maxResponseBytes = c.maxResponseBytes;
  options.timeout = c.timeout;
  auto request = Send("POST", server.Url(kSecretTarget), {{"token", "tok-value"}}, std::string("{}"), options);
  ASSERT_TRUE(Finish(*request));
  EXPECT_EQ(request->result(), WebRequest::Result::ConnectionError);
  const std::string host = "127.0.0.1:" + std::to_string(server.port());
  EXPECT_EQ(request->error().rfind(c.error, 0), 0u) << request->error();
  EXPECT_NE(request->error().find(host), std::string::npos) << request->error();
  for (const char* secret : {"private", "s3cr3t", "tok-value"}) {
    EXPECT_EQ(request->error().find(secret), std::string::npos) << request->error();
  }
  EXPECT_EQ(server.RequestCount(), 1u);
  // The client lets go of the connection; the server sees it closed (or closed it itself).
  EXPECT_TRUE(server.WaitForClosedConnections(1));
}

Reply WithHeader(Reply reply, std::string name, std::string value) {
  reply.headers.emplace_back(std::move(name), std::move(value));
  return reply;
}

Reply Delayed(Reply reply, std::chrono::milliseconds delay) {
  reply.delay = delay;
  return reply;
}

INSTANTIATE_TEST_SUITE_P(
    Failures, WebRequestFailure,
    ::testing::Combine(::testing::Values(
        FailureCase{"StalledBodyTimesOut", Reply::Stalled(Big(2000)), 1u << 20, 300ms, "request to "},
        FailureCase{"StalledChunkedBodyTimesOut", Chunked(Reply::Stalled(Big(2000))), 1u << 20, 300ms, "request to "},
        FailureCase{"NoAnswerTimesOut", Reply::NoAnswer(), 1u << 20, 300ms, "request to "},
        FailureCase{"AnswerAfterTheDeadlineTimesOut", Delayed(Reply::Json("{}"), 3s), 1u << 20, 300ms,
                    "request to "},
        FailureCase{"TricklingBodyTimesOutAsAWhole", Trickled(Reply::Json(Big(200)), 20ms), 1u << 20, 300ms,
                    "request to "},
        FailureCase{"DroppedConnection", Reply::Dropped(), 1u << 20, 15s, "the connection to "},
        FailureCase{"ContentLengthOverTheBound", Reply::Status(200, Big(4001)), 4000, 15s, "response too large"},
        FailureCase{"ChunkedBodyOverTheBound", Chunked(Reply::Status(200, Big(4001))), 4000, 15s,
                    "response too large"},
        FailureCase{"BodyUntilCloseOverTheBound", UntilClose(Reply::Status(200, Big(4001))), 4000, 15s,
                    "response too large"},
        FailureCase{"ErrorStatusBodyOverTheBound", Reply::Status(500, Big(4001)), 4000, 15s, "response too large"},
        FailureCase{"HeadersOverTheirBound", WithHeader(Reply::Json("{}"), "X-Big", std::string(70000, 'h')), 1u << 20,
                    15s, "response too large"},
        FailureCase{"ClosedBeforeTheContentLengthWasRead",
                    Reply::Raw("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n12345"), 1u << 20, 15s,
                    "the connection to "},
        FailureCase{"ClosedInsideAChunk",
                    Reply::Raw("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nab"), 1u << 20, 15s,
                    "the connection to "},
        FailureCase{"NotHttpAtAll", Reply::Raw("SSH-2.0-OpenSSH_9.6\r\n\r\n"), 1u << 20, 15s,
                    "reading the response from "},
        FailureCase{"BadChunkSize", Reply::Raw("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n"),
                    1u << 20, 15s, "reading the response from "}),
                       ::testing::Values(Scheme::Http, Scheme::Https)),
    SchemeRowName());

TEST_F(WebRequestTest, TimeOutTextNamesTheBound) {
  LoopbackHttpServer server;
  server.AnswerAll(Reply::NoAnswer());
  WebRequestOptions options;
  options.timeout = 250ms;
  auto request = Send("GET", server.Url(), {}, std::nullopt, options);
  ASSERT_TRUE(Finish(*request));
  EXPECT_EQ(request->error(), "request to 127.0.0.1:" + std::to_string(server.port()) + " timed out after 0.25 s");
}

TEST_F(WebRequestTest, StalledTlsHandshakeTimesOut) {
  // The system completes the TCP handshake for a listening socket nobody accepts from, so the
  // client connects and then waits for a TLS answer that never comes.
  boost::asio::io_context context;
  boost::asio::ip::tcp::acceptor listening(context, {boost::asio::ip::make_address("127.0.0.1"), 0});
  const std::string host = "127.0.0.1:" + std::to_string(listening.local_endpoint().port());
  WebRequestOptions options;
  options.timeout = 300ms;
  auto request = Send("GET", "https://" + host + kSecretTarget, {}, std::nullopt, options);
  ASSERT_TRUE(Finish(*request));
  EXPECT_EQ(request->result(), WebRequest::Result::ConnectionError);
  EXPECT_EQ(request->error(), "request to " + host + " timed out after 0.3 s");
}

// ---- Requests refused before anything is sent ----

struct RefusedCase {
  const char* name;
  friend void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }
  std::string method;
  std::string url;  // "" : the loopback server's
  Headers headers;
  const char* error;  // the error text starts with this
};

class WebRequestRefused : public WebRequestTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(WebRequestRefused, FailsWithoutConnecting) {
  const RefusedCase& c = GetParam();
  LoopbackHttpServer server;
  auto request = Send(c.method, c.url.empty() ? server.Url(kSecretTarget) : c.url, c.headers, std::string("{}"));
  EXPECT_FALSE(request->isDone());  // the outcome comes through the queue, like any other
  ASSERT_TRUE(Finish(*request));
  EXPECT_EQ(request->result(), WebRequest::Result::ConnectionError);
  EXPECT_EQ(request->error().rfind(c.error, 0), 0u) << request->error();
  for (const char* secret : {"evil", "private", "s3cr3t"}) {
    EXPECT_EQ(request->error().find(secret), std::string::npos) << request->error();
  }
  SettleIoThread();
  EXPECT_EQ(server.ConnectionCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Invalid, WebRequestRefused,
    ::testing::Values(
        RefusedCase{"CarriageReturnInValue", "POST", "", {{"token", "abc\r\nX-Evil: 1"}}, "invalid header \"token\""},
        RefusedCase{"LineFeedInValue", "POST", "", {{"ok", "1"}, {"deviceId", "d\nevil"}}, "invalid header \"deviceId\""},
        RefusedCase{"NulInValue", "POST", "", {{"token", std::string("ab\0evil", 7)}}, "invalid header \"token\""},
        RefusedCase{"LineBreakInName", "POST", "", {{"X-evil\r\nY", "1"}}, "invalid header:"},
        RefusedCase{"ColonInName", "POST", "", {{"X-evil: 1", "1"}}, "invalid header:"},
        RefusedCase{"EmptyName", "POST", "", {{"", "evil"}}, "invalid header:"},
        RefusedCase{"CallerSetsContentLength", "POST", "", {{"Content-Length", "999"}},
                    "invalid header \"Content-Length\""},
        RefusedCase{"CallerSetsTransferEncoding", "POST", "", {{"transfer-encoding", "chunked"}},
                    "invalid header \"transfer-encoding\""},
        RefusedCase{"UnsupportedMethod", "PUT", "", {}, "unsupported method"},
        RefusedCase{"MethodWithALineBreak", "GET / HTTP/1.1\r\nX-Evil: 1\r\n\r\nGET", "", {}, "unsupported method"},
        RefusedCase{"WebSocketScheme", "GET", "ws://127.0.0.1:1/private/path?token=s3cr3t", {}, "invalid URL: "},
        RefusedCase{"NoUrlAtAll", "GET", "private path s3cr3t", {}, "invalid URL: "}),
    test::RowName());

// ---- https:// ----

enum class Certificate { ForLoopbackIp, ForOtherIp, ForLocalhost, ForOtherName, SelfSigned };

struct TlsCase {
  const char* name;
  friend void PrintTo(const TlsCase& c, std::ostream* os) { *os << c.name; }
  Certificate certificate;
  const char* host;   // the URL's host
  const char* error;  // nullptr: the request succeeds; else part of the error text
  const char* serverName;  // the SNI the server saw on success
};

test::TestCertificate Make(test::TestCertificateAuthority& ca, Certificate kind) {
  switch (kind) {
    case Certificate::ForLoopbackIp:
      return ca.Issue({"localhost"}, {"127.0.0.1"});
    case Certificate::ForOtherIp:
      return ca.Issue({"localhost"}, {"127.0.0.2"});
    case Certificate::ForLocalhost:
      return ca.Issue({"localhost"}, {});
    case Certificate::ForOtherName:
      return ca.Issue({"api.example.com"}, {});
    case Certificate::SelfSigned:
      return test::TestCertificateAuthority::SelfSigned({"localhost"}, {"127.0.0.1"});
  }
  return {};
}

class WebRequestTls : public ::testing::TestWithParam<TlsCase> {
 protected:
  engine::MainThreadQueue queue_;
  test::TestCertificateAuthority ca_;
};

TEST_P(WebRequestTls, SucceedsOnlyWithAVerifiedPeer) {
  const TlsCase& c = GetParam();
  LoopbackHttpServer server(Make(ca_, c.certificate));
  server.AnswerAll(Reply::Json(kUtf8Json));
  engine::IoThread io(queue_, ca_.caFile());
  const std::string url = std::string("https://") + c.host + ":" + std::to_string(server.port()) + kSecretTarget;
  WebRequest request(io, "POST", url);
  request.SetRequestHeader("token", "tok-value");
  request.SetBody("{\"a\":1}");
  request.Send();
  ASSERT_TRUE(test::DrainUntil(queue_, [&] { return request.isDone(); }));
  if (!c.error) {
    ASSERT_EQ(request.result(), WebRequest::Result::Success) << request.error();
    EXPECT_EQ(request.text(), kUtf8Json);
    ASSERT_EQ(server.RequestCount(), 1u);
    EXPECT_EQ(server.Requests()[0].target, kSecretTarget);
    EXPECT_EQ(server.Requests()[0].body, "{\"a\":1}");
    EXPECT_EQ(server.Requests()[0].serverName, c.serverName);
    return;
  }
  EXPECT_EQ(request.result(), WebRequest::Result::ConnectionError);
  EXPECT_EQ(request.error().rfind("TLS handshake with ", 0), 0u) << request.error();
  EXPECT_NE(request.error().find(c.error), std::string::npos) << request.error();
  for (const char* secret : {"private", "s3cr3t", "tok-value"}) {
    EXPECT_EQ(request.error().find(secret), std::string::npos) << request.error();
  }
  // Nothing of the request went over a connection that failed verification.
  EXPECT_EQ(server.RequestCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Peers, WebRequestTls,
    ::testing::Values(TlsCase{"TrustedCertificateForTheAddress", Certificate::ForLoopbackIp, "127.0.0.1", nullptr, ""},
                      TlsCase{"TrustedCertificateForTheHostName", Certificate::ForLocalhost, "localhost", nullptr,
                              "localhost"},
                      TlsCase{"SelfSignedCertificate", Certificate::SelfSigned, "127.0.0.1", "self-signed certificate", ""},
                      TlsCase{"CertificateForAnotherAddress", Certificate::ForOtherIp, "127.0.0.1",
                              "IP address mismatch", ""},
                      TlsCase{"CertificateForAnotherHostName", Certificate::ForOtherName, "localhost",
                              "hostname mismatch", ""}),
    test::RowName());

TEST(WebRequestTlsTrust, UnknownIssuerWithoutTheCaFileFails) {
  engine::MainThreadQueue queue;
  test::TestCertificateAuthority ca;
  LoopbackHttpServer server(ca.Issue({}, {"127.0.0.1"}));
  engine::IoThread io(queue);
  WebRequest request(io, "GET", server.Url());
  request.Send();
  ASSERT_TRUE(test::DrainUntil(queue, [&] { return request.isDone(); }));
  EXPECT_EQ(request.result(), WebRequest::Result::ConnectionError);
  EXPECT_NE(request.error().find("unable to get local issuer certificate"), std::string::npos) << request.error();
  EXPECT_EQ(server.RequestCount(), 0u);
}

// ---- Cancellation ----

struct AbandonCase {
  const char* name;
  friend void PrintTo(const AbandonCase& c, std::ostream* os) { *os << c.name; }
  Reply reply;
};

class WebRequestAbandon : public WebRequestTest, public ::testing::WithParamInterface<AbandonCase> {};

TEST_P(WebRequestAbandon, DestroyingARequestInFlightClosesItsConnectionAndPostsNothing) {
  LoopbackHttpServer server;
  server.AnswerAll(GetParam().reply);
  // Longer than every wait here: only the abandonment can close the connection.
  WebRequestOptions options;
  options.timeout = 60s;
  auto request = Send("POST", server.Url("/slow"), {}, std::string("{}"), options);
  ASSERT_TRUE(server.WaitForRequests(1));
  queue_.Drain();
  ASSERT_FALSE(request->isDone());
  request.reset();
  EXPECT_TRUE(server.WaitForClosedConnections(1));
  SettleIoThread();
  EXPECT_EQ(queue_.pending(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Phases, WebRequestAbandon,
                         ::testing::Values(AbandonCase{"WhileTheServerSaysNothing", Reply::NoAnswer()},
                                           AbandonCase{"WhileTheBodyStalls", Reply::Stalled(Big(1000))},
                                           AbandonCase{"BeforeADelayedAnswer", Delayed(Reply::Json("{}"), 500ms)}),
                         test::RowName());

TEST_F(WebRequestTest, DestroyingARequestRightAfterSendPostsNothing) {
  LoopbackHttpServer server;
  for (int i = 0; i < 20; ++i) {
    auto request = Send("GET", server.Url("/"));
  }
  SettleIoThread();
  // Whatever connections were opened before their request went are closed again.
  EXPECT_TRUE(test::PumpUntil([] {}, [&] { return server.ClosedConnectionCount() == server.ConnectionCount(); }));
  SettleIoThread();
  EXPECT_EQ(queue_.pending(), 0u);
}

TEST_F(WebRequestTest, SendAfterTheIoThreadStoppedFails) {
  LoopbackHttpServer server;
  WebRequest request(*io_, "GET", server.Url());
  io_.reset();
  request.Send();
  ASSERT_TRUE(Finish(request));
  EXPECT_EQ(request.result(), WebRequest::Result::ConnectionError);
  EXPECT_EQ(request.error(), "the network I/O thread has stopped");
  EXPECT_EQ(server.ConnectionCount(), 0u);
}

TEST_F(WebRequestTest, IoThreadStoppingMidFlightDropsTheConnectionAndTheOutcome) {
  LoopbackHttpServer server;
  server.AnswerAll(Reply::NoAnswer());
  WebRequestOptions options;
  options.timeout = 60s;
  auto request = Send("GET", server.Url(), {}, std::nullopt, options);
  ASSERT_TRUE(server.WaitForRequests(1));
  io_.reset();
  EXPECT_TRUE(server.WaitForClosedConnections(1));
  queue_.Drain();
  EXPECT_FALSE(request->isDone());
  request.reset();  // finds the I/O thread gone and touches nothing of it
  EXPECT_EQ(queue_.pending(), 0u);
}

TEST_F(WebRequestTest, SendTwiceSendsOnce) {
  LoopbackHttpServer server;
  auto request = Send("GET", server.Url("/once"));
  request->Send();
  ASSERT_TRUE(Finish(*request));
  EXPECT_EQ(request->result(), WebRequest::Result::Success);
  SettleIoThread();
  EXPECT_EQ(server.RequestCount(), 1u);
  EXPECT_EQ(server.ConnectionCount(), 1u);
}

TEST_F(WebRequestTest, ManyRequestsSideBySideEachGetTheirOwnAnswer) {
  LoopbackHttpServer server;
  server.SetScript([](const LoopbackHttpServer::Request& r) {
    Reply reply = Reply::Json("{\"target\":\"" + r.target + "\"}");
    reply.chunked = r.target.back() % 2 == 0;
    return reply;
  });
  std::vector<std::unique_ptr<WebRequest>> requests;
  for (int i = 0; i < 16; ++i) requests.push_back(Send("GET", server.Url("/n" + std::to_string(i))));
  ASSERT_TRUE(test::DrainUntil(queue_, [&] {
    for (const auto& r : requests) {
      if (!r->isDone()) return false;
    }
    return true;
  }));
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(requests[i]->text(), "{\"target\":\"/n" + std::to_string(i) + "\"}") << requests[i]->error();
  }
  EXPECT_EQ(server.ConnectionCount(), 16u);
}

// ---- Frame tasks ----

// A component that runs one request in a frame task and notes what it saw.
class Fetcher : public engine::Component {
 public:
  Fetcher(engine::IoThread& io, std::string url, std::vector<std::string>& journal)
      : io_(io), url_(std::move(url)), journal_(journal) {}
  void Start() override { StartTask(Fetch()); }

 private:
  engine::Task Fetch() {
    // Longer than every wait of the tests: only the owner's end can close the connection early.
    WebRequestOptions options;
    options.timeout = std::chrono::seconds(60);
    auto request = std::make_unique<WebRequest>(io_, "GET", url_, options);
    request->Send();
    journal_.push_back("sent");
    co_await request->Wait();
    journal_.push_back("done:" + std::to_string(request->responseCode()) + ":" + request->text());
  }

  engine::IoThread& io_;
  std::string url_;
  std::vector<std::string>& journal_;
};

class WebRequestTask : public ::testing::Test {
 protected:
  void SetUp() override {
    io_ = std::make_unique<engine::IoThread>(te_.engine().queue());
    node_ = te_.engine().CreateNode("fetcher");
  }
  bool FrameUntil(const std::function<bool()>& done) {
    return test::PumpUntil([&] { te_.Advance(0.02); }, done);
  }

  std::vector<std::string> journal_;
  test::TestEngine te_;
  std::unique_ptr<engine::IoThread> io_;
  engine::Node* node_ = nullptr;
};

TEST_F(WebRequestTask, FrameTaskResumesWithTheOutcome) {
  LoopbackHttpServer server;
  server.AnswerAll(Reply::Json("{\"code\":0}"));
  node_->AddComponent<Fetcher>(*io_, server.Url("/task"), journal_);
  ASSERT_TRUE(FrameUntil([&] { return journal_.size() >= 2; }));
  EXPECT_EQ(journal_, (std::vector<std::string>{"sent", "done:200:{\"code\":0}"}));
  EXPECT_TRUE(server.WaitForClosedConnections(1));
}

struct EndCase {
  const char* name;
  std::function<void(engine::Engine&, engine::Node&, Fetcher&)> end;
  friend void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }
};

class WebRequestTaskEnd : public WebRequestTask, public ::testing::WithParamInterface<EndCase> {};

TEST_P(WebRequestTaskEnd, EndingTheTaskMidFlightCancelsTheRequest) {
  LoopbackHttpServer server;
  server.AnswerAll(Reply::NoAnswer());
  Fetcher* fetcher = node_->AddComponent<Fetcher>(*io_, server.Url("/task"), journal_);
  te_.Frame();
  ASSERT_TRUE(server.WaitForRequests(1));
  ASSERT_EQ(journal_, (std::vector<std::string>{"sent"}));
  GetParam().end(te_.engine(), *node_, *fetcher);
  te_.Frame();
  EXPECT_TRUE(server.WaitForClosedConnections(1));
  te_.Frame();
  EXPECT_EQ(journal_, (std::vector<std::string>{"sent"}));
  EXPECT_EQ(te_.engine().tasks().size(), 0u);
  EXPECT_EQ(te_.engine().queue().pending(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Ends, WebRequestTaskEnd,
    ::testing::Values(EndCase{"OwnerNodeDestroyed", [](engine::Engine& e, engine::Node& n, Fetcher&) { e.Destroy(&n); }},
                      EndCase{"OwnerComponentDestroyed",
                              [](engine::Engine& e, engine::Node&, Fetcher& f) { e.Destroy(&f); }},
                      EndCase{"TaskStopped", [](engine::Engine&, engine::Node&, Fetcher& f) { f.StopAllTasks(); }}),
    test::RowName());

}  // namespace
