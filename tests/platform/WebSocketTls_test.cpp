// wss:// against loopback servers whose certificates come from a CA made for the test.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/net/IoThread.h"
#include "platform/net/WebSocket.h"
#include "support/LogCapture.h"
#include "support/LoopbackWebSocketServer.h"
#include "support/PumpUntil.h"
#include "support/TestCertificateAuthority.h"

namespace {

using engine::WebSocket;
using engine::WebSocketMessage;
using test::LoopbackWebSocketServer;
using test::TestCertificate;
using test::TestCertificateAuthority;

// Checks that a wss connection opens only when the server's certificate comes from a trusted
// issuer and covers the address dialled. A TlsCase picks a certificate kind, Make turns it into a
// certificate, and a loopback server presents it to a client that may or may not have the test
// authority's CA file. Client events are collected into vectors while DrainUntil runs the
// main-thread queue, so expectations on them come after a drain. Separate tests cover a handshake
// that stalls and a CA file that cannot be read.
enum class Certificate { ForLoopbackIp, ForOtherIp, ForNameOnly, SelfSigned };

struct TlsCase {
  const char* name;
  Certificate certificate;
  bool clientHasCaFile;
  // Otherwise a substring of the one reported error, which must also mention "TLS handshake".
  const char* expectedError;  // nullptr: the connection opens
  friend void PrintTo(const TlsCase& c, std::ostream* os) { *os << c.name; }
};

// The SelfSigned kind leaves ca unused and carries the same name and address as ForLoopbackIp, so
// the issuer is what sets the two apart.
TestCertificate Make(TestCertificateAuthority& ca, Certificate kind) {
  switch (kind) {
    case Certificate::ForLoopbackIp:
      return ca.Issue({"localhost"}, {"127.0.0.1"});
    case Certificate::ForOtherIp:
      return ca.Issue({}, {"127.0.0.2"});
    // The server's URL holds an IP address, so a certificate valid for the name localhost alone
    // must still be rejected.
    case Certificate::ForNameOnly:
      return ca.Issue({"localhost"}, {});
    case Certificate::SelfSigned:
      return TestCertificateAuthority::SelfSigned({"localhost"}, {"127.0.0.1"});
  }
  return {};
}

class WebSocketTls : public ::testing::TestWithParam<TlsCase> {
 protected:
  // As a fixture member the queue outlives the IoThread that each test body builds on it.
  engine::MainThreadQueue queue_;
  TestCertificateAuthority ca_;
};

TEST_P(WebSocketTls, OpensOnlyForAVerifiedPeer) {
  const TlsCase& c = GetParam();
  LoopbackWebSocketServer server(Make(ca_, c.certificate));
  server.EchoFrames();
  engine::IoThread io(queue_, c.clientHasCaFile ? ca_.caFile() : std::string());
  WebSocket ws(io, server.Url("/secure?sig=abc"));
  std::vector<std::string> events;
  std::vector<std::string> errors;
  std::vector<std::string> texts;
  // Sending from inside the handler also requires that the client already counts as open when
  // OnOpen is raised.
  auto s1 = ws.OnOpen.Subscribe([&] {
    events.push_back("open");
    EXPECT_TRUE(ws.Send("over tls"));
  });
  auto s2 = ws.OnMessage.Subscribe([&](const WebSocketMessage& m) { texts.push_back(m.data); });
  auto s3 = ws.OnError.Subscribe([&](const std::string& e) {
    events.push_back("error");
    errors.push_back(e);
  });
  auto s4 = ws.OnClose.Subscribe([&](uint16_t code, const std::string&) { events.push_back("close:" + std::to_string(code)); });
  ws.Connect();

  if (!c.expectedError) {
    // An error ends the wait too, so an unexpected failure shows its text in the next assertion
    // instead of running into the time limit.
    ASSERT_TRUE(test::DrainUntil(queue_, [&] { return !texts.empty() || !errors.empty(); }))
        << ::testing::PrintToString(events);
    ASSERT_TRUE(errors.empty()) << errors[0];
    EXPECT_EQ(events, (std::vector<std::string>{"open"}));
    EXPECT_EQ(texts, (std::vector<std::string>{"over tls"}));
    ASSERT_EQ(server.handshakes().size(), 1u);
    EXPECT_EQ(server.handshakes()[0].target, "/secure?sig=abc");
    return;
  }
  // 1006 is the code for a connection that ended without a close frame; waiting for it as the last
  // event leaves any earlier "open" to be caught by the comparison below.
  ASSERT_TRUE(test::DrainUntil(queue_, [&] { return !events.empty() && events.back() == "close:1006"; }))
      << ::testing::PrintToString(events);
  EXPECT_EQ(events, (std::vector<std::string>{"error", "close:1006"}));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("TLS handshake"), std::string::npos) << errors[0];
  EXPECT_NE(errors[0].find(c.expectedError), std::string::npos) << errors[0];
  // Nothing of the request, signed query included, went over a connection that failed verification.
  EXPECT_TRUE(server.handshakes().empty());
}

// Each failing row has a single cause: the self-signed peer has the right address and the client
// has the CA file, while the two mismatch rows have a trusted issuer and the wrong identity.
INSTANTIATE_TEST_SUITE_P(
    Peers, WebSocketTls,
    ::testing::Values(TlsCase{"TrustedThroughTheExtraCaFile", Certificate::ForLoopbackIp, true, nullptr},
                      TlsCase{"UnknownIssuerWithoutTheCaFile", Certificate::ForLoopbackIp, false,
                              "unable to get local issuer certificate"},
                      TlsCase{"SelfSignedCertificate", Certificate::SelfSigned, true, "self-signed certificate"},
                      TlsCase{"CertificateForAnotherAddress", Certificate::ForOtherIp, true, "IP address mismatch"},
                      TlsCase{"CertificateWithTheNameButNotTheAddress", Certificate::ForNameOnly, true,
                              "IP address mismatch"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WebSocketTlsTimeout, StalledTlsHandshakeTimesOut) {
  engine::MainThreadQueue queue;
  TestCertificateAuthority ca;
  // The certificate would pass verification, which leaves the 250 ms limit as the reason for the
  // failure.
  LoopbackWebSocketServer server(ca.Issue({}, {"127.0.0.1"}));
  server.StallHandshakes(true);
  engine::IoThread io(queue, ca.caFile());
  engine::WebSocketOptions options;
  options.connectTimeout = std::chrono::milliseconds(250);
  WebSocket ws(io, server.Url(), options);
  std::vector<std::string> errors;
  bool closed = false;
  auto s1 = ws.OnError.Subscribe([&](const std::string& e) { errors.push_back(e); });
  auto s2 = ws.OnClose.Subscribe([&](uint16_t, const std::string&) { closed = true; });
  ws.Connect();
  ASSERT_TRUE(test::DrainUntil(queue, [&] { return closed; }));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("timed out"), std::string::npos) << errors[0];
}

TEST(WebSocketTlsCaFile, UnreadableCaFileIsLoggedAndTrustsNothingExtra) {
  // The capture has to exist before the context is built, because the constructor is what logs the
  // unreadable path.
  test::LogCapture log;
  engine::TlsContext tls("/nonexistent/vessa-ca.pem");
  EXPECT_FALSE(tls.caFileLoaded());
  EXPECT_TRUE(log.Contains("/nonexistent/vessa-ca.pem"));
}

}  // namespace
