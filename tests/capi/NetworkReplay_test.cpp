// Record and replay through the C API: the seed makes the layer's random choices repeat, the
// network events are fed only to a replaying runtime.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vessa/host.h"

namespace {

struct Sinks {
  std::vector<std::string> host, log;
  size_t LogCount(const std::string& text) const {
    size_t n = 0;
    for (const auto& line : log) n += line.find(text) != std::string::npos ? 1 : 0;
    return n;
  }
};

void HostSink(void* user, const char* text) { static_cast<Sinks*>(user)->host.emplace_back(text); }
void LogSink(void* user, const char* text) { static_cast<Sinks*>(user)->log.emplace_back(text); }

const char* kUpvote = R"({"action":"send_upvote_status","data":"{\"upvoteStatus\":\"1\"}"})";

// The card the layer answers an upvote with (it carries a fresh message id).
std::string UpvoteCard(unsigned long long seed, bool replay = false, Sinks* sinks = nullptr) {
  Sinks own;
  Sinks& s = sinks ? *sinks : own;
  vessa_config c{};
  c.struct_size = sizeof(vessa_config);
  c.manual_clock = 1;
  c.host_sink = HostSink;
  c.host_user = &s;
  c.log_sink = LogSink;
  c.log_user = &s;
  c.random_seed = seed;
  c.net_replay = replay ? 1 : 0;
  vessa_runtime* rt = vessa_create(&c);
  if (!rt) return {};
  vessa_frame_at(rt, 0.016);
  vessa_receive_from_host(rt, kUpvote);
  vessa_net_event event{};
  event.connection = 1;
  event.type = "websocket";
  event.event = "open";
  vessa_feed_network(rt, &event);
  vessa_feed_network(rt, nullptr);
  vessa_frame_at(rt, 0.032);
  vessa_destroy(rt);
  for (const auto& envelope : s.host) {
    if (envelope.find("感谢您的点赞") != std::string::npos) return envelope;
  }
  return {};
}

TEST(NetworkReplay, TheSameSeedGivesTheSameMessageIds) {
  const std::string first = UpvoteCard(99);
  ASSERT_NE(first.find("messageId"), std::string::npos) << first;
  EXPECT_EQ(UpvoteCard(99), first);
  EXPECT_NE(UpvoteCard(100), first);
  EXPECT_NE(UpvoteCard(0), UpvoteCard(0)) << "unseeded, the ids differ from run to run";
}

TEST(NetworkReplay, EventsAreFedOnlyToAReplayingRuntime) {
  Sinks live, replay;
  UpvoteCard(5, false, &live);
  EXPECT_EQ(live.LogCount("vessa_feed_network on a runtime without net_replay is refused"), 1u);
  UpvoteCard(5, true, &replay);
  EXPECT_EQ(replay.LogCount("vessa_feed_network"), 0u);
}

}  // namespace
