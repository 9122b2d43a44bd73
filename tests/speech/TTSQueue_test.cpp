// The speech queue over the loopback speech service: chat speech per message id, screen speech,
// interrupts, mute, replays and named sounds, with audio played on the manual clock.
#include <gtest/gtest.h>

#include <ostream>

#include <unistd.h>

#include <filesystem>

#include "SpeechFixture.h"
#include "replies/SocketMsgDistribute.h"

namespace {

using Queue = SpeechFixture;
using Statuses = std::vector<std::pair<std::string, std::string>>;

// A clip of `seconds` of silence, for named sounds.
std::shared_ptr<const engine::AudioClip> Sound(const std::string& name, double seconds = 0.5) {
  // One channel at 16000 samples a second, so the default half second is 8000 zero samples.
  return engine::AudioClip::Create(name, std::vector<float>(static_cast<size_t>(seconds * 16000), 0.0f), 1, 16000);
}

// The argument of SetChatSound means "muted": false turns the sound on. Player, ChatSoundState and
// the static isMute must change together, and this is checked after each switch. Tests that want
// to hear chat speech therefore call SetChatSound(false) first.
TEST_F(Queue, StartsMutedUntilTheHostReportsItsSound) {
  Build();
  EXPECT_TRUE(player().mute());
  EXPECT_EQ(core().ChatSoundState(), WebTTS::ChatSoundState::mute);
  EXPECT_TRUE(TTSCore::isMute);
  core().SetChatSound(false);
  EXPECT_FALSE(player().mute());
  EXPECT_EQ(core().ChatSoundState(), WebTTS::ChatSoundState::sonance);
  EXPECT_FALSE(TTSCore::isMute);
  core().SetChatSound(true);
  EXPECT_TRUE(player().mute());
  EXPECT_EQ(core().ChatSoundState(), WebTTS::ChatSoundState::mute);
}

TEST_F(Queue, TwoTextsOfOneMessageWaitAndPlayInOrderOneConnectionEach) {
  Build();
  core().SetChatSound(false);
  // The second argument tells chat speech (true) from screen speech (false); chat speech also
  // carries its message id.
  core().Send_ttsreq_params("第一句，", true, "m1");
  core().Send_ttsreq_params("第二句。", true, "m1");
  // Both texts are still in the list, the first one too, because no frame has run since they were
  // sent.
  EXPECT_EQ(core().TtsTextList(), (std::vector<std::string>{"第一句，", "第二句。"}));
  ASSERT_TRUE(PumpUntilStarted(1));
  EXPECT_TRUE(Plays(0, "第一句，"));
  // The second clip arrives while the first plays and waits in the clip queue.
  ASSERT_TRUE(Pump([this] { return core().ClipQueue().size() == 1 && client().State() == State::Closed; }));
  // The second request was made while the first clip was still playing, so synthesis does not wait
  // for playback.
  EXPECT_EQ(RequestedTexts(), (std::vector<std::string>{"第一句，", "第二句。"}));
  EXPECT_EQ(service.verdicts().size(), 2u);
  EXPECT_EQ(output->started.size(), 1u);
  FinishClip();
  ASSERT_EQ(output->started.size(), 2u);
  EXPECT_TRUE(Plays(1, "第二句。"));
  EXPECT_EQ(core().CurrentPlayMessageId(), "m1");
  FinishClip();
  EXPECT_EQ(core().CurrentPlayMessageId(), "");
  // The host hears "1" and "2" once per message, whereas the audio edges below switch on and off
  // once per clip.
  EXPECT_EQ(PlayStatuses(), (Statuses{{"m1", "1"}, {"m1", "2"}}));
  EXPECT_EQ(audioEdges, (std::vector<bool>{true, false, true, false}));
}

// The third text equals one that is still waiting and is not added, so two requests and two clips
// come of three calls.
TEST_F(Queue, ADuplicateWaitingTextIsSpokenOnce) {
  Build();
  core().SetChatSound(false);
  for (const char* text : {"你好，", "今天怎么样？", "今天怎么样？"}) core().Send_ttsreq_params(text, true, "m1");
  EXPECT_EQ(core().TtsTextList(), (std::vector<std::string>{"你好，", "今天怎么样？"}));
  ASSERT_TRUE(PumpUntilStarted(1));
  ASSERT_TRUE(Pump([this] { return core().ClipQueue().size() == 1 && client().State() == State::Closed; }));
  FinishClip();
  FinishClip();
  EXPECT_EQ(RequestedTexts(), (std::vector<std::string>{"你好，", "今天怎么样？"}));
  EXPECT_EQ(output->started.size(), 2u);
}

// A new message id clears the old one: its request in flight and its synthesised clips are never
// played, and the host hears "2" for the old id before "1" for the new one.
TEST_F(Queue, ANewMessageIdClearsTheOldOneIncludingAudioInFlight) {
  Build();
  core().SetChatSound(false);
  core().Send_ttsreq_params("旧消息第一句，", true, "m1");
  core().Send_ttsreq_params("旧消息第二句，", true, "m1");
  ASSERT_TRUE(PumpUntilStarted(1));
  ASSERT_TRUE(Pump([this] { return core().ClipQueue().size() == 1 && client().State() == State::Closed; }));
  // The third request is on its way and the second clip waits when the new message comes.
  service.HoldAnswers(true);
  core().Send_ttsreq_params("旧消息第三句。", true, "m1");
  ASSERT_TRUE(Pump([this] { return service.heldCount() > 0; }));

  // The change of id takes effect within this call: the checks that follow run before another
  // frame does.
  core().Send_ttsreq_params("新消息。", true, "m2");
  EXPECT_FALSE(player().isPlaying());
  EXPECT_TRUE(core().ClipQueue().empty());
  EXPECT_EQ(PlayStatuses(), (Statuses{{"m1", "1"}, {"m1", "2"}, {"m2", "1"}}));
  service.HoldAnswers(false);
  service.ReleaseAnswers();
  ASSERT_TRUE(PumpUntilStarted(2));
  EXPECT_TRUE(Plays(1, "新消息。"));
  // The third old sentence was requested before the change, so the service has seen it, yet no
  // clip comes of it.
  EXPECT_EQ(RequestedTexts(), (std::vector<std::string>{"旧消息第一句，", "旧消息第二句，", "旧消息第三句。", "新消息。"}));
  FinishClip();
  ASSERT_TRUE(PumpUntilIdle());
  // Runs on after everything is idle, so that a late clip of the old message would have time to
  // show up in the count below.
  t->Run(1);
  EXPECT_EQ(output->started.size(), 2u);
  EXPECT_EQ(PlayStatuses(), (Statuses{{"m1", "1"}, {"m1", "2"}, {"m2", "1"}, {"m2", "2"}}));
}

// SetCurrentPlay works as a switch: the first call with an id starts the message, and the same id
// while it plays stops it. The second call must not send another request, and an empty id is
// ignored without a report.
TEST_F(Queue, AReplayOfThePlayingMessageStopsIt) {
  Build();
  core().SetChatSound(false);
  core().SetCurrentPlay("m1", "这是一条回答。");
  ASSERT_TRUE(PumpUntilStarted(1));
  ASSERT_TRUE(player().isPlaying());
  core().SetCurrentPlay("m1", "这是一条回答。");
  EXPECT_FALSE(player().isPlaying());
  EXPECT_EQ(core().CurrentPlayMessageId(), "");
  EXPECT_EQ(PlayStatuses(), (Statuses{{"m1", "1"}, {"m1", "2"}}));
  ASSERT_TRUE(PumpUntilIdle());
  EXPECT_EQ(service.requests().size(), 1u);
  // No id: nothing happens.
  core().SetCurrentPlay("", "x");
  EXPECT_EQ(PlayStatuses().size(), 2u);
}

TEST_F(Queue, AReplayOfAStreamStillArrivingWaitsForItsNextChunk) {
  Build();
  // This dictionary belongs to a singleton and is keyed by message id. The second value of an
  // entry says whether the stream has ended, and SetCurrentPlay chooses its path by it.
  auto& streams = SocketMsgDistribute::Instance().GPTStridDict;
  streams["s1"] = GPTStrData{"流式回答到这里", false};
  streams["s2"] = GPTStrData{"已经结束的回答", true};
  // For a stream still running, the message becomes current and isPlayOldGPTStr is set, but
  // nothing is requested yet.
  core().SetCurrentPlay("s1", "");
  EXPECT_EQ(core().CurrentPlayMessageId(), "s1");
  EXPECT_TRUE(VirtualHumanMgr::isPlayOldGPTStr);
  EXPECT_EQ(client().State(), State::Closed);
  // An ended stream is spoken from the text the host hands over.
  VirtualHumanMgr::isPlayOldGPTStr = false;
  core().SetChatSound(false);
  core().SetCurrentPlay("s2", "已经结束的回答");
  ASSERT_TRUE(PumpUntilStarted(1));
  EXPECT_TRUE(Plays(0, "已经结束的回答"));
  // The flag was cleared above, so this shows that an ended stream does not set it again.
  EXPECT_FALSE(VirtualHumanMgr::isPlayOldGPTStr);
  // Switching to s2 closes s1 first, although s1 never produced a clip.
  EXPECT_EQ(PlayStatuses(), (Statuses{{"s1", "1"}, {"s1", "2"}, {"s2", "1"}}));
}

// While a stream has not ended, the end of its audio keeps the message current; once it has, the
// message ends with its last clip.
TEST_F(Queue, AStreamThatHasNotEndedStaysCurrentBetweenClips) {
  Build();
  core().SetChatSound(false);
  auto& streams = SocketMsgDistribute::Instance().GPTStridDict;
  streams["s1"] = GPTStrData{"第一段，", false};
  // Makes the message current directly, as the setter form of the same name; the text sent next
  // carries that id and so does not count as a new message.
  core().CurrentPlayMessageId("s1");
  core().Send_ttsreq_params("第一段，", true, "s1");
  ASSERT_TRUE(PumpUntilStarted(1));
  ASSERT_TRUE(PumpUntilIdle());
  FinishClip();
  // With nothing left to play or synthesise, the unended stream is what keeps the id. The audio
  // state does go to Stop.
  EXPECT_EQ(core().CurrentPlayMessageId(), "s1");
  EXPECT_EQ(core().queueAudioState, WebTTS::AudioState::Stop);
  // Set before the last piece is sent, so that the end of its clip finds the stream finished and
  // closes the message.
  streams["s1"].isEnd = true;
  core().Send_ttsreq_params("第二段。", true, "s1");
  ASSERT_TRUE(PumpUntilStarted(2));
  FinishClip();
  EXPECT_EQ(core().CurrentPlayMessageId(), "");
  EXPECT_TRUE(log.Contains("gpt:s1输出完成"));
  EXPECT_EQ(PlayStatuses(), (Statuses{{"s1", "1"}, {"s1", "2"}}));
}

// The message's last piece is still being synthesised when the clip before it ends: the message
// stays current and its last piece is played.
TEST_F(Queue, TheLastPieceInFlightKeepsTheMessage) {
  Build();
  core().SetChatSound(false);
  core().Send_ttsreq_params("前一句，", true, "m1");
  ASSERT_TRUE(PumpUntilStarted(1));
  // Lets the first connection finish, so that the request held next is the one for the last piece.
  ASSERT_TRUE(PumpUntilIdle());
  service.HoldAnswers(true);
  core().Send_ttsreq_params("最后一句。", true, "m1");
  ASSERT_TRUE(Pump([this] { return service.heldCount() > 0; }));
  // Now neither the text list nor the clip queue holds anything of m1; the request in flight is
  // the sole sign that more is to come. Ending the message on empty lists would lose its last
  // piece.
  ASSERT_TRUE(Pump([this] { return core().TtsTextList().empty(); }));
  FinishClip();
  EXPECT_EQ(core().CurrentPlayMessageId(), "m1");
  service.ReleaseAnswers();
  ASSERT_TRUE(PumpUntilStarted(2));
  EXPECT_TRUE(Plays(1, "最后一句。"));
}

TEST_F(Queue, AScreenTextDuringAChatRequestWaitsForTheClose) {
  Build();
  core().SetChatSound(false);
  service.HoldAnswers(true);
  core().Send_ttsreq_params("聊天第一句，", true, "m1");
  core().Send_ttsreq_params("聊天第二句。", true, "m1");
  ASSERT_TRUE(Pump([this] { return service.heldCount() > 0; }));
  core().Send_ttsreq_params("屏幕上的话。", false, "");
  // While a connection is in use, the screen text is parked in this single slot instead of joining
  // the chat list.
  EXPECT_EQ(core().TempttsText(), "屏幕上的话。");
  // Still one connection: the screen text has not opened a second one.
  EXPECT_EQ(service.verdicts().size(), 1u);
  service.HoldAnswers(false);
  service.ReleaseAnswers();
  // The chat audio plays at once (the latest request was screen speech), then the screen text
  // gets its own connection and replaces it; the other chat text waits for the next chat request.
  ASSERT_TRUE(PumpUntilStarted(2));
  EXPECT_TRUE(Plays(0, "聊天第一句，"));
  EXPECT_TRUE(Plays(1, "屏幕上的话。"));
  EXPECT_EQ(RequestedTexts(), (std::vector<std::string>{"聊天第一句，", "屏幕上的话。"}));
  EXPECT_EQ(core().TempttsText(), "");
  EXPECT_EQ(core().TtsTextList(), (std::vector<std::string>{"聊天第二句。"}));
}

// The parking place holds one text, so the third screen overwrites the second, which is never
// requested. The sound stays muted here, since screen speech is started regardless.
TEST_F(Queue, ALaterScreenTextReplacesTheWaitingOne) {
  Build();
  service.HoldAnswers(true);
  core().Send_ttsreq_params("第一屏。", false, "");
  ASSERT_TRUE(Pump([this] { return service.heldCount() > 0; }));
  core().Send_ttsreq_params("第二屏。", false, "");
  core().Send_ttsreq_params("第三屏。", false, "");
  service.HoldAnswers(false);
  service.ReleaseAnswers();
  ASSERT_TRUE(PumpUntilStarted(2));
  EXPECT_TRUE(Plays(0, "第一屏。"));
  EXPECT_TRUE(Plays(1, "第三屏。"));
  ASSERT_TRUE(PumpUntilIdle());
  EXPECT_EQ(RequestedTexts(), (std::vector<std::string>{"第一屏。", "第三屏。"}));
}

// A screen text while nothing is busy stops the chat clip that plays but leaves the chat lists.
TEST_F(Queue, AScreenTextStopsWhatPlaysButLeavesTheChatLists) {
  Build();
  core().SetChatSound(false);
  core().Send_ttsreq_params("聊天一，", true, "m1");
  core().Send_ttsreq_params("聊天二。", true, "m1");
  ASSERT_TRUE(PumpUntilStarted(1));
  ASSERT_TRUE(Pump([this] { return core().ClipQueue().size() == 1 && client().State() == State::Closed; }));
  // Put into the list directly, so that a chat text is waiting without a chat request having been
  // started for it.
  core().TtsTextList().push_back("还在等的话");
  // Stops the clip that plays within the call, before its own audio arrives, and sets
  // islongVoiceText from the length of the text. The short text at the end sets the flag back.
  core().Send_ttsreq_params("屏幕上一段超过二十个字的比较长的话，用来选择较长的说话动作。", false, "");
  EXPECT_FALSE(player().isPlaying());
  EXPECT_TRUE(VirtualHumanMgr::islongVoiceText);
  EXPECT_EQ(core().ClipQueue().size(), 1u);
  EXPECT_EQ(core().TtsTextList(), (std::vector<std::string>{"还在等的话"}));
  // Stopping the clip does not end the chat message: its id, its waiting clip and its waiting text
  // remain.
  EXPECT_EQ(core().CurrentPlayMessageId(), "m1");
  // Looks at the newest clip instead of a fixed index. At least one has started by now, so the
  // subtraction cannot wrap below zero.
  ASSERT_TRUE(Pump([this] { return Plays(output->started.size() - 1, "屏幕上一段超过二十个字的比较长的话，用来选择较长的说话动作。"); }));
  core().Send_ttsreq_params("短的。", false, "");
  EXPECT_FALSE(VirtualHumanMgr::islongVoiceText);
}

TEST_F(Queue, MutedChatSpeechIsDroppedAndReportedStopped) {
  Build();  // muted from the start
  core().Send_ttsreq_params("静音时的回答。", true, "m1");
  // Muting does not prevent the request; the text is still synthesised, and what gets dropped is
  // the audio.
  ASSERT_TRUE(Pump([this] { return !service.requests().empty() && client().State() == State::Closed; }));
  ASSERT_TRUE(PumpUntilIdle());
  EXPECT_TRUE(output->started.empty());
  EXPECT_EQ(core().CurrentPlayMessageId(), "");
  // The host still gets its "2", so a message that was not heard does not stay open on its side.
  EXPECT_EQ(PlayStatuses(), (Statuses{{"m1", "1"}, {"m1", "2"}}));
  // Screen speech and named sounds still play, on the muted player.
  core().Send_ttsreq_params("屏幕上的话。", false, "");
  ASSERT_TRUE(PumpUntilStarted(1));
  core().AddDictSoundsClip("点赞", Sound("点赞"));
  core().SetABCommonSoundResClip("点赞");
  ASSERT_EQ(output->started.size(), 2u);
  // They are started with the player muted, so they run in silence and playback goes on normally.
  EXPECT_EQ(output->mutedAtStart, (std::vector<bool>{true, true}));
}

// Cancelling affects the request on the line, not the text that arrives after it. The cancelled
// answers are released and still come in, so the mark must last until that request is over and be
// gone for the next one; otherwise either the old text would play or the new one would be lost.
TEST_F(Queue, ClearTempttsTextDuringARequestDropsItsAudio) {
  Build();
  service.HoldAnswers(true);
  core().Send_ttsreq_params("马上被打断的话。", false, "");
  ASSERT_TRUE(Pump([this] { return service.heldCount() > 0; }));
  core().ClearTempttsText();
  // A new screen text while the cancelled one is still on the line waits, and is spoken after it.
  core().Send_ttsreq_params("打断之后的话。", false, "");
  service.HoldAnswers(false);
  service.ReleaseAnswers();
  ASSERT_TRUE(PumpUntilStarted(1));
  // Index 0 is the later text, so the cancelled one did not start even briefly.
  EXPECT_TRUE(Plays(0, "打断之后的话。"));
  ASSERT_TRUE(PumpUntilIdle());
  EXPECT_EQ(output->started.size(), 1u);
  EXPECT_TRUE(log.Contains("语音数据isNotToPlay:True"));
}

TEST_F(Queue, StopVoiceToInitDropsEverythingOfTheMessage) {
  Build();
  core().SetChatSound(false);
  core().Send_ttsreq_params("一，", true, "m1");
  core().Send_ttsreq_params("二，", true, "m1");
  ASSERT_TRUE(PumpUntilStarted(1));
  ASSERT_TRUE(Pump([this] { return core().ClipQueue().size() == 1 && client().State() == State::Closed; }));
  service.HoldAnswers(true);
  core().Send_ttsreq_params("三，", true, "m1");
  core().Send_ttsreq_params("四。", true, "m1");
  ASSERT_TRUE(Pump([this] { return service.heldCount() > 0; }));
  // Fills the slot for a waiting screen text too, so that at the stop there is something in each
  // place: a clip playing, a clip waiting, a request in flight, a chat text and a screen text.
  core().TempttsText("等待的屏幕话");

  core().StopVoiceToInit();
  EXPECT_FALSE(player().isPlaying());
  EXPECT_TRUE(core().ClipQueue().empty());
  EXPECT_TRUE(core().TtsTextList().empty());
  EXPECT_EQ(core().TempttsText(), "");
  EXPECT_EQ(core().CurrentPlayMessageId(), "");
  service.HoldAnswers(false);
  service.ReleaseAnswers();
  ASSERT_TRUE(PumpUntilIdle());
  t->Run(1);
  EXPECT_EQ(output->started.size(), 1u);
  // The fourth text was still in the list when it was cleared and is never requested. The third
  // had already been sent; its audio is discarded when the answers are released.
  EXPECT_EQ(RequestedTexts(), (std::vector<std::string>{"一，", "二，", "三，"}));
  EXPECT_EQ(PlayStatuses(), (Statuses{{"m1", "1"}, {"m1", "2"}}));
}

TEST_F(Queue, NamedSoundsBypassTheChatQueue) {
  Build();
  core().SetChatSound(false);
  const auto like = Sound("点赞");
  core().AddDictSoundsClip("点赞", like);
  // A second clip under a name already taken does not replace the first. The comparison with
  // `like` below relies on this, and it compares the pointers, not the samples.
  core().AddDictSoundsClip("点赞", Sound("另一个"));
  core().AddDictSoundsClip("俏皮可爱", Sound("俏皮可爱"));
  core().Send_ttsreq_params("聊天一，", true, "m1");
  core().Send_ttsreq_params("聊天二。", true, "m1");
  ASSERT_TRUE(PumpUntilStarted(1));
  ASSERT_TRUE(Pump([this] { return core().ClipQueue().size() == 1 && client().State() == State::Closed; }));
  core().SetABCommonSoundResClip("点赞");
  ASSERT_EQ(output->started.size(), 2u);
  EXPECT_EQ(output->started[1], like);
  // The chat clip is still waiting: a named sound starts at once without taking from the queue.
  EXPECT_EQ(core().ClipQueue().size(), 1u);
  // A name without a clip is logged and starts nothing, so the count of three is reached only with
  // the sound loaded for the language style.
  core().SetABCommonSoundResClip("还没加载");
  core().SetLanguageStyleSoundResClip("温婉贴心");
  EXPECT_EQ(output->started.size(), 2u);
  EXPECT_TRUE(log.Contains("named sound not loaded yet: 还没加载"));
  core().SetLanguageStyleSoundResClip("俏皮可爱");
  EXPECT_EQ(output->started.size(), 3u);
}

TEST_F(Queue, WithoutAPlayerNothingPlaysButTheQueueKeepsItsBooks) {
  Build(/*withPlayer=*/false);
  core().AddDictSoundsClip("点赞", Sound("点赞"));
  // Must simply return when there is no player to start the clip on.
  core().SetABCommonSoundResClip("点赞");
  core().SetChatSound(false);
  core().Send_ttsreq_params("没有播放器。", true, "m1");
  ASSERT_TRUE(Pump([this] { return !service.requests().empty(); }));
  ASSERT_TRUE(PumpUntilIdle());
  EXPECT_TRUE(output->started.empty());
  // The message has to end without a clip's end to trigger it; otherwise it would stay current for
  // good.
  EXPECT_EQ(PlayStatuses(), (Statuses{{"m1", "1"}, {"m1", "2"}}));
}

struct LengthRow {
  const char* name;
  // Counted in characters, not bytes: each one used here takes three bytes in UTF-8, so the
  // longest text allowed has 3000 bytes.
  size_t characters;
  bool requested;
};
void PrintTo(const LengthRow& row, std::ostream* os) { *os << row.name; }

// Combines the speech fixture with a parameter; WithParamInterface adds only the parameter,
// because the fixture already brings the test base class.
class TextLength : public SpeechFixture, public ::testing::WithParamInterface<LengthRow> {};

TEST_P(TextLength, OnlyTextsUpToAThousandCharactersAreSpoken) {
  Build();
  // Keeps the answer for the longest text small, at two samples per character.
  service.SetSamplesPerCharacter(2);
  std::string text;
  for (size_t i = 0; i < GetParam().characters; ++i) text += "好";
  // Sent as screen speech, which plays although the sound has not been turned on.
  core().Send_ttsreq_params(text, false, "");
  if (GetParam().requested) {
    ASSERT_TRUE(PumpUntilStarted(1));
    EXPECT_TRUE(Plays(0, text));
  } else {
    for (int i = 0; i < 5; ++i) t->Frame();
    EXPECT_EQ(client().State(), State::Closed);
    // No connection was even opened, so the length is checked before the service is contacted.
    EXPECT_EQ(service.server().acceptedCount(), 0u);
  }
}

// Both sides of the upper limit, and the empty text, which is refused as well.
INSTANTIATE_TEST_SUITE_P(Limits, TextLength,
                         ::testing::Values(LengthRow{"Empty", 0, false}, LengthRow{"AThousand", 1000, true},
                                           LengthRow{"OneMore", 1001, false}),
                         [](const auto& info) { return std::string(info.param.name); });

struct SplitRow {
  const char* name;
  std::string text;
  // The piece sent to the service first; `waiting` holds the rest in the order in which they are
  // to be spoken.
  std::string first;
  std::vector<std::string> waiting;
};
void PrintTo(const SplitRow& row, std::ostream* os) { *os << row.name; }

class WholeText : public SpeechFixture, public ::testing::WithParamInterface<SplitRow> {};

TEST_P(WholeText, IsCutAtCommasAndStopsWhenLong) {
  const SplitRow& row = GetParam();
  Build();
  // With the answers held, the first request stays open and the other pieces remain in the list,
  // where they can be compared.
  service.HoldAnswers(true);
  core().SetTTSText("m1", row.text);
  ASSERT_TRUE(Pump([this] { return service.heldCount() > 0; }));
  ASSERT_TRUE(Pump([this] { return !service.requests().empty(); }));
  EXPECT_EQ(service.requests()[0].text, row.first);
  EXPECT_EQ(core().TtsTextList(), row.waiting);
  EXPECT_EQ(core().CurrentPlayMessageId(), "m1");
}

// The cut falls at the full-width comma and full stop, and the mark itself is dropped. Fifteen
// full-width characters, width 30 at two each, stay whole with their comma. Thirty characters with
// a comma in the middle become pieces of 15 and 14. A leading comma or a doubled full stop would
// make an empty piece, which is left out. Long texts without such marks, sixteen characters or an
// English sentence, stay in one piece.
INSTANTIATE_TEST_SUITE_P(
    Cuts, WholeText,
    ::testing::Values(
        SplitRow{"SixteenCharactersWithoutMarks", "一二三四五六七八九十一二三四五六", "一二三四五六七八九十一二三四五六", {}},
        SplitRow{"ShortTextKeepsItsComma", "你好，我是小助手。", "你好，我是小助手。", {}},
        SplitRow{"WidthThirtyIsOnePiece", "一二三四五六七，八九十一二三四", "一二三四五六七，八九十一二三四", {}},
        SplitRow{"ThirtyCharactersWithAComma", "一二三四五六七八九十一二三四五，六七八九十一二三四五六七八九",
                 "一二三四五六七八九十一二三四五", {"六七八九十一二三四五六七八九"}},
        SplitRow{"EmptyPiecesAreSkipped", "，第一段文字在这里，第二段文字也在这里。。第三段文字最后",
                 "第一段文字在这里", {"第二段文字也在这里", "第三段文字最后"}},
        SplitRow{"AsciiPunctuationDoesNotCut", "Hello, this is a longer English answer.",
                 "Hello, this is a longer English answer.", {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
