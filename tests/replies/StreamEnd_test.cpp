// How a streamed answer's speech ends when its last piece brings no audio: a piece too long to
// speak, or an end chunk with nothing left to say after the speech has played. The host must hear
// "2" for the stream either way; over the loopback speech service, through the dispatcher.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "../speech/MainSceneSpeechFixture.h"
#include "support/RowName.h"

namespace {

using Statuses = std::vector<std::pair<std::string, std::string>>;

struct StreamChunk {
  std::string content;
  bool isEnd = false;
  // Let every clip asked for so far play to its end before the next chunk.
  bool playFirst = false;
};

struct StreamEndRow {
  std::string name;
  std::vector<StreamChunk> chunks;  // the first one starts the stream
  std::vector<std::string> spoken;
  // A replay of another stream was asked for while it arrived: this stream's first chunk hands
  // its whole text to the speech queue, cut at "，" and "。".
  bool replayPending = false;
};
void PrintTo(const StreamEndRow& row, std::ostream* os) { *os << row.name; }

std::string TooLong() {
  std::string text;
  for (int i = 0; i < 1019; ++i) text += "长";
  return text;
}

class StreamEnd : public MainSceneSpeechFixture, public ::testing::WithParamInterface<StreamEndRow> {
 public:
  void Send(const StreamChunk& chunk, bool isStart) { MainSceneSpeechFixture::Chunk(chunk.content, isStart, chunk.isEnd); }
  // Plays every clip asked for so far to its end.
  void PlayOut() {
    ASSERT_TRUE(PumpUntilIdle());
    for (int i = 0; i < 10 && core().audioSource->isPlaying(); ++i) {
      FinishClip();
      ASSERT_TRUE(PumpUntilIdle());
    }
  }
};

TEST_P(StreamEnd, TheHostHearsTheStreamEnd) {
  const StreamEndRow& row = GetParam();
  VirtualHumanMgr::isPlayOldGPTStr = row.replayPending;
  for (size_t i = 0; i < row.chunks.size(); ++i) {
    if (row.chunks[i].playFirst) PlayOut();
    Send(row.chunks[i], i == 0);
  }
  PlayOut();
  t->Advance(5);
  t->Frame();
  EXPECT_EQ(RequestedTexts(), row.spoken);
  EXPECT_EQ(PlayStatuses(), (Statuses{{"s1", "1"}, {"s1", "2"}}));
  EXPECT_EQ(core().CurrentPlayMessageId(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Rows, StreamEnd,
    ::testing::Values(StreamEndRow{"OnlyPieceTooLong", {{TooLong(), true}}, {}},
                      StreamEndRow{"TooLongPieceThenAnEmptyEnd", {{TooLong() + "，"}, {"", true}}, {}},
                      StreamEndRow{"SpokenPieceThenTooLongLastPiece", {{"你好，"}, {TooLong(), true}}, {"你好，"}},
                      StreamEndRow{"EmptyEndAfterTheSpeechPlayed", {{"你好，"}, {"", true, true}}, {"你好，"}},
                      StreamEndRow{"EmptyEndWhileTheSpeechPlays", {{"你好，"}, {"", true}}, {"你好，"}},
                      StreamEndRow{"CaughtUpTextTooLongInEveryPiece",
                                   {{TooLong() + "，" + TooLong() + "。", true}},
                                   {},
                                   true}),
    test::RowName());

}  // namespace
