// The WebSocket client over real loopback sockets against the project's test server.
#include "platform/net/WebSocket.h"

#include <gtest/gtest.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/IoThread.h"
#include "support/LogCapture.h"
#include "support/LoopbackWebSocketServer.h"
#include "support/PumpUntil.h"

namespace {

using engine::WebSocket;
using engine::WebSocketMessage;
using engine::WebSocketOptions;
using engine::WebSocketState;
using test::LoopbackWebSocketServer;

// Everything one client raised, in order: "open", "text:<data>", "binary:<data>", "error",
// "close:<code>:<reason>". `after` runs after each event is recorded.
struct Recorder {
  // The handlers capture this, so a Recorder must stay at one address once built. Tests create it
  // after Connect has been called, which loses nothing because events wait in the queue until the
  // test drains it.
  explicit Recorder(WebSocket& ws) {
    subscriptions.push_back(ws.OnOpen.Subscribe([this] { Add("open"); }));
    subscriptions.push_back(ws.OnMessage.Subscribe([this](const WebSocketMessage& m) {
      // The full message is stored before its event is added, so an `after` callback already finds
      // it here. Event text for long data is shortened: 65 bytes of text are recorded as "text:65
      // bytes", while 64 bytes appear in full.
      messages.push_back(m);
      Add((m.binary ? "binary:" : "text:") + (m.data.size() > 64 ? std::to_string(m.data.size()) + " bytes" : m.data));
    }));
    subscriptions.push_back(ws.OnError.Subscribe([this](const std::string& text) {
      errors.push_back(text);
      Add("error");
    }));
    subscriptions.push_back(ws.OnClose.Subscribe(
        [this](uint16_t code, const std::string& reason) { Add("close:" + std::to_string(code) + ":" + reason); }));
  }
  void Add(std::string event) {
    events.push_back(std::move(event));
    // Runs last because the callback may destroy the WebSocket that is raising the event. It gets
    // a reference into events, so it must not add to that vector itself.
    if (after) after(events.back());
  }
  // Looks at the first event, so it stays true after messages or a close. A connection that failed
  // begins with "error" and does not count as opened.
  bool opened() const { return !events.empty() && events.front() == "open"; }
  // Searching backwards from position 0 makes rfind a prefix test.
  bool closed() const { return !events.empty() && events.back().rfind("close:", 0) == 0; }

  std::vector<std::string> events;
  std::vector<std::string> errors;
  std::vector<WebSocketMessage> messages;
  std::function<void(const std::string&)> after;
  // Declared last and therefore destroyed first, ahead of the vectors and the callback that the
  // handlers use.
  std::vector<engine::Subscription> subscriptions;
};

// The full event list of a connection that never opened: one error, then a close with code 1006
// and an empty reason.
const std::vector<std::string> kFailed = {"error", "close:1006:"};

class WebSocketTest : public ::testing::Test {
 protected:
  void SetUp() override { io_ = std::make_unique<engine::IoThread>(queue_); }

  // Starts connecting before the caller can subscribe. That works as long as events are raised
  // from the queue, which runs when the test drains it.
  std::unique_ptr<WebSocket> Connect(const std::string& url, WebSocketOptions options = {}) {
    auto ws = std::make_unique<WebSocket>(*io_, url, options);
    ws->Connect();
    return ws;
  }
  bool DrainUntil(const std::function<bool()>& done) { return test::DrainUntil(queue_, done); }
  // The single connection the server has opened so far.
  static int OnlyConnection(const LoopbackWebSocketServer& server) {
    // This check does not stop the test when it fails, hence the guard below against calling
    // front() on an empty list.
    EXPECT_TRUE(server.WaitForOpened(1));
    auto opened = server.openedConnections();
    return opened.empty() ? 0 : opened.front();
  }

