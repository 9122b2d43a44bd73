// The speech queue inside the whole main scene: streamed answers, host actions and chat-mode
// changes reach it, and the voice's end edge moves the queue on.
#include <gtest/gtest.h>

#include "MainSceneSpeechFixture.h"

namespace {

using Wiring = MainSceneSpeechFixture;

TEST_F(Wiring, AStreamIsSpokenPieceByPieceAtFullWidthMarks) {
  Chunk("你好", true, false);
  Chunk("今天,", false, false);  // ASCII punctuation does not cut
  Chunk("天气，", false, false);
  Chunk("很好。", false, true);
  ASSERT_TRUE(Pump([&] { return service.requests().size() >= 2 && output->started.size() >= 1; }));
  EXPECT_EQ(RequestedTexts(), (std::vector<std::string>{"你好今天,天气，", "很好。"}));
  ASSERT_FALSE(PlayStatuses().empty());
  EXPECT_EQ(PlayStatuses().front(), (std::pair<std::string, std::string>{"s1", "1"}));
  EXPECT_TRUE(Plays(0, "你好今天,天气，"));
  ASSERT_TRUE(PumpUntilIdle());
  FinishClip();  // the end edge plays the queued second piece
  ASSERT_TRUE(PumpUntilStarted(2));
  EXPECT_TRUE(Plays(1, "很好。"));
  FinishClip();
  EXPECT_EQ(PlayStatuses().back(), (std::pair<std::string, std::string>{"s1", "2"}));
}

TEST_F(Wiring, LeavingChatModeStopsTheVoice) {
  Chunk("你好。", true, true);
  ASSERT_TRUE(PumpUntilStarted(1));
  EXPECT_TRUE(player().isPlaying());
  Host("on_chat_visible_changed", "0");
  t->Frame();
  EXPECT_FALSE(player().isPlaying());
  EXPECT_EQ(core().CurrentPlayMessageId(), "");
}

TEST_F(Wiring, MutedChatSpeaksNothing) {
  Host("send_mute_status", "1");
  Chunk("你好。", true, true);
  ASSERT_TRUE(PumpUntilIdle());
  EXPECT_TRUE(service.requests().empty());
  EXPECT_EQ(PlayStatuses().back(), (std::pair<std::string, std::string>{"s1", "2"}));
}

TEST_F(Wiring, HostReplayOfTheStreamSpeaksItAgain) {
  Chunk("第一句。", true, true);
  ASSERT_TRUE(PumpUntilStarted(1));
  FinishClip();
  ASSERT_TRUE(PumpUntilIdle());
  Host("send_play_text", R"({"messageId":"s1","text":"第一句。"})");
  ASSERT_TRUE(PumpUntilStarted(2));
  EXPECT_TRUE(Plays(1, "第一句。"));
}

TEST_F(Wiring, AQuestionStopsTheVoice) {
  Chunk("很长的回答。", true, true);
  ASSERT_TRUE(PumpUntilStarted(1));
  Host("send_msg_from_app", "下一个问题");
  t->Frame();
  EXPECT_FALSE(player().isPlaying());
}

}  // namespace
