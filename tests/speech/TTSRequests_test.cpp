// Which requests are spoken: a text that comes while the speech connection is still opening is
// spoken on it, whatever interrupt came before it; a piece too long to be spoken is skipped and
// its message goes on and ends.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>

#include "SpeechFixture.h"

namespace {

using Statuses = std::vector<std::pair<std::string, std::string>>;

// Plays whatever comes to its end: every request answered, every clip run out.
void PlayToTheEnd(SpeechFixture& f) {
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(f.PumpUntilIdle());
    if (!f.player().isPlaying() && f.core().ClipQueue().empty()) return;
    f.FinishClip();
  }
  FAIL() << "the speech never came to an end";
}

// ---- texts that come during the handshake of a request ----

struct HandshakeRow {
  const char* name;
  // Runs in one frame: the first request's connection is still opening when the rest comes.
  std::function<void(WebTTS::TTSCore&)> steps;
  std::vector<std::string> spoken;
  Statuses statuses;
};
void PrintTo(const HandshakeRow& row, std::ostream* os) { *os << row.name; }

class DuringTheHandshake : public SpeechFixture, public ::testing::WithParamInterface<HandshakeRow> {};

TEST_P(DuringTheHandshake, TheLatestTextIsSpoken) {
  const HandshakeRow& row = GetParam();
  Build();
  core().SetChatSound(false);
  row.steps(core());
  ASSERT_EQ(client().State(), State::Connecting);
  PlayToTheEnd(*this);
  EXPECT_EQ(RequestedTexts(), row.spoken);
  ASSERT_EQ(output->started.size(), row.spoken.size());
  for (size_t i = 0; i < row.spoken.size(); ++i) EXPECT_TRUE(Plays(i, row.spoken[i])) << i;
  EXPECT_EQ(PlayStatuses(), row.statuses);
  EXPECT_EQ(core().CurrentPlayMessageId(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DuringTheHandshake,
    ::testing::Values(
        HandshakeRow{"TwoTextItemsInOneReply",
                     [](WebTTS::TTSCore& c) {
                       c.SetTTSText("m1", "第一条回答。");
                       c.SetTTSText("m2", "第二条回答。");
                     },
                     {"第二条回答。"},
                     {{"m1", "1"}, {"m1", "2"}, {"m2", "1"}, {"m2", "2"}}},
        HandshakeRow{"ANewStream",
                     [](WebTTS::TTSCore& c) {
                       c.SetTTSText("m1", "上一条回答。");
                       c.Send_ttsreq_params("新的流第一句，", true, "s2");
                     },
                     {"新的流第一句，"},
                     {{"m1", "1"}, {"m1", "2"}, {"s2", "1"}, {"s2", "2"}}},
        HandshakeRow{"AReplayOfAnotherMessage",
                     [](WebTTS::TTSCore& c) {
                       c.SetTTSText("m1", "上一条回答。");
                       c.SetCurrentPlay("m2", "重播的回答。");
                     },
                     {"重播的回答。"},
                     {{"m1", "1"}, {"m1", "2"}, {"m2", "1"}, {"m2", "2"}}},
        HandshakeRow{"StopVoiceToInitThenANewText",
                     [](WebTTS::TTSCore& c) {
                       c.SetTTSText("m1", "上一条回答。");
                       c.StopVoiceToInit();
                       c.SetTTSText("m2", "新问题的回答。");
                     },
                     {"新问题的回答。"},
                     {{"m1", "1"}, {"m1", "2"}, {"m2", "1"}, {"m2", "2"}}},
        HandshakeRow{"StopVoiceToInitThenAScreenText",
                     [](WebTTS::TTSCore& c) {
                       c.SetTTSText("m1", "上一条回答。");
                       c.StopVoiceToInit();
                       c.Send_ttsreq_params("屏幕上的话。", false, "");
                     },
                     {"屏幕上的话。"},
                     {{"m1", "1"}, {"m1", "2"}}},
        // The screen that asked for it closed before its request went out: nothing is spoken.
        HandshakeRow{"AScreenTextWhoseScreenClosed",
                     [](WebTTS::TTSCore& c) {
                       c.Send_ttsreq_params("屏幕上的话。", false, "");
                       c.ClearTempttsText();
                     },
                     {},
                     {}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- pieces too long to be spoken ----

std::string Characters(size_t count) {
  std::string text;
  for (size_t i = 0; i < count; ++i) text += "长";
  return text;
}

const std::string kTooLong = Characters(1001);

struct LongPieceRow {
  const char* name;
  // Spoken first, under its own id "m0", when not empty.
  std::string before;
  std::string text;  // for "m1"
  std::vector<std::string> spoken;
  Statuses statuses;
};
void PrintTo(const LongPieceRow& row, std::ostream* os) { *os << row.name; }

class TooLongPiece : public SpeechFixture, public ::testing::WithParamInterface<LongPieceRow> {};

TEST_P(TooLongPiece, IsSkippedAndTheMessageEnds) {
  const LongPieceRow& row = GetParam();
  Build();
  core().SetChatSound(false);
  if (!row.before.empty()) {
    core().Send_ttsreq_params(row.before, true, "m0");
    ASSERT_TRUE(PumpUntilStarted(1));
  }
  core().SetTTSText("m1", row.text);
  PlayToTheEnd(*this);
  EXPECT_EQ(RequestedTexts(), row.spoken);
  ASSERT_EQ(output->started.size(), row.spoken.size());
  for (size_t i = 0; i < row.spoken.size(); ++i) EXPECT_TRUE(Plays(i, row.spoken[i])) << i;
  EXPECT_EQ(PlayStatuses(), row.statuses);
  EXPECT_EQ(core().CurrentPlayMessageId(), "");
  EXPECT_TRUE(core().TtsTextList().empty());
  EXPECT_TRUE(log.Contains("longer than 1000 characters is skipped"));
}

INSTANTIATE_TEST_SUITE_P(
    Places, TooLongPiece,
    ::testing::Values(
        LongPieceRow{"InTheMiddle", "", "第一句，" + kTooLong + "，最后一句。", {"第一句", "最后一句"},
                     {{"m1", "1"}, {"m1", "2"}}},
        LongPieceRow{"AtTheEnd", "", "第一句，第二句，" + kTooLong, {"第一句", "第二句"}, {{"m1", "1"}, {"m1", "2"}}},
        LongPieceRow{"AtTheStart", "", kTooLong + "，后面一句。", {"后面一句"}, {{"m1", "1"}, {"m1", "2"}}},
        // The pieces after the refused first one belong to their own message, not to the one playing.
        LongPieceRow{"AtTheStartWhileAnotherMessagePlays", "别的消息。", kTooLong + "，后面一句。",
                     {"别的消息。", "后面一句"}, {{"m0", "1"}, {"m0", "2"}, {"m1", "1"}, {"m1", "2"}}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
