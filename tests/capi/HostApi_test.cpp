// The shared library through its C API only.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <thread>
#include <vector>

#include "vessa/host.h"

namespace {

struct Sinks {
  std::vector<std::string> host;
  std::vector<std::string> log;
  vessa_runtime* rt = nullptr;
  bool reenter = false;

  size_t LogCount(const std::string& text) const {
    size_t n = 0;
    for (const auto& line : log) n += line.find(text) != std::string::npos ? 1 : 0;
    return n;
  }
  size_t HostCount(const std::string& text) const {
    size_t n = 0;
    for (const auto& envelope : host) n += envelope.find(text) != std::string::npos ? 1 : 0;
    return n;
  }
};

void HostSink(void* user, const char* text) {
  auto* s = static_cast<Sinks*>(user);
  s->host.emplace_back(text);
  if (s->reenter) {
    s->reenter = false;
    // Handled after the current operation, not inside this call.
    vessa_receive_from_host(s->rt, R"({"action":"send_upvote_status","data":"{\"upvoteStatus\":\"1\"}"})");
    vessa_frame_at(s->rt, 1.0);
    vessa_destroy(s->rt);
  }
}

void LogSink(void* user, const char* text) { static_cast<Sinks*>(user)->log.emplace_back(text); }

vessa_config Config(Sinks& s, bool manual = true) {
  vessa_config c{};
  c.struct_size = sizeof(vessa_config);
  c.manual_clock = manual ? 1 : 0;
  c.host_sink = HostSink;
  c.host_user = &s;
  c.log_sink = LogSink;
  c.log_user = &s;
  c.device_model = "TestPhone";
  return c;
}

const char* kUpvote = R"({"action":"send_upvote_status","data":"{\"upvoteStatus\":\"1\"}"})";

TEST(HostApi, NullArgumentsDoNothing) {
  EXPECT_EQ(vessa_create(nullptr), nullptr);
  vessa_receive_from_host(nullptr, kUpvote);
  vessa_frame(nullptr);
  vessa_frame_at(nullptr, 1);
  vessa_set_paused(nullptr, 1);
  vessa_set_reachable(nullptr, 0);
  vessa_destroy(nullptr);
  Sinks s;
  auto c = Config(s);
  vessa_runtime* rt = vessa_create(&c);
  ASSERT_NE(rt, nullptr);
  vessa_receive_from_host(rt, nullptr);
  vessa_destroy(rt);
}

TEST(HostApi, AnEnvelopeInGivesACardOut) {
  Sinks s;
  auto c = Config(s);
  vessa_runtime* rt = vessa_create(&c);
  ASSERT_NE(rt, nullptr);
  vessa_frame_at(rt, 0.016);
  vessa_receive_from_host(rt, kUpvote);
  ASSERT_EQ(s.host.size(), 1u);
  EXPECT_NE(s.host[0].find("\"action\":\"send_msg_to_app\""), std::string::npos);
  EXPECT_NE(s.host[0].find("感谢您的点赞"), std::string::npos);
  EXPECT_GE(s.LogCount("接收Native消息"), 1u);
  vessa_destroy(rt);
}

TEST(HostApi, OneRuntimeAtATime) {
  Sinks a, b;
  auto ca = Config(a);
  auto cb = Config(b);
  vessa_runtime* first = vessa_create(&ca);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(vessa_create(&cb), nullptr);
  EXPECT_EQ(b.LogCount("another runtime is alive"), 1u);
  vessa_destroy(first);
  vessa_runtime* second = vessa_create(&cb);
  EXPECT_NE(second, nullptr);
  vessa_destroy(second);
}

