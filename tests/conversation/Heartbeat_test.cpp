// The heartbeat step and its answer watch around connections that are still opening, and the
// close of the socket during a reconnect.
#include <gtest/gtest.h>

#include "ConversationFixture.h"
#include "conversation/WSMsgType.h"

namespace {

using engine::WebSocketState;

struct Heartbeat : ConversationFixture {
  // Leaves the first connection to the watch: its heartbeat goes unanswered and the reconnect that
  // follows (connection 2) stalls in its handshake.
  void ReconnectIntoStalledHandshake() {
    Login(server.Url("/ws"));
    ASSERT_TRUE(WaitOpen());
    ASSERT_TRUE(server.WaitForFrames(2));
    server.SetAnswering(false);
    server.StallHandshakes(true);
    t->Advance(5.01);  // heartbeat
    ASSERT_TRUE(server.WaitForFrames(3));
    t->Advance(2.1);  // no answer: close and reconnect
    ASSERT_EQ(log.Count("ReConnect"), 1u);
    ASSERT_TRUE(server.WaitForAccepted(2));
    ASSERT_EQ(client().State(), WebSocketState::Connecting);
  }
  void Reachable() { Receive("action_send_network_reachable", "1"); }
};

TEST_F(Heartbeat, StepWhileAReconnectOpensLeavesTheFreshConnectionAlone) {
  ASSERT_NO_FATAL_FAILURE(ReconnectIntoStalledHandshake());
  Reachable();
  t->Advance(0.5);
  Reachable();  // a return from the background runs the same step
  server.StartStalled(2);
  ASSERT_TRUE(WaitOpen());
  ASSERT_TRUE(server.WaitForFrames(5));  // CONNECT and user-online on the new connection
  t->Advance(2.1);  // a watch armed by either step would have run out now
  t->Advance(1.1);
  EXPECT_EQ(client().State(), WebSocketState::Open);
  EXPECT_EQ(log.Count("ReConnect"), 1u);
  EXPECT_EQ(server.acceptedCount(), 2u);
  ASSERT_TRUE(server.WaitForEndings(1));
  auto endings = server.endings();
  ASSERT_EQ(endings.size(), 1u);
  EXPECT_EQ(endings[0].connection, 1);
  // The new connection keeps its own heartbeat: the next one is sent 5 s after its open.
  EXPECT_EQ(server.frames().size(), 5u);
  t->Advance(1.9);
  ASSERT_TRUE(server.WaitForFrames(6));
  EXPECT_EQ(Kind(Received()[5]), WSMsgType::KEEP_ALIVE);
  EXPECT_EQ(server.frames()[5].connection, 2);
}

TEST_F(Heartbeat, WatchOfAnEarlierConnectionLeavesALaterOneAlone) {
  Login(server.Url("/ws"));
  ASSERT_TRUE(WaitOpen());
  server.SetAnswering(false);
  t->Advance(5.01);  // heartbeat on connection 1, never answered
  ASSERT_TRUE(server.WaitForFrames(3));
  client().Connect();  // a new login opens connection 2 while the watch runs
  ASSERT_TRUE(server.WaitForOpened(2));
  ASSERT_TRUE(WaitOpen());
  t->Advance(2.1);
  EXPECT_EQ(client().State(), WebSocketState::Open);
  EXPECT_FALSE(log.Contains("ReConnect"));
  EXPECT_EQ(server.acceptedCount(), 2u);
}

// A step with no connection to send on (an attempt failed, or the server closed the line) keeps its
// path to a reconnect: 2 s later the watch runs out and one reconnect opens a connection.
enum class NoOpenSocket { FailedAttempt, ClosedByServer };

class HeartbeatReconnect : public Heartbeat, public ::testing::WithParamInterface<NoOpenSocket> {};

TEST_P(HeartbeatReconnect, StepWithoutAnOpenSocketReconnectsWhenTheWatchRunsOut) {
  if (GetParam() == NoOpenSocket::FailedAttempt) {
    server.RefuseHandshakes(503);
    Login(server.Url("/ws"));
    ASSERT_TRUE(Pump([&] { return log.Contains("Error: "); }));
    ASSERT_EQ(client().State(), WebSocketState::Closed);
    server.RefuseHandshakes(0);
  } else {
    Login(server.Url("/ws"));
    ASSERT_TRUE(WaitOpen());
    client().m_HeartCheckTimer->InterruptTimer();
    server.CloseConnection(1, 1000);
    ASSERT_TRUE(Pump([&] { return client().State() == WebSocketState::Closed; }));
  }
  const size_t before = server.acceptedCount();
  Reachable();
  t->Advance(1.9);
  EXPECT_FALSE(log.Contains("ReConnect"));
  t->Advance(0.2);
  EXPECT_EQ(log.Count("ReConnect"), 1u);
  ASSERT_TRUE(server.WaitForAccepted(before + 1));
  ASSERT_TRUE(WaitOpen());
  t->Advance(1.1);
  EXPECT_FALSE(client().lockReconnect);
  EXPECT_EQ(server.acceptedCount(), before + 1);
}

INSTANTIATE_TEST_SUITE_P(Socket, HeartbeatReconnect,
                         ::testing::Values(NoOpenSocket::FailedAttempt, NoOpenSocket::ClosedByServer),
                         [](const ::testing::TestParamInfo<NoOpenSocket>& info) {
                           return info.param == NoOpenSocket::FailedAttempt ? std::string("FailedAttempt")
                                                                   : std::string("ClosedByServer");
                         });

TEST_F(Heartbeat, CloseScoketDuringAReconnectStopsIt) {
  ASSERT_NO_FATAL_FAILURE(ReconnectIntoStalledHandshake());
  ASSERT_TRUE(client().lockReconnect);
  ASSERT_NE(client()._reconnectCor, 0u);
  client().CloseScoket();
  EXPECT_EQ(client()._reconnectCor, 0u);
  EXPECT_FALSE(client().lockReconnect);
  ASSERT_TRUE(Pump([&] { return client().State() == WebSocketState::Closed; }));
  server.StallHandshakes(false);
  server.StartStalled(2);
  t->Run(30, 0.5);
  EXPECT_EQ(client().State(), WebSocketState::Closed);
  EXPECT_EQ(log.Count("ReConnect"), 1u);
  EXPECT_EQ(server.acceptedCount(), 2u);
  EXPECT_EQ(server.frames().size(), 3u) << "nothing sent after the close";
}

}  // namespace
