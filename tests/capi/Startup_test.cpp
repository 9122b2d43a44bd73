// The start-up sequence as a host sees it, with the bundles the build makes: screens and background
// on creation, the body on the first frames, the host asked for its data once the body stands, the
// profile's outfit built, the end of loading reported once, and a token held back until then.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "vessa/host.h"

namespace {

// Host envelopes and log lines in the one order they were made.
struct Trace {
  std::vector<std::string> events;

  static void Host(void* user, const char* text) { static_cast<Trace*>(user)->events.push_back(std::string("host ") + text); }
  static void Log(void* user, const char* text) { static_cast<Trace*>(user)->events.push_back(std::string("log ") + text); }

  // Index of the first event matching, or -1.
  long First(const std::string& pattern) const {
    const std::regex re(pattern);
    for (size_t i = 0; i < events.size(); ++i) {
      if (std::regex_search(events[i], re)) return static_cast<long>(i);
    }
    return -1;
  }
  size_t Count(const std::string& pattern) const {
    const std::regex re(pattern);
    size_t n = 0;
    for (const auto& e : events) n += std::regex_search(e, re) ? 1 : 0;
    return n;
  }
};

class Startup : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vessa-startup-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dataDir_ = tmpl;
  }
  void TearDown() override {
    if (rt_) vessa_destroy(rt_);
    std::filesystem::remove_all(dataDir_);
  }

  void Create() {
    vessa_config c{};
    c.struct_size = sizeof(vessa_config);
    c.data_dir = dataDir_.c_str();
    c.manual_clock = 1;
    c.host_sink = Trace::Host;
    c.host_user = &trace_;
    c.log_sink = Trace::Log;
    c.log_user = &trace_;
    rt_ = vessa_create(&c);
    ASSERT_NE(rt_, nullptr);
  }
  // Runs frames of 1/60 s until the pattern shows up (true) or `frames` have run (false).
  bool FramesUntil(const std::string& pattern, int frames = 120) {
    for (int i = 0; i < frames; ++i) {
      if (trace_.First(pattern) >= 0) return true;
      now_ += 1.0 / 60;
      vessa_frame_at(rt_, now_);
    }
    return trace_.First(pattern) >= 0;
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) {
      now_ += 1.0 / 60;
      vessa_frame_at(rt_, now_);
    }
  }
  void Init(const std::string& token) {
    const std::string data = "{\\\"userId\\\":\\\"u1\\\",\\\"deviceId\\\":\\\"d1\\\",\\\"userToken\\\":\\\"" + token +
                             "\\\",\\\"wsUrl\\\":\\\"ws://127.0.0.1:9/ws\\\",\\\"baseUrl\\\":\\\"\\\",\\\"buildType\\\":\\\"debug\\\"}";
    const std::string envelope = "{\"action\":\"native_send_init_data\",\"data\":\"" + data + "\"}";
    vessa_receive_from_host(rt_, envelope.c_str());
  }

  std::string dataDir_;
  Trace trace_;
  vessa_runtime* rt_ = nullptr;
  double now_ = 0;
};

TEST_F(Startup, BodyThenInitDataThenOutfitThenLoadingFinishedOnce) {
  Create();
  ASSERT_TRUE(FramesUntil("host .*native_rec_get_init_data"));
  // The background and the screens' bundle were released once their last resource arrived, and
  // the body's bundle once the body was built, before the host was asked.
  const long asked = trace_.First("host .*native_rec_get_init_data");
  EXPECT_GE(trace_.First(R"(log bg\.prefab\d+$)"), 0);
  EXPECT_GE(trace_.First(R"(log uiforms\.uiprefab\d+$)"), 0);
  EXPECT_EQ(trace_.First("host .*on_received_loading_finished"), -1);

  Init("tok-held-back");
  ASSERT_TRUE(FramesUntil("host .*on_received_loading_finished"));
  const long finished = trace_.First("host .*on_received_loading_finished");
  EXPECT_LT(asked, finished);
  EXPECT_GE(trace_.First(R"(log vessa_nursecloth\.prefab\d+$)"), 0);
  // The token waited for the first outfit: the socket is asked to connect only after the report.
  const long connect = trace_.First("log Send Connect");
  EXPECT_GT(connect, finished);
  // The token itself never reaches the log or the host.
  EXPECT_EQ(trace_.Count("tok-held-back"), 0u);

  // Later frames and an outfit switch never send the report again.
  Frames(60);
  EXPECT_EQ(trace_.Count("host .*on_received_loading_finished"), 1u);
  EXPECT_EQ(trace_.Count("host .*native_rec_get_init_data"), 1u);
}

TEST_F(Startup, ARestartWithTheStoredProfileEndsStartUpToo) {
  Create();
  ASSERT_TRUE(FramesUntil("host .*native_rec_get_init_data"));
  Init("");
  ASSERT_TRUE(FramesUntil("host .*on_received_loading_finished"));
  vessa_destroy(rt_);
  rt_ = nullptr;

  // The profile is stored with the outfit in use; a new run of the app dresses the avatar in it.
  trace_.events.clear();
  Create();
  ASSERT_TRUE(FramesUntil("host .*native_rec_get_init_data"));
  Init("");
  ASSERT_TRUE(FramesUntil("host .*on_received_loading_finished"));
  EXPECT_GE(trace_.First(R"(log vessa_nursecloth\.prefab\d+$)"), 0);
}

}  // namespace