TEST(HostApi, SinkCallsBackAfterTheCurrentOperationAndCannotFrameOrDestroy) {
  Sinks s;
  auto c = Config(s);
  s.rt = vessa_create(&c);
  ASSERT_NE(s.rt, nullptr);
  vessa_frame_at(s.rt, 0.016);
  s.reenter = true;
  vessa_receive_from_host(s.rt, kUpvote);
  EXPECT_EQ(s.host.size(), 2u) << "the envelope handed in by the sink ran after the first one";
  EXPECT_EQ(s.LogCount("vessa_frame_at from inside a sink is refused"), 1u);
  EXPECT_EQ(s.LogCount("vessa_destroy from inside a sink is refused"), 1u);
  vessa_destroy(s.rt);
}

TEST(HostApi, ManualClockRules) {
  Sinks s;
  auto c = Config(s);
  vessa_runtime* rt = vessa_create(&c);
  vessa_frame(rt);
  EXPECT_EQ(s.LogCount("vessa_frame on a manual-clock runtime"), 1u);
  vessa_frame_at(rt, 5);
  vessa_frame_at(rt, 2);  // a step back is no step
  vessa_destroy(rt);
  Sinks r;
  auto cr = Config(r, false);
  rt = vessa_create(&cr);
  vessa_frame_at(rt, 1);
  EXPECT_EQ(r.LogCount("vessa_frame_at on a real-clock runtime"), 1u);
  vessa_frame(rt);
  vessa_destroy(rt);
}

TEST(HostApi, OtherThreadsAreQueuedOrRefused) {
  Sinks s;
  auto c = Config(s);
  vessa_runtime* rt = vessa_create(&c);
  vessa_frame_at(rt, 0.016);
  std::thread other([&] {
    vessa_receive_from_host(rt, kUpvote);
    vessa_frame_at(rt, 3);
    vessa_set_host_sink(rt, nullptr, nullptr);
  });
  other.join();
  EXPECT_TRUE(s.host.empty()) << "queued to the next frame, not handled on the other thread";
  EXPECT_EQ(s.LogCount("from another thread is refused"), 0u) << "refusals are logged on the owning thread";
  vessa_frame_at(rt, 0.032);
  // The upvote's notice card (start-up envelopes, such as the request for the host's data once
  // the body stands, may come in the same frame).
  EXPECT_EQ(s.HostCount("send_msg_to_app"), 1u);
  EXPECT_EQ(s.LogCount("vessa_frame_at from another thread is refused"), 1u);
  EXPECT_EQ(s.LogCount("vessa_set_host_sink from another thread is refused"), 1u);
  vessa_destroy(rt);
}

TEST(HostApi, NewRuntimeStartsFromTheDefaults) {
  Sinks s;
  auto c = Config(s);
  vessa_runtime* rt = vessa_create(&c);
  vessa_receive_from_host(rt, R"({"action":"native_send_init_data","data":"{\"buildType\":\"release\"}"})");
  s.log.clear();
  vessa_receive_from_host(rt, kUpvote);
  EXPECT_TRUE(s.log.empty()) << "a release build type switches the log off";
  vessa_destroy(rt);

  Sinks fresh;
  auto cf = Config(fresh);
  rt = vessa_create(&cf);
  vessa_receive_from_host(rt, kUpvote);
  EXPECT_GE(fresh.LogCount("接收Native消息"), 1u) << "the log switch belongs to the runtime";
  vessa_destroy(rt);
}

TEST(HostApi, NoSinkIsCalledAfterDestroyAndShortConfigsAreHonoured) {
  Sinks s;
  auto c = Config(s);
  c.struct_size = offsetof(vessa_config, log_sink);  // a host that knows no log sink
  vessa_runtime* rt = vessa_create(&c);
  ASSERT_NE(rt, nullptr);
  vessa_receive_from_host(rt, kUpvote);
  EXPECT_TRUE(s.log.empty());
  EXPECT_EQ(s.host.size(), 1u);
  vessa_destroy(rt);
  const size_t after = s.host.size() + s.log.size();
  Sinks other;
  auto co = Config(other);
  rt = vessa_create(&co);
  vessa_receive_from_host(rt, kUpvote);
  vessa_destroy(rt);
  EXPECT_EQ(s.host.size() + s.log.size(), after);
}

}  // namespace