  // Declared before io_ so that the I/O thread is destroyed while the queue it posts to still
  // exists.
  engine::MainThreadQueue queue_;
  std::unique_ptr<engine::IoThread> io_;
};

TEST_F(WebSocketTest, EchoesTextAndBinaryFramesInOrder) {
  LoopbackWebSocketServer server;
  server.EchoFrames();
  auto ws = Connect(server.Url("/chat"));
  Recorder rec(*ws);
  // Holds however quickly the handshake finishes, because the state moves on when the queue is
  // drained and no drain has happened yet.
  EXPECT_EQ(ws->state(), WebSocketState::Connecting);
  ASSERT_TRUE(DrainUntil([&] { return rec.opened(); })) << ::testing::PrintToString(rec.events);
  EXPECT_EQ(ws->state(), WebSocketState::Open);

  std::vector<WebSocketMessage> sent;
  // Text and binary alternate, so the comparison also catches reordering between the two kinds.
  for (int i = 0; i < 40; ++i) {
    if (i % 2 == 0) {
      sent.push_back({"text " + std::to_string(i) + " 你好", false});
      EXPECT_TRUE(ws->Send(sent.back().data));
    } else {
      // The explicit length keeps the leading zero byte, which would otherwise end the literal.
      // The 0xFF byte cannot occur in UTF-8, so this data is fit for binary frames but not for
      // text.
      sent.push_back({std::string("\0\xFF\x80", 3) + std::to_string(i), true});
      EXPECT_TRUE(ws->SendBinary(sent.back().data));
    }
  }
  ASSERT_TRUE(DrainUntil([&] { return rec.messages.size() >= sent.size(); }));
  // The wait accepts a surplus, so the exact count here is what catches a duplicated echo.
  ASSERT_EQ(rec.messages.size(), sent.size());
  auto received = server.frames();
  ASSERT_EQ(received.size(), sent.size());
  // Comparing the server's copy and the echoed copy separately tells a fault in sending from one
  // in receiving.
  for (size_t i = 0; i < sent.size(); ++i) {
    EXPECT_EQ(received[i].data, sent[i].data) << i;
    EXPECT_EQ(received[i].binary, sent[i].binary) << i;
    EXPECT_EQ(rec.messages[i].data, sent[i].data) << i;
    EXPECT_EQ(rec.messages[i].binary, sent[i].binary) << i;
  }
  EXPECT_TRUE(rec.errors.empty());

  auto handshakes = server.handshakes();
  ASSERT_EQ(handshakes.size(), 1u);
  EXPECT_EQ(handshakes[0].target, "/chat");
  EXPECT_EQ(handshakes[0].Header("Host"), "127.0.0.1:" + std::to_string(server.port()));
  EXPECT_EQ(handshakes[0].Header("User-Agent"), "vessa");
}

TEST_F(WebSocketTest, SignedQueryReachesTheServerUnchanged) {
  LoopbackWebSocketServer server;
  // Percent escapes such as %2B and %20 have to arrive as written: a client that decoded or
  // re-encoded the target would change the text that was signed.
  const std::string target =
      "/v2/tts?authorization=YXBpX2tleT0iYSIs%2B%2F%3D&date=Tue%2C%2001%20Jul%202025%2008%3A00%3A00%20GMT&host=h";
  auto ws = Connect(server.Url(target));
  Recorder rec(*ws);
  ASSERT_TRUE(DrainUntil([&] { return rec.opened(); })) << ::testing::PrintToString(rec.events);
  ASSERT_EQ(server.handshakes().size(), 1u);
  EXPECT_EQ(server.handshakes()[0].target, target);
}

TEST_F(WebSocketTest, ServerCloseDeliversPendingMessagesThenCodeAndReason) {
  LoopbackWebSocketServer server;
  auto ws = Connect(server.Url());
  Recorder rec(*ws);
  ASSERT_TRUE(DrainUntil([&] { return rec.opened(); }));
  const int id = OnlyConnection(server);
  // The three pushes run back to back without a drain, so the close can already be waiting behind
  // both messages. The client must still deliver them first and in order.
  server.Push(id, "first");
  server.Push(id, "second", true);
  server.CloseConnection(id, 4001, "server bye");
  ASSERT_TRUE(DrainUntil([&] { return rec.closed(); }));
  EXPECT_EQ(rec.events, (std::vector<std::string>{"open", "text:first", "binary:second", "close:4001:server bye"}));
  EXPECT_EQ(ws->state(), WebSocketState::Closed);
  EXPECT_FALSE(ws->Send("after close"));
}

TEST_F(WebSocketTest, ClientCloseSendsQueuedFramesThenItsCode) {
  LoopbackWebSocketServer server;
  auto ws = Connect(server.Url());
  Recorder rec(*ws);
  ASSERT_TRUE(DrainUntil([&] { return rec.opened(); }));
  EXPECT_TRUE(ws->Send("last words"));
  // Called right after Send with no wait between, so the frame may still be queued; it has to go
  // out ahead of the close frame.
  ws->Close(4002, "client bye");
  // Close changes the state at once, without a drain, which is why the Send below is already
  // refused.
  EXPECT_EQ(ws->state(), WebSocketState::Closing);
  EXPECT_FALSE(ws->Send("too late"));
  ASSERT_TRUE(DrainUntil([&] { return rec.closed(); }));
  // The close event carries the peer's answering frame: this server echoes the code only.
  EXPECT_EQ(rec.events, (std::vector<std::string>{"open", "close:4002:"}));
  ASSERT_TRUE(server.WaitForEndings(1));
  EXPECT_EQ(server.endings()[0].code, 4002);
  EXPECT_EQ(server.endings()[0].reason, "client bye");
  auto frames = server.frames();
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].data, "last words");
}

