#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ReplyFixture.h"
#include "avatar/VirtualHumanMgr.h"
#include "conversation/WebSocketClient.h"
#include "replies/SocketMsgDistribute.h"

namespace {

using Stream = ReplyFixture;

std::string Repeat(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

TEST_F(Stream, EveryChunkResendsTheGrowingTextUnderTheStreamId) {
  Chat();
  const std::vector<std::string> chunks = {"你好", "世界，", "今天", "。"};
  for (size_t i = 0; i < chunks.size(); ++i) {
    Dispatch(3, Reply({Chunk("s1", chunks[i], i == 0, i + 1 == chunks.size())}));
  }
  const auto cards = Cards("text");
  ASSERT_EQ(cards.size(), 4u);
  const std::vector<std::string> contents = {"你好", "你好世界，", "你好世界，今天", "你好世界，今天。"};
  for (size_t i = 0; i < cards.size(); ++i) {
    SCOPED_TRACE(i);
    const auto& card = cards[i].card;
    EXPECT_EQ(Str(card, "content"), contents[i]);
    EXPECT_EQ(Str(card, "messageId"), "s1");
    EXPECT_EQ(Str(card, "questionId"), "q1");
    EXPECT_EQ(card.at("isEndStatue").as_int64(), i + 1 == cards.size() ? 2 : 1);
    EXPECT_EQ(Str(card, "needShowPlayBtn"), "1");
    EXPECT_EQ(Str(card, "needShowDetail"), "2");
    EXPECT_EQ(Str(card, "needShowNorAnswer"), "2");
    EXPECT_EQ(Str(card, "needShowLike"), "2");
    EXPECT_EQ(Str(card, "healthLabel"), "");
    EXPECT_EQ(card.at("bottomExtraType").as_int64(), 0);
    EXPECT_EQ(Str(card, "title"), "<null>");
    EXPECT_EQ(Str(card, "linkUrl"), "<null>");
    EXPECT_EQ(Str(card, "picUrl"), "<null>");
  }
  EXPECT_EQ(dispatcher().GPTStridDict.at("s1").gptStr, contents.back());
  EXPECT_TRUE(dispatcher().GPTStridDict.at("s1").isEnd);
  EXPECT_EQ(dispatcher().messageId, "s1");
}

TEST_F(Stream, SimilarQuestionsGoBeforeTheFinalCardAndOnlyWithIt) {
  Chat();
  Dispatch(3, Reply({Chunk("s1", "答", true, false, R"("simQues":["不该发"])")}));
  Dispatch(3, Reply({Chunk("s1", "案", false, true, R"("simQues":["问一","问二"])")}));
  auto cards = Cards();
  ASSERT_EQ(cards.size(), 3u);
  EXPECT_EQ(cards[0].kind, "text");
  EXPECT_EQ(cards[1].kind, "associate_inputs");
  EXPECT_EQ(boost::json::serialize(cards[1].card.at("associates")), R"(["问一","问二"])");
  EXPECT_EQ(Str(cards[1].card, "content"), "<null>");
  EXPECT_EQ(Str(cards[1].card, "messageId"), "<null>");
  EXPECT_EQ(cards[2].kind, "text");
  EXPECT_EQ(cards[2].card.at("isEndStatue").as_int64(), 2);

  for (const char* simQues : {R"("simQues":[])", R"("simQues":null)", ""}) {
    SCOPED_TRACE(simQues);
    sent.clear();
    Dispatch(3, Reply({Chunk(std::string("e") + simQues, "答案", true, true, simQues)}));
    cards = Cards();
    ASSERT_EQ(cards.size(), 1u);
    EXPECT_EQ(cards[0].kind, "text");
  }
}

TEST_F(Stream, ButtonsAndHealthLabelShapeOnlyTheFinalCard) {
  Chat();
  struct Row {
    const char* extra;
    const char* detail;
    const char* norAnswer;
    const char* healthLabel;
    int64_t bottomExtraType;
  };
  const std::vector<Row> rows = {
      {R"("buttonType":[{"type":"1"}])", "1", "2", "", 0},
      {R"("buttonType":[{"type":"2"}],"healthLabel":"高血压")", "2", "1", "高血压", 0},
      {R"("buttonType":[{"type":"2"}],"healthLabel":"")", "2", "2", "", 0},
      {R"("buttonType":[{"type":"2"}])", "2", "2", "", 0},
      {R"("buttonType":[{"type":"3","content":"中医"}])", "2", "2", "", 1},
      {R"("buttonType":[{"type":"4"},{"content":"x"}])", "2", "2", "", 0},
      {R"("buttonType":[{"type":"3"},{"type":"1"},{"type":"2"}],"healthLabel":"糖尿病")", "1", "1", "糖尿病", 1},
      {R"("healthLabel":"无按钮")", "2", "2", "", 0},
  };
  int n = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.extra);
    const std::string id = "b" + std::to_string(++n);
    sent.clear();
    Dispatch(3, Reply({Chunk(id, "第一段", true, false, row.extra)}));
    Dispatch(3, Reply({Chunk(id, "第二段", false, true, row.extra)}));
    const auto cards = Cards("text");
    ASSERT_EQ(cards.size(), 2u);
    EXPECT_EQ(Str(cards[0].card, "needShowDetail"), "2") << "buttons wait for the final chunk";
    EXPECT_EQ(cards[0].card.at("bottomExtraType").as_int64(), 0);
    EXPECT_EQ(Str(cards[0].card, "healthLabel"), "");
    EXPECT_EQ(Str(cards[1].card, "needShowDetail"), row.detail);
    EXPECT_EQ(Str(cards[1].card, "needShowNorAnswer"), row.norAnswer);
    EXPECT_EQ(Str(cards[1].card, "healthLabel"), row.healthLabel);
    EXPECT_EQ(cards[1].card.at("bottomExtraType").as_int64(), row.bottomExtraType);
  }
  // The reused card does not carry a button of one answer into the next.
  sent.clear();
  Dispatch(3, Reply({Chunk("plain", "答", true, true)}));
  const auto card = Cards("text").at(0).card;
  EXPECT_EQ(Str(card, "needShowDetail"), "2");
  EXPECT_EQ(Str(card, "needShowNorAnswer"), "2");
  EXPECT_EQ(card.at("bottomExtraType").as_int64(), 0);
}

