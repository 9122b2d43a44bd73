// A replay of a stream that is still arriving, through the dispatcher and over the loopback speech
// service: the next chunk speaks the whole text received so far, then cutting goes on as usual.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "../speech/MainSceneSpeechFixture.h"
#include "replies/SocketMsgDistribute.h"

namespace {

struct CatchUpCase {
  const char* name;
  std::vector<std::string> before;  // chunks after the first one, while the replay is off
  std::string next;                 // the chunk that comes after the replay request
  std::vector<std::string> caughtUp;  // what the catch-up asks for (a long text is cut at "，" and "。")
};
void PrintTo(const CatchUpCase& c, std::ostream* os) { *os << c.name; }

class ReplayCatchUp : public MainSceneSpeechFixture, public ::testing::WithParamInterface<CatchUpCase> {
 public:
  void Replay() { Host("send_play_text", R"({"messageId":"s1","text":""})"); }
};

TEST_P(ReplayCatchUp, TheNextChunkSpeaksTheWholeTextSoFar) {
  const CatchUpCase& c = GetParam();
  Chunk("你好，", true, false);
  ASSERT_TRUE(PumpUntilStarted(1));
  Replay();  // the stream plays: the host's button stops it
  EXPECT_EQ(core().CurrentPlayMessageId(), "");
  for (const auto& chunk : c.before) Chunk(chunk, false, false);
  ASSERT_TRUE(PumpUntilIdle());
  EXPECT_EQ(RequestedTexts(), (std::vector<std::string>{"你好，"})) << "a stream that is not playing is not spoken";

  Replay();  // pressed again while the stream still arrives
  EXPECT_EQ(core().CurrentPlayMessageId(), "s1");
  EXPECT_TRUE(VirtualHumanMgr::isPlayOldGPTStr);
  Chunk(c.next, false, false);
  EXPECT_FALSE(VirtualHumanMgr::isPlayOldGPTStr);
  EXPECT_EQ(SocketMsgDistribute::tempgptstr.get(), "") << "the chunk itself is not collected again";
  std::vector<std::string> expected{"你好，"};
  expected.insert(expected.end(), c.caughtUp.begin(), c.caughtUp.end());
  ASSERT_TRUE(Pump([&] { return service.requests().size() >= expected.size() && output->started.size() >= 2; }));
  EXPECT_EQ(RequestedTexts(), expected);
  EXPECT_TRUE(Plays(1, c.caughtUp.front()));

  // Later chunks are cut as usual.
  Chunk("再见。", false, true);
  expected.push_back("再见。");
  ASSERT_TRUE(Pump([&] { return service.requests().size() >= expected.size(); }));
  EXPECT_EQ(RequestedTexts(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ReplayCatchUp,
    ::testing::Values(CatchUpCase{"ShortTextInOnePiece", {"今天天气"}, "很好，", {"你好，今天天气很好，"}},
                      CatchUpCase{"LongTextCutAtMarks",
                                  {"今天天气很好，", "适合出门散步。", "记得多喝水"},
                                  "，早点休息",
                                  {"你好", "今天天气很好", "适合出门散步", "记得多喝水", "早点休息"}}),
    [](const ::testing::TestParamInfo<CatchUpCase>& info) { return std::string(info.param.name); });

}  // namespace
