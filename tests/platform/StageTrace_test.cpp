// The stage trace: first time of each stage only, marks reach an entry through its aliases, the
// table keeps only its most recent entries and aliases, and the sink hears each recorded stage once.
#include "platform/trace/StageTrace.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

namespace {

using engine::StageTrace;

TEST(StageTrace, OnlyTheFirstTimeOfAStageCounts) {
  StageTrace trace;
  EXPECT_TRUE(trace.Start("q1", "received", 1.0));
  EXPECT_TRUE(trace.Mark("q1", "answer", 1.5));
  EXPECT_FALSE(trace.Mark("q1", "answer", 2.0));
  EXPECT_FALSE(trace.Start("q1", "received", 3.0));
  const auto stages = trace.Stages("q1");
  ASSERT_EQ(stages.size(), 2u);
  EXPECT_EQ(stages[0].name, "received");
  EXPECT_EQ(stages[0].seconds, 1.0);
  EXPECT_EQ(stages[1].name, "answer");
  EXPECT_EQ(stages[1].seconds, 1.5);
}

TEST(StageTrace, MarksOfUnknownKeysAreDropped) {
  StageTrace trace;
  EXPECT_FALSE(trace.Mark("nobody", "answer", 1.0));
  EXPECT_FALSE(trace.Start("", "received", 1.0));
  EXPECT_TRUE(trace.Keys().empty());
}

TEST(StageTrace, AnAliasLeadsToItsEntry) {
  StageTrace trace;
  trace.Start("q1", "received", 1.0);
  trace.Start("q2", "received", 2.0);
  trace.Alias("msg-a", "q1");
  trace.Alias("msg-b", "q2");
  EXPECT_TRUE(trace.Mark("msg-b", "speech", 2.5));
  EXPECT_TRUE(trace.Mark("msg-a", "speech", 3.0));
  // The entry's own key and its alias share the entry's stages.
  EXPECT_FALSE(trace.Mark("q1", "speech", 4.0));
  EXPECT_EQ(trace.Find("q1", "speech"), 3.0);
  EXPECT_EQ(trace.Find("q2", "speech"), 2.5);
  EXPECT_FALSE(trace.Find("msg-a", "speech"));
}

TEST(StageTrace, TheOldestEntriesAndAliasesMakeRoom) {
  StageTrace trace(3);
  for (int i = 0; i < 5; ++i) {
    const std::string key = "q" + std::to_string(i);
    trace.Start(key, "received", i);
    trace.Alias("m" + std::to_string(i), key);
  }
  EXPECT_EQ(trace.Keys(), (std::vector<std::string>{"q2", "q3", "q4"}));
  EXPECT_EQ(trace.aliasCount(), 3u);
  EXPECT_FALSE(trace.Mark("m1", "speech", 9));
  EXPECT_FALSE(trace.Mark("q0", "speech", 9));
  EXPECT_TRUE(trace.Mark("m2", "speech", 9));
  // A key that was dropped starts afresh when it comes back.
  EXPECT_TRUE(trace.Start("q0", "received", 10));
  EXPECT_EQ(trace.Keys(), (std::vector<std::string>{"q3", "q4", "q0"}));
}

TEST(StageTrace, AnEntryHoldsABoundedNumberOfStages) {
  StageTrace trace;
  trace.Start("q", "s0", 0);
  for (size_t i = 1; i < StageTrace::kMaxStagesPerEntry + 5; ++i) trace.Mark("q", "s" + std::to_string(i), i);
  EXPECT_EQ(trace.Stages("q").size(), StageTrace::kMaxStagesPerEntry);
}

TEST(StageTrace, TheSinkHearsEachRecordedStageOnce) {
  StageTrace trace;
  std::vector<std::tuple<std::string, std::string, double>> heard;
  trace.SetSink([&](const std::string& key, const std::string& stage, double seconds) {
    heard.emplace_back(key, stage, seconds);
  });
  trace.Start("q1", "received", 1);
  trace.Alias("m1", "q1");
  trace.Mark("m1", "speech", 2);
  trace.Mark("q1", "speech", 3);
  trace.Mark("other", "speech", 4);
  const std::vector<std::tuple<std::string, std::string, double>> expected = {{"q1", "received", 1},
                                                                              {"q1", "speech", 2}};
  EXPECT_EQ(heard, expected);
}

TEST(StageTrace, ASinkMayReplaceItselfWhileItRuns) {
  StageTrace trace;
  int calls = 0;
  trace.SetSink([&](const std::string&, const std::string&, double) {
    ++calls;
    trace.SetSink({});
  });
  trace.Start("q", "a", 1);
  trace.Mark("q", "b", 2);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(trace.Stages("q").size(), 2u);
}

}  // namespace