TEST_F(Stream, FinalCardShowsTheLikeButtonOnlyForLongAnswers) {
  Chat();
  struct Row {
    std::string text;
    const char* like;
  };
  const std::vector<Row> rows = {{Repeat("好", 15), "2"}, {Repeat("好", 16), "1"}, {Repeat("a", 30), "2"},
                                 {Repeat("a", 31), "1"},  {Repeat("?", 15), "2"},  {Repeat("?", 16), "1"}};
  int n = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    const std::string id = "l" + std::to_string(++n);
    sent.clear();
    // Split in two chunks: the width is of the whole answer, not of the last chunk.
    const size_t half = row.text.size() / 2 / 3 * 3;
    Dispatch(3, Reply({Chunk(id, row.text.substr(0, half), true, false)}));
    Dispatch(3, Reply({Chunk(id, row.text.substr(half), false, true)}));
    const auto cards = Cards("text");
    ASSERT_EQ(cards.size(), 2u);
    EXPECT_EQ(Str(cards[0].card, "needShowLike"), "2");
    EXPECT_EQ(Str(cards[1].card, "needShowLike"), row.like);
  }
}

TEST_F(Stream, ChunksWithoutIdOrContentOrStartAreDropped) {
  Chat();
  Dispatch(3, Reply({Item("LLM文本", R"({"content":"无id","isStart":true})"),
                     Item("LLM文本", R"({"id":"","content":"空id","isStart":true})"),
                     Item("LLM文本", R"({"id":"s0","isStart":true})"),
                     Item("LLM文本", R"({"id":"s0","content":null,"isStart":true})"), Chunk("late", "中途", false, false),
                     Chunk("late", "结束", false, true)}));
  EXPECT_TRUE(Cards().empty());
  EXPECT_TRUE(dispatcher().GPTStridList.empty());
  EXPECT_TRUE(dispatcher().GPTStridDict.empty());
  EXPECT_EQ(dispatcher().messageId, "late");
  Dispatch(3, Reply({Item("LLM文本", R"({"content":"x"})")}));
  EXPECT_EQ(dispatcher().messageId, "") << "each chunk starts from no stream id";
}

TEST_F(Stream, EmptyContentStillCountsAndASecondStartContinues) {
  Chat();
  Dispatch(3, Reply({Chunk("s1", "", true, false), Chunk("s1", "甲", true, false), Chunk("s1", "乙", false, true)}));
  const auto cards = Cards("text");
  ASSERT_EQ(cards.size(), 3u);
  EXPECT_EQ(Str(cards[0].card, "content"), "");
  EXPECT_EQ(Str(cards[1].card, "content"), "甲");
  EXPECT_EQ(Str(cards[2].card, "content"), "甲乙");
  EXPECT_EQ(dispatcher().GPTStridList, std::vector<std::string>{"s1"});
}

