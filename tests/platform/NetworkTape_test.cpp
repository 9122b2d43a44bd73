// The network tape in replay: no socket is opened, fed events reach the connection they name at the
// next drain (held until it starts, dropped once it has gone); and the seeded random source.
#include "platform/net/NetworkTape.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/MainThreadQueue.h"
#include "platform/Random.h"
#include "platform/ResetList.h"
#include "platform/Task.h"
#include "platform/net/IoThread.h"
#include "platform/net/WebRequest.h"
#include "platform/net/WebSocket.h"

namespace {

using engine::NetworkEvent;
using engine::NetworkTape;

NetworkEvent Fed(uint64_t connection, std::string type, std::string event, std::string data = {}, int code = 0,
                 std::string detail = {}) {
  return NetworkEvent{connection, std::move(type), {}, std::move(event), std::move(data), code, std::move(detail)};
}

class NetworkTapeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::ResetList::RunAll();
    io_ = std::make_unique<engine::IoThread>(queue_);
  }
  void TearDown() override {
    io_.reset();
    engine::ResetList::RunAll();
  }

  // Subscribes to a socket's events as text: "open", "text:<data>", "close:<code>:<reason>", ...
  void Listen(engine::WebSocket& ws) {
    subs_.push_back(ws.OnOpen.Subscribe([this] { events_.push_back("open"); }));
    subs_.push_back(ws.OnMessage.Subscribe([this](const engine::WebSocketMessage& m) {
      events_.push_back((m.binary ? "binary:" : "text:") + m.data);
    }));
    subs_.push_back(ws.OnError.Subscribe([this](const std::string& e) { events_.push_back("error:" + e); }));
    subs_.push_back(ws.OnClose.Subscribe([this](uint16_t code, const std::string& reason) {
      events_.push_back("close:" + std::to_string(code) + ":" + reason);
    }));
  }

  engine::MainThreadQueue queue_;
  std::unique_ptr<engine::IoThread> io_;
  std::vector<engine::Subscription> subs_;
  std::vector<std::string> events_;
};

TEST_F(NetworkTapeTest, AReplayedSocketRaisesTheFedEventsAtTheNextDrainAndSendsNothing) {
  NetworkTape::SetReplaying(true);
  // Nothing listens on port 1: a socket that really connected would fail.
  engine::WebSocket ws(*io_, "ws://127.0.0.1:1/ws");
  Listen(ws);
  ws.Connect();
  NetworkTape::Feed(Fed(1, "websocket", "open"));
  NetworkTape::Feed(Fed(1, "websocket", "text", "你好"));
  EXPECT_TRUE(events_.empty()) << "raised at the next drain, as the network's events are";
  queue_.Drain();
  EXPECT_EQ(events_, (std::vector<std::string>{"open", "text:你好"}));
  EXPECT_TRUE(ws.Send("heartbeat"));
  ws.Close();
  queue_.Drain();
  EXPECT_EQ(ws.state(), engine::WebSocketState::Closing) << "the close comes from the recording";
  NetworkTape::Feed(Fed(1, "websocket", "binary", std::string("\0\1", 2)));  // after the close: not raised
  NetworkTape::Feed(Fed(1, "websocket", "close", {}, 1000, "bye"));
  queue_.Drain();
  EXPECT_EQ(events_, (std::vector<std::string>{"open", "text:你好", "close:1000:bye"}));
}

TEST_F(NetworkTapeTest, EventsForAConnectionNotYetStartedWaitForItAndThoseForAGoneOneAreDropped) {
  NetworkTape::SetReplaying(true);
  NetworkTape::Feed(Fed(2, "http", "protocol_error", "{\"code\":1}", 500, "HTTP/1.1 500 Internal Server Error"));
  {
    engine::WebSocket first(*io_, "ws://127.0.0.1:1/ws");
    first.Connect();  // connection 1
  }
  NetworkTape::Feed(Fed(1, "websocket", "open"));  // its socket is gone
  queue_.Drain();

  engine::WebRequest request(*io_, "GET", "http://127.0.0.1:1/api");
  request.Send();  // connection 2: the held outcome
  EXPECT_FALSE(request.isDone());
  queue_.Drain();
  ASSERT_TRUE(request.isDone());
  EXPECT_EQ(request.result(), engine::WebRequest::Result::ProtocolError);
  EXPECT_EQ(request.responseCode(), 500);
  EXPECT_EQ(request.text(), "{\"code\":1}");
  EXPECT_EQ(request.error(), "HTTP/1.1 500 Internal Server Error");
}

TEST_F(NetworkTapeTest, TheObserverSeesWhatAConnectionRaisesWithItsNumber) {
  std::vector<std::string> seen;
  NetworkTape::SetObserver([&seen](const NetworkEvent& e) {
    seen.push_back(std::to_string(e.connection) + " " + e.type + " " + e.event + " " + e.detail);
  });
  engine::WebRequest bad(*io_, "GET", "ftp://127.0.0.1/x");
  bad.Send();
  queue_.Drain();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].rfind("1 http connection_error invalid URL", 0), 0u) << seen[0];
}

TEST(Random, TheSameSeedGivesTheSameChoicesAndRangesHoldTheirBounds) {
  const auto draw = [](uint64_t seed) {
    engine::Random::Seed(seed);
    std::vector<uint64_t> values;
    for (int i = 0; i < 8; ++i) values.push_back(engine::Random::Next());
    return values;
  };
  EXPECT_EQ(draw(42), draw(42));
  EXPECT_NE(draw(42), draw(43));
  engine::Random::Seed(7);
  bool low = false, high = false;
  for (int i = 0; i < 1000; ++i) {
    const int v = engine::Random::Range(5, 1);  // the wrong way round
    ASSERT_GE(v, 1);
    ASSERT_LE(v, 5);
    low |= v == 1;
    high |= v == 5;
  }
  EXPECT_TRUE(low && high);
  engine::Random::Seed(0);
}

}  // namespace