// code and reason are what the caller passes to Close; sentCode and sentReason are what the server
// must receive.
struct CloseCase {
  const char* name;
  uint16_t code;
  std::string reason;
  uint16_t sentCode;
  std::string sentReason;
  friend void PrintTo(const CloseCase& c, std::ostream* os) { *os << c.name; }
};

// WebSocketTest already derives from testing::Test, so the parameter comes through
// WithParamInterface; TestWithParam would bring in a second Test base.
class WebSocketCloseFrame : public WebSocketTest, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(WebSocketCloseFrame, CarriesOnlyWhatAFrameMayHold) {
  const CloseCase& c = GetParam();
  LoopbackWebSocketServer server;
  test::LogCapture log;
  auto ws = Connect(server.Url());
  Recorder rec(*ws);
  ASSERT_TRUE(DrainUntil([&] { return rec.opened(); }));
  ws->Close(c.code, c.reason);
  ASSERT_TRUE(server.WaitForEndings(1));
  EXPECT_EQ(server.endings()[0].code, c.sentCode);
  EXPECT_EQ(server.endings()[0].reason, c.sentReason);
  // The log line is expected exactly when the code was replaced. A reason that was merely
  // shortened keeps its code and must not produce it.
  EXPECT_EQ(log.Contains("cannot be sent"), c.code != c.sentCode);
  ASSERT_TRUE(DrainUntil([&] { return rec.closed(); }));
}

// A control frame holds 125 bytes and the code takes 2, leaving 123 for the reason. The character
// 中 is 3 bytes in UTF-8: after 122 letters it would reach 125 and is dropped whole rather than
// split, while after 120 letters it ends at exactly 123.
INSTANTIATE_TEST_SUITE_P(
    Codes, WebSocketCloseFrame,
    ::testing::Values(CloseCase{"Normal", 1000, "done", 1000, "done"},
                      CloseCase{"Application", 4999, "", 4999, ""},
                      CloseCase{"ReservedNoStatus", 1005, "x", 1000, "x"},
                      CloseCase{"ReservedAbnormal", 1006, "x", 1000, "x"},
                      CloseCase{"Unassigned", 2000, "x", 1000, "x"},
                      CloseCase{"BelowRange", 999, "x", 1000, "x"},
                      CloseCase{"ReasonCutAtCharacter", 1000, std::string(122, 'a') + "中", 1000,
                                std::string(122, 'a')},
                      CloseCase{"ReasonFitsExactly", 1000, std::string(120, 'a') + "中", 1000,
                                std::string(120, 'a') + "中"}),
    [](const auto& info) { return std::string(info.param.name); });

class WebSocketRefused : public WebSocketTest, public ::testing::WithParamInterface<unsigned> {};

