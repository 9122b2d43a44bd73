// The stage sink of the C API: a question from the host is reported at the runtime's time, once,
// on the owning thread; a NULL function stops the reports; another thread is refused.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "vessa/host.h"

namespace {

struct Heard {
  std::vector<std::tuple<std::string, std::string, double>> stages;
  std::vector<std::string> log;
  std::thread::id thread;
};

void StageSink(void* user, const char* question, const char* stage, double seconds) {
  auto* h = static_cast<Heard*>(user);
  h->stages.emplace_back(question, stage, seconds);
  h->thread = std::this_thread::get_id();
}
void HostSink(void*, const char*) {}
void LogSink(void* user, const char* text) { static_cast<Heard*>(user)->log.emplace_back(text); }

std::string Question(const std::string& id) {
  return R"({"action":"send_msg_from_app_new","data":"{\"messageText\":\"睡不着怎么办\",\"questionId\":\")" + id +
         R"(\"}"})";
}

TEST(StageSink, AQuestionIsReportedOnceAtTheRuntimesTime) {
  Heard heard;
  vessa_config c{};
  c.struct_size = sizeof(vessa_config);
  c.manual_clock = 1;
  c.host_sink = HostSink;
  c.log_sink = LogSink;
  c.log_user = &heard;
  vessa_runtime* rt = vessa_create(&c);
  ASSERT_NE(rt, nullptr);
  vessa_set_stage_sink(rt, StageSink, &heard);
  vessa_frame_at(rt, 0.016);
  vessa_frame_at(rt, 2.5);
  vessa_receive_from_host(rt, Question("q-1").c_str());
  vessa_frame_at(rt, 3.0);
  // The same id again: its stage was seen already.
  vessa_receive_from_host(rt, Question("q-1").c_str());
  const std::vector<std::tuple<std::string, std::string, double>> expected = {{"q-1", "question received", 2.5}};
  EXPECT_EQ(heard.stages, expected);
  EXPECT_EQ(heard.thread, std::this_thread::get_id());

  std::thread([rt] { vessa_set_stage_sink(rt, nullptr, nullptr); }).join();
  vessa_frame_at(rt, 3.1);
  bool refused = false;
  for (const auto& line : heard.log) refused |= line.find("vessa_set_stage_sink from another thread is refused") != std::string::npos;
  EXPECT_TRUE(refused);

  vessa_set_stage_sink(rt, nullptr, nullptr);
  vessa_receive_from_host(rt, Question("q-2").c_str());
  EXPECT_EQ(heard.stages.size(), 1u);
  vessa_destroy(rt);
}

TEST(StageSink, ANewRuntimeStartsWithoutTheOldSink) {
  Heard heard;
  vessa_config c{};
  c.struct_size = sizeof(vessa_config);
  c.manual_clock = 1;
  c.host_sink = HostSink;
  vessa_runtime* rt = vessa_create(&c);
  ASSERT_NE(rt, nullptr);
  vessa_set_stage_sink(rt, StageSink, &heard);
  vessa_destroy(rt);
  rt = vessa_create(&c);
  ASSERT_NE(rt, nullptr);
  vessa_frame_at(rt, 1);
  vessa_receive_from_host(rt, Question("q-3").c_str());
  EXPECT_TRUE(heard.stages.empty());
  vessa_destroy(rt);
}

}  // namespace
