#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ReplyFixture.h"
#include "bridge/ProjectData.h"
#include "platform/json/JsonWriter.h"
#include "replies/TextCardWriter.h"

namespace {

// The writer's envelope must be byte for byte the one the generic path gives: the card written by
// JsonWriter and sent with SendMsgToApp.
struct CardWriter : ReplyFixture {
  TextCardWriter writer;

  static TextNativeData StreamCard(const std::string& id) {
    TextNativeData card;
    card.content = std::string();
    card.messageId = id;
    card.questionId = "q\"1\\";
    card.needShowPlayBtn = "1";
    card.needShowDetail = "2";
    card.needShowLike = "2";
    card.healthLabel = "";
    card.needShowNorAnswer = "2";
    card.isEndStatue = 1;
    return card;
  }

  // Sends the card both ways and compares what the host received.
  void ExpectSameEnvelope(const TextNativeData& card, const std::string& content) {
    sent.clear();
    writer.Write(card, content);
    data().SendTextCardToApp({writer.Head(), writer.Content(), writer.Tail()});
    TextNativeData whole = card;
    whole.content = content;
    data().SendMsgToApp(ProjectData::native_text, engine::JsonWriter::Write(whole));
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0], sent[1]);
  }
};

TEST_F(CardWriter, GrowingTextGivesTheGenericEnvelopeAfterEveryChunk) {
  const std::vector<std::vector<std::string>> streams = {
      {"你好", "，世界", "。今天天气很好"},
      {"plain ascii", " and \"quotes\"", " \\back\\slash\\", " /slash"},
      {"line\nbreak", "\ttab\r", std::string("\x01\x1f\x7f", 3), std::string("nul\0byte", 8)},
      {"emoji 😀", "𠀀 four bytes", "\xEF\xBF\xBD real replacement"},
      {"split \xE4\xBD", "\xA0 across chunks", " then fine"},
      {"bad \xFF byte", " after bad", " still after"},
      {"fine", "\xA0 continuation first", " more"},
      {"", "", "空块之后"},
      {"\\\"", "\\\\\"\"", "\\"},
  };
  int n = 0;
  for (const auto& chunks : streams) {
    const std::string id = "s" + std::to_string(++n);
    std::string content;
    TextNativeData card = StreamCard(id);
    for (size_t i = 0; i < chunks.size(); ++i) {
      SCOPED_TRACE(id + " chunk " + std::to_string(i));
      content += chunks[i];
      card.isEndStatue = i + 1 == chunks.size() ? 2 : 1;
      ExpectSameEnvelope(card, content);
    }
  }
}

TEST_F(CardWriter, ChangedFieldsAndUnrelatedTextsAreWrittenAfresh) {
  TextNativeData card = StreamCard("a");
  ExpectSameEnvelope(card, "第一条回答");
  ExpectSameEnvelope(card, "第一条回答，继续");
  // Another stream in between, a shorter text, and a text that only shares a prefix.
  ExpectSameEnvelope(StreamCard("b"), "别的回答");
  ExpectSameEnvelope(card, "第一条回答，继续。");
  ExpectSameEnvelope(card, "第一条");
  ExpectSameEnvelope(card, "第一个问题");
  card.questionId.reset();
  card.healthLabel = "标签\"x\"";
  card.needShowDetail = "1";
  card.bottomExtraType = 1;
  ExpectSameEnvelope(card, "第一个问题的答案");
  ExpectSameEnvelope(card, "");
}

TEST_F(CardWriter, CardWithItsOwnContentIsWrittenWhole) {
  TextNativeData card = StreamCard("a");
  card.content = "ignored";
  sent.clear();
  writer.Write(card, "真正的文本");
  data().SendTextCardToApp({writer.Head(), writer.Content(), writer.Tail()});
  TextNativeData whole = StreamCard("a");
  whole.content = "真正的文本";
  data().SendMsgToApp(ProjectData::native_text, engine::JsonWriter::Write(whole));
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0], sent[1]);
  card.content.reset();
  ExpectSameEnvelope(card, "空的内容");
}

TEST_F(CardWriter, LongStreamEnvelopeMatchesAtEveryLength) {
  TextNativeData card = StreamCard("long");
  std::string content;
  for (int i = 0; i < 300; ++i) {
    content += i % 7 == 0 ? "健康，\"生活\"\n" : "每天坚持运动";
    if (i % 37 == 0 || i == 299) {
      SCOPED_TRACE(i);
      ExpectSameEnvelope(card, content);
    } else {
      writer.Write(card, content);
    }
  }
}

}  // namespace