TEST_F(Stream, StartChunkStopsTheQuestionsCountdownAndClearsTheSentenceBuffer) {
  Chat();
  client().CreatTenSecondCountDown("q1");
  client().CreatTenSecondCountDown("q2");
  SocketMsgDistribute::tempgptstr = std::string("上一段");
  Dispatch(3, Reply({Chunk("s1", "开始", true, false)}));
  EXPECT_EQ(client().ChatCountdownDic().count("q1"), 0u);
  EXPECT_EQ(client().ChatCountdownDic().count("q2"), 1u);
  EXPECT_EQ(SocketMsgDistribute::tempgptstr.get(), "");
  // Thirty seconds later no waiting card comes for the answered question.
  t->Run(31, 1);
  EXPECT_EQ(CardsWith("正在加载"), 1u) << "only q2 was left waiting";
}

TEST_F(Stream, SixteenthStreamEvictsTheOldest) {
  Chat();
  for (int i = 1; i <= 16; ++i) {
    Dispatch(3, Reply({Chunk("s" + std::to_string(i), "文本" + std::to_string(i), true, true)}));
    EXPECT_LE(dispatcher().GPTStridList.size(), SocketMsgDistribute::kMaxStreams);
    EXPECT_EQ(dispatcher().GPTStridList.size(), dispatcher().GPTStridDict.size());
  }
  ASSERT_EQ(dispatcher().GPTStridList.size(), 15u);
  EXPECT_EQ(dispatcher().GPTStridList.front(), "s2");
  EXPECT_EQ(dispatcher().GPTStridList.back(), "s16");
  EXPECT_FALSE(dispatcher().isContainKey("s1"));
  EXPECT_TRUE(dispatcher().isContainKey("s2"));
  EXPECT_EQ(dispatcher().GPTStridDict.at("s16").gptStr, "文本16");
  // A late chunk of the evicted stream is not shown; a new start brings it back as a new stream.
  sent.clear();
  Dispatch(3, Reply({Chunk("s1", "迟到", false, false)}));
  EXPECT_TRUE(Cards().empty());
  Dispatch(3, Reply({Chunk("s1", "重来", true, false)}));
  EXPECT_EQ(dispatcher().GPTStridList.back(), "s1");
  EXPECT_EQ(dispatcher().GPTStridList.front(), "s3");
  EXPECT_EQ(Str(Cards("text").at(0).card, "content"), "重来");
}

TEST_F(Stream, AddingAKnownStreamChangesNothing) {
  GPTStrData first;
  first.gptStr = "一";
  dispatcher().AddgptStr("s1", first);
  GPTStrData again;
  again.gptStr = "二";
  dispatcher().AddgptStr("s1", again);
  EXPECT_EQ(dispatcher().GPTStridList, std::vector<std::string>{"s1"});
  EXPECT_EQ(dispatcher().GPTStridDict.at("s1").gptStr, "一");
}

TEST_F(Stream, CardsWaitUntilTheHostMayReceiveThemButTheTableGrows) {
  VirtualHumanMgr::Instance()->IsChat(true);
  Dispatch(3, Reply({Chunk("s1", "早到", true, false)}));
  EXPECT_TRUE(Cards().empty());
  EXPECT_EQ(dispatcher().GPTStridDict.at("s1").gptStr, "早到");
  VirtualHumanMgr::isCanSendNativeLLMText = true;
  Dispatch(3, Reply({Chunk("s1", "的字", false, true)}));
  const auto cards = Cards("text");
  ASSERT_EQ(cards.size(), 1u);
  EXPECT_EQ(Str(cards[0].card, "content"), "早到的字");
}

TEST_F(Stream, OutsideChatStreamCardsStillReachTheHost) {
  Chat(false);
  Dispatch(3, Reply({Chunk("s1", "不在聊天", true, true)}));
  EXPECT_EQ(Cards("text").size(), 1u);
  EXPECT_EQ(SocketMsgDistribute::tempgptstr.get(), "") << "no speech is collected outside chat";
}

