#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "replies/SentenceCutter.h"
#include "support/RowName.h"

namespace {

struct Chunk {
  std::string text;
  bool isEnd = false;
};

struct CutCase {
  const char* name;
  std::vector<Chunk> chunks;
  std::vector<std::string> pieces;
  std::string left;  // what stays in the buffer after the last chunk
};

class Cut : public ::testing::TestWithParam<CutCase> {};

TEST_P(Cut, GivesThesePieces) {
  const CutCase& c = GetParam();
  std::string buffer;
  std::vector<std::string> pieces;
  for (const Chunk& chunk : c.chunks) {
    if (auto piece = SentenceCutter::Feed(buffer, chunk.text, chunk.isEnd)) pieces.push_back(*piece);
  }
  EXPECT_EQ(pieces, c.pieces);
  EXPECT_EQ(buffer, c.left);
}

INSTANTIATE_TEST_SUITE_P(
    SentenceCutter, Cut,
    ::testing::Values(
        CutCase{"CommaThenEnd", {{"你好"}, {"世界，"}, {"今天"}, {"。", true}}, {"你好世界，", "今天。"}, ""},
        CutCase{"EachFullWidthMarkCuts",
                {{"一，"}, {"二："}, {"三。"}, {"四？"}, {"五！"}},
                {"一，", "二：", "三。", "四？", "五！"},
                ""},
        CutCase{"TextAfterTheMarkGoesWithThePiece", {{"前"}, {"中。后"}, {"尾"}}, {"前中。后"}, "尾"},
        CutCase{"AsciiPunctuationNeverCuts", {{"a,b."}, {"c?d!"}, {"e:f;"}}, {}, "a,b.c?d!e:f;"},
        CutCase{"AsciiPunctuationWaitsForTheEnd", {{"ok."}, {"fine!", true}}, {"ok.fine!"}, ""},
        CutCase{"OtherFullWidthSignsDoNotCut", {{"甲、乙；丙"}, {"．…"}, {"（注）"}, {"“引”"}}, {}, "甲、乙；丙．…（注）“引”"},
        CutCase{"MarkAloneEndsThePieceBeforeIt", {{"很好"}, {"！"}}, {"很好！"}, ""},
        CutCase{"SeveralMarksInOneChunkMakeOnePiece", {{"是，的。对"}}, {"是，的。对"}, ""},
        CutCase{"EndOfStreamFlushes", {{"没有标点"}, {"的结尾", true}}, {"没有标点的结尾"}, ""},
        CutCase{"EmptyFinalPieceIsDropped", {{"完。"}, {"", true}}, {"完。"}, ""},
        CutCase{"NothingAtAll", {{""}, {"", true}}, {}, ""},
        CutCase{"OpenStreamKeepsCollecting", {{"还在"}, {"说"}}, {}, "还在说"}),
    test::RowName());

TEST(SentenceMark, OnlyTheFiveFullWidthMarksCount) {
  struct Row {
    const char* text;
    bool mark;
  };
  for (const Row& row : std::vector<Row>{{"，", true},    {"：", true},   {"。", true},   {"？", true},  {"！", true},
                                         {"abc！def", true}, {",", false},  {":", false},   {".", false},  {"?", false},
                                         {"!", false},    {"、", false},  {"；", false},  {"．", false}, {"｡", false},
                                         {"", false},     {"\xEF\xBC", false}, {"\xBC\x8C", false}}) {
    EXPECT_EQ(SentenceCutter::HasSentenceMark(row.text), row.mark) << row.text;
  }
}

}  // namespace
