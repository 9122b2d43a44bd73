// Where the virtual human controller puts the avatar at rest: the end of the idle-click wait
// (outside chat mode and personalisation), the no-speech timer every 20 s of unpaused time when the
// avatar is neither at rest nor listening, and a change of chat mode.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "AnimationRig.h"
#include "AvatarBundles.h"
#include "screens/UIMgr.h"
#include "speech/TTSCore.h"
#include "support/RowName.h"

namespace {

using namespace avatar_test;
using S = AnimationState;

std::vector<Param> Params() {
  return {{"idle", Kind::Bool}, {"speak", Kind::Int}, {"listen", Kind::Bool}, {"hello", Kind::Trigger}};
}

struct IdleClickRow {
  const char* name;
  bool chat;
  bool dressup;
  bool rests;
};
void PrintTo(const IdleClickRow& row, std::ostream* os) { *os << row.name; }

class IdleClick : public AnimationRig, public ::testing::WithParamInterface<IdleClickRow> {};

TEST_P(IdleClick, TheEndOfTheWaitRestsTheAvatar) {
  const auto& row = GetParam();
  Start(Params());
  human().IsChat(row.chat);
  VirtualHumanMgr::isDressup = row.dressup;
  controller().PlayAni(S::speak, 3);
  human().CreatIdleEventClickTimer();
  t->Run(1.9);
  EXPECT_EQ(controller().CurrentState(), S::speak);
  t->Run(0.2);
  EXPECT_EQ(VirtualHumanMgr::isIdleEventClick.get(), row.rests);
  EXPECT_EQ(controller().CurrentState(), row.rests ? S::idle : S::speak);
  EXPECT_EQ(Value(S::idle), row.rests ? 1 : 0);
  EXPECT_EQ(Value(S::speak), row.rests ? 0 : 3);
}

INSTANTIATE_TEST_SUITE_P(Rows, IdleClick,
                         ::testing::Values(IdleClickRow{"Plain", false, false, true},
                                           IdleClickRow{"ChatMode", true, false, false},
                                           IdleClickRow{"Personalisation", false, true, false}),
                         test::RowName());

struct NoSpeechRow {
  const char* name;
  S state;     // the avatar's state when the timer starts
  bool rests;  // the timer's completion writes idle
};
void PrintTo(const NoSpeechRow& row, std::ostream* os) { *os << row.name; }

class NoSpeech : public AnimationRig, public ::testing::WithParamInterface<NoSpeechRow> {};

TEST_P(NoSpeech, EveryTwentySecondsOnlyAnAvatarNeitherAtRestNorListening) {
  const auto& row = GetParam();
  Start(Params());
  controller().PlayAni(row.state, row.state == S::speak ? 2 : 0);
  // Clear idle by hand, so a write of idle to an avatar already at rest would show.
  animator().SetBool("idle", false);
  human().CreatNotSayNothingTimer();
  t->Run(19.8);
  EXPECT_EQ(Value(S::idle), 0);
  t->Run(0.4);
  EXPECT_EQ(Value(S::idle), row.rests ? 1 : 0);
  EXPECT_EQ(controller().CurrentState(), row.rests ? S::idle : row.state);
  // It repeats: an avatar moved away from rest is brought back 20 s later.
  controller().SetIdle();
  controller().PlayAni(S::speak, 1);
  t->Run(19.6);
  EXPECT_EQ(controller().CurrentState(), S::speak);
  t->Run(0.4);
  EXPECT_EQ(controller().CurrentState(), S::idle);
}

INSTANTIATE_TEST_SUITE_P(Rows, NoSpeech,
                         ::testing::Values(NoSpeechRow{"Speaking", S::speak, true},
                                           NoSpeechRow{"AnAction", S::hello, true},
                                           NoSpeechRow{"AtRest", S::idle, false},
                                           NoSpeechRow{"Listening", S::listen, false}),
                         test::RowName());

TEST_F(AnimationRig, TheNoSpeechTimerDoesNotRestWhileTheVoicePlays) {
  Start(Params());
  human().CreatNotSayNothingTimer();
  controller().PlayAni(S::speak, 2);
  VirtualHumanMgr::AudioIsPlayAction.Raise(true);
  t->Run(45);
  EXPECT_EQ(controller().CurrentState(), S::speak);
  VirtualHumanMgr::AudioIsPlayAction.Raise(false);
  t->Run(19.7);
  EXPECT_EQ(controller().CurrentState(), S::speak);
  t->Run(0.5);
  EXPECT_EQ(controller().CurrentState(), S::idle);
}

TEST_F(AnimationRig, AChangeOfChatModeRestsTheAvatarAndTheSameValueDoesNot) {
  Start(Params());
  controller().PlayAni(S::speak, 2);
  human().IsChat(false);
  EXPECT_EQ(controller().CurrentState(), S::speak);
  human().IsChat(true);
  EXPECT_EQ(controller().CurrentState(), S::idle);
  controller().PlayAni(S::speak, 2);
  human().IsChat(true);
  EXPECT_EQ(controller().CurrentState(), S::speak);
  human().IsChat(false);
  EXPECT_EQ(controller().CurrentState(), S::idle);
}

// The host's chat view opening: chat mode rests the avatar, then one of the three chat-opening
// reactions plays; closing it only rests.
TEST_F(AnimationRig, TheChatViewOpeningPlaysAChatReaction) {
  Start(AllParameters(Kind::Trigger));
  auto* screens = UIMgr::Instance();
  ASSERT_NE(screens, nullptr);
  draws = {2};
  screens->ShowOrHideBtns("1");
  ASSERT_FALSE(ranges.empty());
  EXPECT_EQ(ranges.back(), Range(1, 3));
  EXPECT_EQ(controller().CurrentState(), S::clickchat2);
  EXPECT_EQ(Value(S::clickchat2), 1);
  ranges.clear();
  screens->ShowOrHideBtns("0");
  EXPECT_TRUE(ranges.empty());
  EXPECT_EQ(controller().CurrentState(), S::idle);
}

// The speech player's own clips: one that starts speaks, a stop rests the avatar.
TEST_F(AnimationRig, TheSpeechPlayersClipsSpeakAndItsStopRests) {
  Start(Params());
  auto& tts = *WebTTS::TTSCore::Instance();
  tts.AddDictSoundsClip("点赞", Clip("点赞", 2.0));
  controller().SetIdle();
  draws = {4};
  tts.SetABCommonSoundResClip("点赞");
  EXPECT_EQ(controller().CurrentState(), S::speak);
  EXPECT_EQ(Value(S::speak), 4);
  EXPECT_EQ(Value(S::idle), 0);
  t->Advance(0.5);
  tts.StopVoiceToInit();
  EXPECT_EQ(controller().CurrentState(), S::idle);
  EXPECT_EQ(Value(S::speak), 0);
  EXPECT_EQ(Value(S::idle), 1);
}

}  // namespace