TEST_P(WebSocketRefused, ReportsErrorThenClose) {
  LoopbackWebSocketServer server;
  server.RefuseHandshakes(GetParam());
  auto ws = Connect(server.Url("/v2/tts?authorization=bad"));
  Recorder rec(*ws);
  ASSERT_TRUE(DrainUntil([&] { return rec.closed(); }));
  EXPECT_EQ(rec.events, kFailed);
  ASSERT_EQ(rec.errors.size(), 1u);
  // The status has to reach the error text, for example "HTTP 401", since the close event that
  // follows carries just 1006.
  EXPECT_NE(rec.errors[0].find("HTTP " + std::to_string(GetParam())), std::string::npos) << rec.errors[0];
  EXPECT_EQ(rec.errors[0].find("authorization"), std::string::npos) << "the signed query stays out of errors";
  EXPECT_EQ(ws->state(), WebSocketState::Closed);
  EXPECT_TRUE(server.openedConnections().empty());
}

INSTANTIATE_TEST_SUITE_P(Statuses, WebSocketRefused, ::testing::Values(401u, 403u, 500u));

TEST_F(WebSocketTest, ClosedPortReportsErrorThenClose) {
  uint16_t port = 0;
  {
    // Binding to port 0 makes the system pick a free port. The acceptor closes at the end of this
    // block, so nothing listens there when the client connects.
    boost::asio::io_context context;
    boost::asio::ip::tcp::acceptor acceptor(context, {boost::asio::ip::make_address("127.0.0.1"), 0});
    port = acceptor.local_endpoint().port();
  }
  auto ws = Connect("ws://127.0.0.1:" + std::to_string(port) + "/");
  Recorder rec(*ws);
  ASSERT_TRUE(DrainUntil([&] { return rec.closed(); }));
  EXPECT_EQ(rec.events, kFailed);
  EXPECT_NE(rec.errors[0].find("could not connect"), std::string::npos) << rec.errors[0];
}

struct UrlCase {
  const char* name;
  const char* url;
  friend void PrintTo(const UrlCase& c, std::ostream* os) { *os << c.name; }
};

class WebSocketBadUrl : public WebSocketTest, public ::testing::WithParamInterface<UrlCase> {};

TEST_P(WebSocketBadUrl, ReportsErrorThenCloseWithoutConnecting) {
  // The URL is rejected without any network traffic, yet the error must still arrive through the
  // queue: the recorder subscribes after Connect and would miss an event raised inside it.
  auto ws = Connect(GetParam().url);
  Recorder rec(*ws);
  ASSERT_TRUE(DrainUntil([&] { return rec.closed(); }));
  EXPECT_EQ(rec.events, kFailed);
  EXPECT_NE(rec.errors[0].find("invalid WebSocket URL"), std::string::npos) << rec.errors[0];
}