TEST_F(Stream, InterleavedStreamsKeepTheirOwnText) {
  Chat();
  Dispatch(3, Reply({Chunk("a", "甲一", true, false), Chunk("b", "乙一", true, false), Chunk("a", "甲二", false, false),
                     Chunk("b", "乙二", false, true), Chunk("a", "甲三", false, true)}));
  std::vector<std::string> seen;
  for (const auto& c : Cards("text")) seen.push_back(Str(c.card, "messageId") + ":" + Str(c.card, "content"));
  EXPECT_EQ(seen, (std::vector<std::string>{"a:甲一", "b:乙一", "a:甲一甲二", "b:乙一乙二", "a:甲一甲二甲三"}));
}

// ---- whole texts ----

TEST_F(Stream, WholeTextBecomesOneCardWithANewIdAndStopsItsCountdown) {
  Chat();
  client().CreatTenSecondCountDown("q1");
  Dispatch(3, Reply({Text("你好呀", "q1")}));
  const auto cards = Cards("text");
  ASSERT_EQ(cards.size(), 1u);
  const auto& card = cards[0].card;
  EXPECT_EQ(Str(card, "content"), "你好呀");
  EXPECT_EQ(Str(card, "questionId"), "q1");
  EXPECT_EQ(Str(card, "messageId").size(), 36u);
  EXPECT_EQ(Str(card, "needShowPlayBtn"), "1");
  EXPECT_EQ(Str(card, "needShowDetail"), "2");
  EXPECT_EQ(Str(card, "needShowNorAnswer"), "2");
  EXPECT_EQ(Str(card, "needShowLike"), "2");
  EXPECT_EQ(Str(card, "healthLabel"), "");
  EXPECT_EQ(Str(card, "title"), "<null>");
  EXPECT_EQ(card.at("isEndStatue").as_int64(), 0);
  EXPECT_EQ(card.at("bottomExtraType").as_int64(), 0);
  EXPECT_EQ(client().ChatCountdownDic().count("q1"), 0u);
  Dispatch(3, Reply({Text("再来", "q1")}));
  EXPECT_NE(Str(Cards("text").at(1).card, "messageId"), Str(card, "messageId"));
}

TEST_F(Stream, WholeTextsOutsideChatGiveNothingAndLeaveTheCountdown) {
  Chat(false);
  client().CreatTenSecondCountDown("q1");
  Dispatch(3, Reply({Text("不显示", "q1"), Item("长文本", R"({"content":"也不显示","questionId":"q1"})")}));
  dispatcher().SetVoiceText("欢迎", "", true, "1");
  EXPECT_TRUE(Cards().empty());
  EXPECT_EQ(client().ChatCountdownDic().count("q1"), 1u);
}

TEST_F(Stream, LikeButtonOfWholeTextsFollowsTheDisplayWidth) {
  Chat();
  struct Row {
    std::string item;
    const char* like;
  };
  const std::string longContent = Repeat("长", 16);
  const std::vector<Row> rows = {
      {Text(Repeat("字", 15)), "2"},
      {Text(Repeat("字", 16)), "2"},
      {Item("长文本", R"({"content":")" + Repeat("字", 15) + R"("})"), "2"},
      {Item("长文本", R"({"content":")" + Repeat("字", 16) + R"("})"), "1"},
      {Item("长文本", R"({"content":")" + Repeat("x", 30) + R"("})"), "2"},
      {Item("长文本", R"({"content":")" + Repeat("x", 31) + R"("})"), "1"},
      {Item("长文本", R"({"content":")" + Repeat("?", 16) + R"("})"), "1"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.item);
    sent.clear();
    Dispatch(3, Reply({row.item}));
    ASSERT_EQ(Cards("text").size(), 1u);
    EXPECT_EQ(Str(Cards("text")[0].card, "needShowLike"), row.like);
    EXPECT_EQ(Str(Cards("text")[0].card, "needShowPlayBtn"), "1");
  }
  // A caller's own like value applies to long texts only; a text not to be played hides the play button.
  sent.clear();
  dispatcher().SetVoiceText(Repeat("字", 16), "", true, "1");
  dispatcher().SetVoiceText(Repeat("字", 15), "", false, "1");
  const auto cards = Cards("text");
  ASSERT_EQ(cards.size(), 2u);
  EXPECT_EQ(Str(cards[0].card, "needShowLike"), "1");
  EXPECT_EQ(Str(cards[0].card, "needShowPlayBtn"), "2");
  EXPECT_EQ(Str(cards[0].card, "questionId"), "");
  EXPECT_EQ(Str(cards[1].card, "needShowLike"), "2");
  EXPECT_EQ(Str(cards[1].card, "needShowPlayBtn"), "1");
}

}  // namespace