// The last two rows are well formed apart from the port: 0 cannot be connected to, and 70000 is
// above the 16-bit maximum of 65535.
INSTANTIATE_TEST_SUITE_P(Urls, WebSocketBadUrl,
                         ::testing::Values(UrlCase{"Empty", ""}, UrlCase{"NotAUrl", "not a url"},
                                           UrlCase{"HttpScheme", "http://127.0.0.1:1/"},
                                           UrlCase{"NoHost", "ws:///x"}, UrlCase{"PortZero", "ws://127.0.0.1:0/"},
                                           UrlCase{"PortTooLarge", "ws://127.0.0.1:70000/"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WebSocketTest, HandshakeThatNeverAnswersTimesOut) {
  LoopbackWebSocketServer server;
  server.StallHandshakes(true);
  WebSocketOptions options;
  // 300 ms is also what the error text must show, written as "0.3 s".
  options.connectTimeout = std::chrono::milliseconds(300);
  auto ws = Connect(server.Url(), options);
  Recorder rec(*ws);
  ASSERT_TRUE(DrainUntil([&] { return rec.closed(); }));
  EXPECT_EQ(rec.events, kFailed);
  EXPECT_NE(rec.errors[0].find("timed out after 0.3 s"), std::string::npos) << rec.errors[0];
  // The TCP connection was accepted but no handshake was recorded, so the limit has to cover the
  // WebSocket handshake and not just the connect.
  EXPECT_EQ(server.acceptedCount(), 1u);
  EXPECT_TRUE(server.handshakes().empty());
}

TEST_F(WebSocketTest, CloseWhileConnectingGivesOnlyAClose) {
  LoopbackWebSocketServer server;
  server.StallHandshakes(true);
  auto ws = Connect(server.Url());
  Recorder rec(*ws);
  // Waiting for the accept places the Close in the middle of the handshake rather than before the
  // socket connects.
  ASSERT_TRUE(server.WaitForAccepted(1));
  ws->Close();
  EXPECT_EQ(ws->state(), WebSocketState::Closing);
  ASSERT_TRUE(DrainUntil([&] { return rec.closed(); }));
  // The caller asked for this end, so no "error" comes first; the code is 1006 because no close
  // frames were exchanged.
  EXPECT_EQ(rec.events, (std::vector<std::string>{"close:1006:"}));
  EXPECT_EQ(ws->state(), WebSocketState::Closed);
}

struct HangCase {
  const char* name;
  size_t queuedBytes;  // sent after the peer stopped reading, before the close
  friend void PrintTo(const HangCase& c, std::ostream* os) { *os << c.name; }
};

class WebSocketCloseTimeout : public WebSocketTest, public ::testing::WithParamInterface<HangCase> {};

TEST_P(WebSocketCloseTimeout, PeerThatStopsReadingStillGetsAClose) {
  LoopbackWebSocketServer server;
  WebSocketOptions options;
  options.closeTimeout = std::chrono::milliseconds(300);
  auto ws = Connect(server.Url(), options);
  Recorder rec(*ws);
  ASSERT_TRUE(DrainUntil([&] { return rec.opened(); }));
  server.StopReading(OnlyConnection(server));
  // The server still records this one frame after StopReading. Waiting for it fixes the starting
  // point for both cases: what is sent from here on stays unread.
  EXPECT_TRUE(ws->Send("last one read"));
  ASSERT_TRUE(server.WaitForFrames(1));
  if (GetParam().queuedBytes > 0) {
    EXPECT_TRUE(ws->SendBinary(std::string(GetParam().queuedBytes, 'q')));
  }
  ws->Close(1000, "bye");
  ASSERT_TRUE(DrainUntil([&] { return rec.closed(); }));
  // The requested 1000 is not reported, because the peer never answered; running into closeTimeout
  // gives 1006 and no error.
  EXPECT_EQ(rec.events, (std::vector<std::string>{"open", "close:1006:"}));
  EXPECT_EQ(ws->state(), WebSocketState::Closed);
}

// The rows hang at different stages. With 0 bytes the close frame is written and its answer never
// comes; with 48 MiB the write ahead of the close frame cannot finish, so the time limit has to
// cover that wait as well.
INSTANTIATE_TEST_SUITE_P(Hangs, WebSocketCloseTimeout,
                         ::testing::Values(HangCase{"CloseFrameNeverAnswered", 0},
                                           // More than loopback socket buffers hold, so the write stalls.
                                           HangCase{"QueuedFrameNeverTaken", 48u * 1024u * 1024u}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WebSocketTest, SendWhileNotOpenIsDroppedForGood) {
  LoopbackWebSocketServer server;
  // Built directly instead of through the Connect helper, to have a client on which Connect has
  // not been called.
  auto ws = std::make_unique<WebSocket>(*io_, server.Url());
  Recorder rec(*ws);
  EXPECT_FALSE(ws->Send("before connect"));
  ws->Connect();
  EXPECT_FALSE(ws->Send("while connecting"));
  EXPECT_FALSE(ws->SendBinary("while connecting"));
  ASSERT_TRUE(DrainUntil([&] { return rec.opened(); }));
  EXPECT_TRUE(ws->Send("open"));
  ASSERT_TRUE(server.WaitForFrames(1));
  ws->Close();
  ASSERT_TRUE(DrainUntil([&] { return rec.closed(); }));
  EXPECT_FALSE(ws->Send("after close"));
  ASSERT_TRUE(server.WaitForEndings(1));
  auto frames = server.frames();
  // A single frame shows that the three sends refused before the open were discarded, not kept and
  // delivered once the connection opened.
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].data, "open");
}

TEST_F(WebSocketTest, DestroyedClientRaisesNothingAndClosesItsSocket) {
  LoopbackWebSocketServer server;
  auto ws = Connect(server.Url());
  auto rec = std::make_unique<Recorder>(*ws);
  ASSERT_TRUE(DrainUntil([&] { return rec->opened(); }));
  server.Push(OnlyConnection(server), "late");
  // The message is already posted to the main thread when the owner drops the object.
  ASSERT_TRUE(test::PumpUntil([] {}, [&] { return queue_.pending() > 0; }));
  ws.reset();
  // Runs the work posted for the destroyed client, which has to notice that its owner is gone and
  // raise nothing.
  queue_.Drain();
  EXPECT_EQ(rec->events, (std::vector<std::string>{"open"}));
  ASSERT_TRUE(server.WaitForEndings(1));
  // 1001 is the standard "going away" code: destruction still closes the connection with a close
  // frame instead of just dropping the socket.
  EXPECT_EQ(server.endings()[0].code, 1001);
}

TEST_F(WebSocketTest, ReplacedClientIsSilentWhileItsSuccessorWorks) {
  LoopbackWebSocketServer server;
  server.EchoFrames();
  auto ws = Connect(server.Url("/first"));
  Recorder first(*ws);
  ASSERT_TRUE(DrainUntil([&] { return first.opened(); }));
  EXPECT_TRUE(ws->Send("echo me"));
  // The empty step leaves the queue undrained, so the echo is still waiting there when the client
  // is replaced.
  ASSERT_TRUE(test::PumpUntil([] {}, [&] { return queue_.pending() > 0; }));
  // The right-hand side runs first, so the new client is already connecting when the assignment
  // destroys the old one, and for a moment both share the I/O thread.
  ws = Connect(server.Url("/second"));
  Recorder second(*ws);
  ASSERT_TRUE(DrainUntil([&] { return second.opened(); }));
  EXPECT_TRUE(ws->Send("again"));
  ASSERT_TRUE(DrainUntil([&] { return !second.messages.empty(); }));
  EXPECT_EQ(first.events, (std::vector<std::string>{"open"}));
  EXPECT_EQ(second.events, (std::vector<std::string>{"open", "text:again"}));
}

TEST_F(WebSocketTest, DestroyedInsideItsHandlerRaisesNoFurtherEvent) {
  LoopbackWebSocketServer server;
  auto ws = Connect(server.Url());
  Recorder rec(*ws);
  // Destroys the client while it is still raising OnMessage, so the code that raises the event
  // must not touch the object after the handler returns.
  rec.after = [&](const std::string& event) {
    if (event == "text:one") ws.reset();
  };
  ASSERT_TRUE(DrainUntil([&] { return rec.opened(); }));
  const int id = OnlyConnection(server);
  server.Push(id, "one");
  server.Push(id, "two");
  server.CloseConnection(id, 4000, "bye");
  ASSERT_TRUE(server.WaitForEndings(1));
  // Waits for both messages and the close to be queued, so that "two" and the close are already
  // pending when the first handler destroys the client.
  ASSERT_TRUE(test::PumpUntil([] {}, [&] { return queue_.pending() >= 3; }));
  queue_.Drain();
  EXPECT_EQ(ws, nullptr);
  EXPECT_EQ(rec.events, (std::vector<std::string>{"open", "text:one"}));
}

TEST_F(WebSocketTest, ErrorHandlerThatDestroysTheClientGetsNoClose) {
  LoopbackWebSocketServer server;
  server.RefuseHandshakes(401);
  auto ws = Connect(server.Url());
  Recorder rec(*ws);
  rec.after = [&](const std::string& event) {
    if (event == "error") ws.reset();
  };
  // Waits on the pointer, since the close event that other failure tests wait for must not come
  // here. The extra drain then runs whatever is still queued.
  ASSERT_TRUE(DrainUntil([&] { return ws == nullptr; }));
  queue_.Drain();
  EXPECT_EQ(rec.events, (std::vector<std::string>{"error"}));
}

TEST_F(WebSocketTest, ClientOutlivingTheIoThreadIsInert) {
  LoopbackWebSocketServer server;
  auto ws = Connect(server.Url());
  Recorder rec(*ws);
  ASSERT_TRUE(DrainUntil([&] { return rec.opened(); }));
  // Reverses the usual order of destruction: the I/O thread goes away while the client is open,
  // and Send must report false at once, with no drain in between.
  io_.reset();
  EXPECT_FALSE(ws->Send("nobody carries this"));
  ws->Close();
  // The close event can still arrive because queue_ belongs to the fixture and outlives io_.
  ASSERT_TRUE(DrainUntil([&] { return rec.closed(); }));
  EXPECT_EQ(rec.events, (std::vector<std::string>{"open", "close:1006:"}));
  ws.reset();
}

struct SizeCase {
  const char* name;
  size_t bytes;
  bool delivered;
  friend void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.name; }
};

class WebSocketMessageLimit : public WebSocketTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(WebSocketMessageLimit, LargerMessagesFailTheConnection) {
  const SizeCase& c = GetParam();
  LoopbackWebSocketServer server;
  WebSocketOptions options;
  options.maxMessageBytes = 64 * 1024;
  auto ws = Connect(server.Url(), options);
  Recorder rec(*ws);
  ASSERT_TRUE(DrainUntil([&] { return rec.opened(); }));
  const int id = OnlyConnection(server);
  server.Push(id, std::string(c.bytes, 'x'));
  // A second, small message shows whether the connection is still being read after the first.
  server.Push(id, "after");
  // Either outcome ends the wait, so a wrong result fails in the checks below instead of by
  // running out of time.
  ASSERT_TRUE(DrainUntil([&] { return rec.closed() || rec.messages.size() == 2; }));
  if (c.delivered) {
    ASSERT_EQ(rec.messages.size(), 2u);
    EXPECT_EQ(rec.messages[0].data.size(), c.bytes);
    EXPECT_TRUE(rec.errors.empty());
  } else {
    // No message event appears between "open" and "error", so an oversized message is not handed
    // over in part.
    EXPECT_EQ(rec.events, (std::vector<std::string>{"open", "error", "close:1006:"}));
    EXPECT_EQ(ws->state(), WebSocketState::Closed);
  }
}

// The limit is inclusive: with maxMessageBytes at 65536, a message of 65536 bytes is delivered and
// one of 65537 fails the connection.
INSTANTIATE_TEST_SUITE_P(Sizes, WebSocketMessageLimit,
                         ::testing::Values(SizeCase{"AtLimit", 64 * 1024, true},
                                           SizeCase{"OneByteOver", 64 * 1024 + 1, false},
                                           SizeCase{"FarOver", 4 * 1024 * 1024, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WebSocketTest, IoThreadLogLinesWaitForTheMainThread) {
  test::LogCapture log;
  // Runs PostLog on the I/O thread. The lambda takes the raw pointer, which stays valid because
  // io_ lives until the fixture is torn down.
  boost::asio::post(io_->context(), [io = io_.get()] { io->PostLog(engine::LogLevel::Warning, "from the I/O side"); });
  ASSERT_TRUE(test::PumpUntil([] {}, [&] { return queue_.pending() > 0; }));
  // The line is queued by now but must not be in the log until the drain below runs it on the main
  // thread.
  EXPECT_FALSE(log.Contains("from the I/O side"));
  queue_.Drain();
  EXPECT_TRUE(log.Contains("from the I/O side"));
}

// A server that pushes far more than the main thread takes: the client reads only up to its bound
// of unhandled messages, and once the main thread runs again every message arrives, in order.
struct FloodCase {
  const char* name;
  size_t frameBytes;
  int frames;
  size_t maxUnhandledBytes;
  size_t maxUnhandledMessages;
};

class WebSocketFlood : public WebSocketTest, public ::testing::WithParamInterface<FloodCase> {};

TEST_P(WebSocketFlood, ReadsNoFurtherThanTheBoundWhileTheMainThreadWaits) {
  const FloodCase& c = GetParam();
  LoopbackWebSocketServer server;
  WebSocketOptions options;
  options.maxUnhandledBytes = c.maxUnhandledBytes;
  options.maxUnhandledMessages = c.maxUnhandledMessages;
  auto ws = Connect(server.Url(), options);
  Recorder rec(*ws);
  ASSERT_TRUE(DrainUntil([&] { return rec.opened(); }));
  const int id = OnlyConnection(server);
  auto frame = [&](int i) {
    std::string data = std::to_string(i) + ":";
    // Pads the number to the full frame size with a letter that changes from frame to frame, so
    // lost, swapped or mixed data shows up. Frame 27 is "27:" followed by b's, as 27 % 26 is 1.
    // frameBytes must exceed the prefix, or resize would cut it.
    data.resize(c.frameBytes, static_cast<char>('a' + i % 26));
    return data;
  };
  for (int i = 0; i < c.frames; ++i) server.Push(id, frame(i), i % 2 == 1);

  // The main thread runs no work now; only the I/O thread moves.
  const auto full = [&] {
    return ws->unhandledBytes() >= c.maxUnhandledBytes || queue_.pending() >= c.maxUnhandledMessages;
  };
  // The step sleeps without draining, so messages pile up until one of the two bounds is reached.
  ASSERT_TRUE(test::PumpUntil([] { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }, full));
  size_t mostBytes = 0;
  size_t mostMessages = 0;
  // Keeps watching for 300 ms after the bound is reached, since a client that read on would exceed
  // it during this time.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
  while (std::chrono::steady_clock::now() < until) {
    mostBytes = std::max(mostBytes, ws->unhandledBytes());
    mostMessages = std::max(mostMessages, queue_.pending());
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Reading pauses once the bound is reached, so the message that crosses it may overshoot by less
  // than one frame. With a bound of 1 MiB and frames of 3 MiB, one message gives 3 MiB, under the
  // 4 MiB allowed, while a second would give 6.
  EXPECT_LT(mostBytes, c.maxUnhandledBytes + c.frameBytes);
  // The message bound is exact, because each message adds one and the count cannot jump past it.
  EXPECT_LE(mostMessages, c.maxUnhandledMessages);
  EXPECT_TRUE(rec.messages.empty());

  ASSERT_TRUE(DrainUntil([&] { return rec.messages.size() >= static_cast<size_t>(c.frames); }));
  ASSERT_EQ(rec.messages.size(), static_cast<size_t>(c.frames));
  for (int i = 0; i < c.frames; ++i) {
    EXPECT_EQ(rec.messages[i].data, frame(i)) << i;
    EXPECT_EQ(rec.messages[i].binary, i % 2 == 1) << i;
  }
  // Handling a message has to give back its bytes; a remainder here would eat into the bound and
  // in time stop the reading.
  EXPECT_EQ(ws->unhandledBytes(), 0u);
  EXPECT_EQ(ws->state(), WebSocketState::Open);
  EXPECT_TRUE(rec.errors.empty());
}

// Each row is held by one bound. ByBytes pushes 32 MiB against 4 MiB with far fewer than 1024
// messages; ByMessages totals 40000 bytes, well under 4 MiB, so its count of 16 stops it. The last
// row shows that a message above the byte bound still gets through.
INSTANTIATE_TEST_SUITE_P(Bounds, WebSocketFlood,
                         ::testing::Values(FloodCase{"ByBytes", 1024 * 1024, 32, 4 * 1024 * 1024, 1024},
                                           FloodCase{"ByMessages", 100, 400, 4 * 1024 * 1024, 16},
                                           FloodCase{"MessagesLargerThanTheBound", 3 * 1024 * 1024, 6,
                                                     1024 * 1024, 1024}),
                         [](const ::testing::TestParamInfo<FloodCase>& info) { return info.param.name; });

// A handler that throws still counts its message as handled, so reading goes on.
TEST_F(WebSocketTest, ThrowingHandlerDoesNotStopTheReading) {
  LoopbackWebSocketServer server;
  WebSocketOptions options;
  // With a bound of 2 and ten messages, reading would stall after the second if a throwing handler
  // left its message counted as unhandled.
  options.maxUnhandledMessages = 2;
  auto ws = Connect(server.Url(), options);
  Recorder rec(*ws);
  ASSERT_TRUE(DrainUntil([&] { return rec.opened(); }));
  auto throwing = ws->OnMessage.Subscribe([](const WebSocketMessage&) { throw std::runtime_error("handler"); });
  const int id = OnlyConnection(server);
  for (int i = 0; i < 10; ++i) server.Push(id, std::to_string(i));
  ASSERT_TRUE(DrainUntil([&] { return rec.messages.size() >= 10; }));
  for (int i = 0; i < 10; ++i) EXPECT_EQ(rec.messages[i].data, std::to_string(i));
}

}  // namespace
