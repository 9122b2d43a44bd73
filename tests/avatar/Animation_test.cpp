// The avatar's animation layer on a hand-made state machine: the parameter writes of a state
// change, the listening lock, actions by name and the flag that holds speaking back, refused
// actions, speaking coupled to the speech player's clips, the end of an action, the random
// variants and their ranges, and the moods.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "AnimationRig.h"
#include "bridge/UserInfo.h"
#include "speech/TTSCore.h"
#include "support/RowName.h"

namespace {

using namespace avatar_test;
using S = AnimationState;

// ---- the writes of one state change ----

struct Step {
  S state;
  int num = 0;
  bool none = false;  // ischangNoneState
};

struct WriteRow {
  const char* name;
  std::vector<Param> params;
  std::vector<Step> steps;
  std::vector<std::pair<std::string, int>> values;  // parameter values after the steps
  S state;                                           // currentState after the steps
  bool lastWrote;                                    // what the last PlayAni returned
};
void PrintTo(const WriteRow& row, std::ostream* os) { *os << row.name; }

class Writes : public AnimationRig, public ::testing::WithParamInterface<WriteRow> {};

TEST_P(Writes, ReleaseTheOldStateThenEnterTheNewOne) {
  const auto& row = GetParam();
  Start(row.params);
  bool wrote = false;
  for (const auto& step : row.steps) wrote = controller().PlayAni(step.state, step.num, false, step.none);
  for (const auto& [name, value] : row.values) EXPECT_EQ(Value(name), value) << name;
  EXPECT_EQ(controller().CurrentState(), row.state);
  EXPECT_EQ(wrote, row.lastWrote);
  EXPECT_FALSE(log.Contains("parameter")) << "no write reaches a parameter the machine lacks";
}

INSTANTIATE_TEST_SUITE_P(
    Rows, Writes,
    ::testing::Values(
        WriteRow{"BoolReleasedBoolEntered", {{"idle", Kind::Bool}, {"hello", Kind::Bool}}, {{S::idle}, {S::hello}},
                 {{"idle", 0}, {"hello", 1}}, S::hello, true},
        WriteRow{"IntReleasedToZero", {{"speak", Kind::Int}, {"idle", Kind::Bool}}, {{S::speak, 4}, {S::idle}},
                 {{"speak", 0}, {"idle", 1}}, S::idle, true},
        WriteRow{"IntEnteredWithItsVariant", {{"speak", Kind::Int}}, {{S::speak, 6}}, {{"speak", 6}}, S::speak, true},
        WriteRow{"TriggerFired", {{"hello", Kind::Trigger}}, {{S::hello}}, {{"hello", 1}}, S::hello, true},
        WriteRow{"TriggerLeftAsItIsOnRelease", {{"hello", Kind::Trigger}, {"idle", Kind::Bool}},
                 {{S::hello}, {S::idle}}, {{"hello", 1}, {"idle", 1}}, S::idle, true},
        WriteRow{"SameBoolTwiceEndsTrue", {{"idle", Kind::Bool}}, {{S::idle}, {S::idle}}, {{"idle", 1}}, S::idle, true},
        WriteRow{"SameIntTwiceEndsAtTheNewVariant", {{"speak", Kind::Int}}, {{S::speak, 3}, {S::speak, 5}},
                 {{"speak", 5}}, S::speak, true},
        WriteRow{"NoParameterStillRecordsTheState", {{"idle", Kind::Bool}}, {{S::idle}, {S::guzhang}}, {{"idle", 0}},
                 S::guzhang, false},
        WriteRow{"NoParametersAtAll", {}, {{S::idle}}, {}, S::idle, false},
        WriteRow{"NoneRecordedInsteadOfTheState", {{"idle", Kind::Bool}}, {{S::idle, 0, true}}, {{"idle", 1}}, S::None,
                 true},
        WriteRow{"AStateRecordedAsNoneIsNeverReleased", {{"idle", Kind::Bool}, {"hello", Kind::Bool}},
                 {{S::idle, 0, true}, {S::hello}}, {{"idle", 1}, {"hello", 1}}, S::hello, true}),
    test::RowName());

TEST_F(AnimationRig, WithoutAnAnimatorNothingIsRecorded) {
  Start(Machine({{"idle", Kind::Bool}}));
  t->engine().Destroy(body->GetComponent<engine::Animator>());
  t->Frame();
  EXPECT_FALSE(controller().PlayAni(S::idle));
  EXPECT_EQ(controller().CurrentState(), S::None);
}

TEST_F(AnimationRig, TheFirstFrameStartsFromNone) {
  Start(Machine({{"idle", Kind::Bool}}));
  EXPECT_EQ(controller().CurrentState(), S::None);
  EXPECT_EQ(controller().parameters.size(), 1u) << "read from the animator at creation";
  controller().SetIdle();
  EXPECT_TRUE(controller().ReturnStateBool());
  controller().PlayAni(S::speak, 2);
  EXPECT_FALSE(controller().ReturnStateBool());
  controller().PlayAni(S::listen);
  EXPECT_TRUE(controller().ReturnStateBool());
}

// ---- the listening lock ----

struct LockRow {
  const char* name;
  std::function<void(VessaAnimatorController&)> call;
  bool passes;
  S state;  // afterwards
};
void PrintTo(const LockRow& row, std::ostream* os) { *os << row.name; }

class ListeningLock : public AnimationRig, public ::testing::WithParamInterface<LockRow> {};

TEST_P(ListeningLock, OnlyThinkAndIdleInterruptTheUserSpeaking) {
  const auto& row = GetParam();
  Start(AllParameters(Kind::Bool));
  controller().PlayAni(S::listen);
  ASSERT_EQ(Written(), std::vector<std::string>{"listen"});
  row.call(controller());
  EXPECT_EQ(controller().CurrentState(), row.state);
  if (row.passes) {
    EXPECT_EQ(Written(), std::vector<std::string>{std::string(AnimationStateName(row.state))}) << "listen released";
  } else {
    EXPECT_EQ(Written(), std::vector<std::string>{"listen"}) << "no parameter changed";
    EXPECT_FALSE(controller().istrigger) << "a refused action holds no speaking back";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ListeningLock,
    ::testing::Values(LockRow{"SetIdle", [](auto& c) { c.SetIdle(); }, true, S::idle},
                      LockRow{"Think", [](auto& c) { c.PlayAni(S::think); }, true, S::think},
                      LockRow{"RandomSpeak", [](auto& c) { c.RandomSpeak(); }, false, S::listen},
                      LockRow{"ActionClapping", [](auto& c) { c.PlayAction("鼓掌"); }, false, S::listen},
                      LockRow{"ActionDisappointed", [](auto& c) { c.PlayAction("失望"); }, false, S::listen},
                      LockRow{"RandomIdleAction", [](auto& c) { c.RandomIdleAction(); }, false, S::listen},
                      LockRow{"ReadyListen", [](auto& c) { c.PlayAni(S::readylisten); }, false, S::listen},
                      LockRow{"ListenAgain", [](auto& c) { c.PlayAni(S::listen); }, false, S::listen},
                      LockRow{"ClickChat", [](auto& c) { c.RandomClickChat(); }, false, S::listen}),
    test::RowName());

// ---- actions by name ----

struct ActionRow {
  const char* name;
  const char* action;
  std::vector<int> draws;
  std::optional<S> state;  // the state entered; nullopt: nothing plays
  bool blinkingOff;
};
void PrintTo(const ActionRow& row, std::ostream* os) { *os << row.name; }

class Actions : public AnimationRig, public ::testing::WithParamInterface<ActionRow> {};

TEST_P(Actions, EachNameEntersItsStateAndHoldsSpeakingBack) {
  const auto& row = GetParam();
  // Actions are triggers, rest a boolean (released when an action is entered).
  auto params = AllParameters(Kind::Trigger);
  params[0].kind = Kind::Bool;
  ASSERT_EQ(params[0].name, "idle");
  Start(params);
  controller().SetIdle();
  controller().istrigger = !row.state.has_value();  // an ignored name clears a flag left set
  draws.assign(row.draws.begin(), row.draws.end());
  controller().PlayAction(row.action);
  if (row.state) {
    EXPECT_EQ(controller().CurrentState(), *row.state);
    EXPECT_EQ(Written(), std::vector<std::string>{std::string(AnimationStateName(*row.state))});
    EXPECT_TRUE(controller().istrigger);
  } else {
    EXPECT_EQ(controller().CurrentState(), S::idle);
    EXPECT_EQ(Written(), std::vector<std::string>{"idle"});
    EXPECT_FALSE(controller().istrigger);
  }
  EXPECT_EQ(eyes->blinking(), !row.blinkingOff);
  EXPECT_FALSE(log.Contains("parameter"));
}

INSTANTIATE_TEST_SUITE_P(
    Names, Actions,
    ::testing::Values(ActionRow{"guanxin", "关心", {}, S::guanxin, false},
                      ActionRow{"dahaqian", "打哈欠", {}, S::dahaqian, false},
                      ActionRow{"yindao1", "引导1", {}, S::yindao1, false},
                      ActionRow{"shenlanyao", "伸懒腰", {}, S::shenlanyao, false},
                      ActionRow{"kaixin", "开心", {}, S::kaixin, false},
                      ActionRow{"dianzan", "点赞", {}, S::dianzan, false},
                      ActionRow{"shoushi", "收势", {}, S::shoushi, false},
                      ActionRow{"listenAction", "倾听", {}, S::listenAction, false},
                      ActionRow{"jiayou", "加油", {}, S::jiayou, false},
                      ActionRow{"guzhang", "鼓掌", {}, S::guzhang, false},
                      ActionRow{"sikao", "思考", {}, S::sikao, false},
                      ActionRow{"baofan", "饱饭", {}, S::baofan, false},
                      ActionRow{"weixiao", "微笑", {}, S::weixiao, false},
                      ActionRow{"GuideDrawnFirst", "引导", {1}, S::yindao1, false},
                      ActionRow{"GuideDrawnLast", "引导", {4}, S::yindao4, false},
                      ActionRow{"shiwangWithBlinkingOff", "失望", {}, S::shiwang, true},
                      ActionRow{"helloBeforeTheGreetingWasShown", "打招呼", {}, S::hello, false},
                      ActionRow{"UnknownName", "跳舞", {}, std::nullopt, false},
                      ActionRow{"EmptyName", "", {}, std::nullopt, false},
                      ActionRow{"StateNameIsNoActionName", "guzhang", {}, std::nullopt, false}),
    test::RowName());

TEST_F(AnimationRig, TheGreetingGestureIsNotPlayedOnceTheGreetingWasShown) {
  Start(AllParameters(Kind::Trigger));
  controller().SetIdle();
  VirtualHumanMgr::isNotShowSecondWelcome = true;
  controller().PlayAction("打招呼");
  EXPECT_EQ(Value(S::hello), 0);
  EXPECT_EQ(controller().CurrentState(), S::idle);
  EXPECT_FALSE(controller().istrigger);
}

// ---- a refused action must not swallow the next clip's speaking or the blinking ----

struct RefusedRow {
  const char* name;
  bool withActionParameter;  // the machine has the action's parameter
  bool listening;            // the user speaks when the action comes
  const char* action;
};
void PrintTo(const RefusedRow& row, std::ostream* os) { *os << row.name; }

class RefusedAction : public AnimationRig, public ::testing::WithParamInterface<RefusedRow> {};

TEST_P(RefusedAction, TheNextClipStillSpeaksAndBlinkingStaysOn) {
  const auto& row = GetParam();
  std::vector<Param> params = {{"idle", Kind::Bool}, {"listen", Kind::Bool}, {"think", Kind::Bool},
                               {"speak", Kind::Int}};
  if (row.withActionParameter) {
    params.push_back({"guzhang", Kind::Trigger});
    params.push_back({"shiwang", Kind::Trigger});
  }
  Start(params);
  controller().SetIdle();
  if (row.listening) controller().PlayAni(S::listen);
  controller().PlayAction(row.action);
  EXPECT_TRUE(eyes->blinking()) << "blinking is switched off only for an action that plays";
  EXPECT_FALSE(controller().istrigger);
  if (row.listening) controller().PlayAni(S::think);  // the user has finished speaking
  draws = {3};
  ClipStarts();
  EXPECT_EQ(Value(S::speak), 3) << "the clip speaks";
  EXPECT_EQ(controller().CurrentState(), S::speak);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, RefusedAction,
    ::testing::Values(RefusedRow{"ClappingWhileTheUserSpeaks", true, true, "鼓掌"},
                      RefusedRow{"DisappointedWhileTheUserSpeaks", true, true, "失望"},
                      RefusedRow{"ClappingWithoutItsParameter", false, false, "鼓掌"},
                      RefusedRow{"DisappointedWithoutItsParameter", false, false, "失望"},
                      RefusedRow{"GuideWithoutItsParameters", false, false, "引导"}),
    test::RowName());

// ---- speaking and the speech player's clips ----

struct SpeakRow {
  const char* name;
  bool clipStarts;  // SpeakAniIsPlayAction(true); false: playback stopped
  bool istrigger;
  S state;                 // afterwards
  bool istriggerAfter;
};
void PrintTo(const SpeakRow& row, std::ostream* os) { *os << row.name; }

class Speaking : public AnimationRig, public ::testing::WithParamInterface<SpeakRow> {};

TEST_P(Speaking, FollowsTheClipsUnlessAnActionRuns) {
  const auto& row = GetParam();
  Start(AllParameters(Kind::Trigger));
  controller().PlayAni(S::hello);
  controller().istrigger = row.istrigger;
  draws = {4};
  if (row.clipStarts) {
    ClipStarts();
  } else {
    ClipStops();
  }
  EXPECT_EQ(controller().CurrentState(), row.state);
  EXPECT_EQ(controller().istrigger, row.istriggerAfter);
  EXPECT_EQ(Value(S::speak), row.state == S::speak ? 4 : 0);
  EXPECT_EQ(Value(S::idle), row.state == S::idle ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Rows, Speaking,
                         ::testing::Values(SpeakRow{"ClipStartsSpeaking", true, false, S::speak, false},
                                           SpeakRow{"ClipStartDuringAnAction", true, true, S::hello, false},
                                           SpeakRow{"StopRests", false, false, S::idle, false},
                                           SpeakRow{"StopDuringAnAction", false, true, S::hello, true}),
                         test::RowName());

// ---- the end of an action ----

struct ExitRow {
  const char* name;
  bool voicePlays;
  S stateAtExit;
  bool speaks;  // a speaking variant is drawn and written
};
void PrintTo(const ExitRow& row, std::ostream* os) { *os << row.name; }

class ActionEnd : public AnimationRig, public ::testing::WithParamInterface<ExitRow> {};

TEST_P(ActionEnd, BlinkingComesBackAndSpeakingStartsWhileTheVoicePlays) {
  const auto& row = GetParam();
  Start(AllParameters(Kind::Trigger));
  controller().PlayAction("失望");
  ASSERT_FALSE(eyes->blinking());
  ASSERT_TRUE(controller().istrigger);
  if (row.stateAtExit == S::speak) controller().PlayAni(S::speak, 2);
  VirtualHumanMgr::isVoicePlay = row.voicePlays;
  ranges.clear();
  draws = {5};
  HelloBehaviour().OnStateExit(animator(), 1);
  EXPECT_TRUE(eyes->blinking());
  EXPECT_FALSE(controller().istrigger);
  EXPECT_EQ(ranges.size(), row.speaks ? 1u : 0u);
  EXPECT_EQ(Value(S::speak), row.speaks ? 5 : (row.stateAtExit == S::speak ? 2 : 0));
}

INSTANTIATE_TEST_SUITE_P(Rows, ActionEnd,
                         ::testing::Values(ExitRow{"VoicePlays", true, S::shiwang, true},
                                           ExitRow{"VoiceEnded", false, S::shiwang, false},
                                           ExitRow{"AlreadySpeaking", true, S::speak, false}),
                         test::RowName());

TEST_F(AnimationRig, AnActionEndWithoutTheControllerOnlyRestoresBlinking) {
  Start(AllParameters(Kind::Trigger));
  controller().PlayAction("失望");
  engine::Animator& kept = animator();
  t->engine().Destroy(body->GetComponent<VessaAnimatorController>());
  t->Frame();
  ASSERT_EQ(VessaAnimatorController::Instance(), nullptr);
  VirtualHumanMgr::isVoicePlay = true;
  HelloBehaviour().OnStateExit(kept, 1);
  EXPECT_TRUE(eyes->blinking());
}

// The state machine itself calls the action's end when it leaves the action's state: a clip that
// starts during the action does not speak; the action's end does, while the clip still plays.
TEST_F(AnimationRig, TheMachineLeavingAnActionStartsTheSpeakingThatWaited) {
  Start(ActionMachine("shiwang", "Shiwang"));

  controller().PlayAction("失望");
  t->Advance(0.05);
  ASSERT_EQ(animator().currentStateName(), "Shiwang");
  VirtualHumanMgr::isVoicePlay = true;
  draws = {4};
  ClipStarts();
  EXPECT_EQ(Value(S::speak), 0) << "the clip waits for the action";
  EXPECT_FALSE(controller().istrigger);
  t->Advance(0.5);
  EXPECT_FALSE(eyes->blinking());
  EXPECT_EQ(Value(S::speak), 0);
  t->Advance(0.6);
  EXPECT_EQ(animator().currentStateName(), "Idle");
  EXPECT_TRUE(eyes->blinking());
  EXPECT_EQ(Value(S::speak), 4);
  EXPECT_EQ(controller().CurrentState(), S::speak);
}

// ---- random variants ----

struct VariantRow {
  const char* name;
  std::function<void(VessaAnimatorController&)> call;
  std::optional<std::string> cloth;  // the profile's outfit; nullopt: no profile
  bool longText;
  Range range;
  int drawn;
  S state;
  int value;  // the state parameter's value afterwards
};
void PrintTo(const VariantRow& row, std::ostream* os) { *os << row.name; }

class Variants : public AnimationRig, public ::testing::WithParamInterface<VariantRow> {};

TEST_P(Variants, DrawFromTheirRangeAndReachTheMachine) {
  const auto& row = GetParam();
  Start(AllParameters(Kind::Bool));
  if (row.cloth) ProjectData::m_UserInfo = std::make_shared<UserInfo>("u1", std::nullopt, *row.cloth, std::nullopt);
  VirtualHumanMgr::islongVoiceText = row.longText;
  controller().SetIdle();
  ranges.clear();
  draws = {row.drawn};
  row.call(controller());
  EXPECT_EQ(ranges, std::vector<Range>{row.range});
  EXPECT_EQ(controller().CurrentState(), row.state);
  EXPECT_EQ(Value(row.state), row.value);
  EXPECT_EQ(Value(S::idle), 0);
}

const auto Speak = [](VessaAnimatorController& c) { c.RandomSpeak(); };
const auto IdleAction = [](VessaAnimatorController& c) { c.RandomIdleAction(); };
const auto Guide = [](VessaAnimatorController& c) { c.RandomGuide(); };
const auto ClickChat = [](VessaAnimatorController& c) { c.RandomClickChat(); };

INSTANTIATE_TEST_SUITE_P(
    Rows, Variants,
    ::testing::Values(
        VariantRow{"SpeakShortText", Speak, std::nullopt, false, {1, 5}, 5, S::speak, 5},
        VariantRow{"SpeakLongText", Speak, std::nullopt, true, {6, 7}, 6, S::speak, 6},
        VariantRow{"IdleActionFourthWithGongfa", IdleAction, "vessa_gongfacloth", false, {1, 4}, 4, S::idleAction, 4},
        VariantRow{"IdleActionNurse", IdleAction, "vessa_nursecloth", false, {1, 3}, 3, S::idleAction, 3},
        VariantRow{"IdleActionSportswear", IdleAction, "vessa_sportswear", false, {1, 3}, 1, S::idleAction, 1},
        VariantRow{"IdleActionNoProfile", IdleAction, std::nullopt, false, {1, 3}, 2, S::idleAction, 2},
        VariantRow{"GuideFirst", Guide, std::nullopt, false, {1, 4}, 1, S::yindao1, 1},
        VariantRow{"GuideLast", Guide, std::nullopt, false, {1, 4}, 4, S::yindao4, 1},
        VariantRow{"ClickChatFirst", ClickChat, std::nullopt, false, {1, 3}, 1, S::clickchat1, 1},
        VariantRow{"ClickChatLast", ClickChat, std::nullopt, false, {1, 3}, 3, S::clickchat3, 1}),
    test::RowName());

TEST_F(AnimationRig, TheDefaultSourceStaysInsideTheRange) {
  Start(AllParameters(Kind::Bool));
  RandomDraw::SetSource({});
  std::vector<int> seen(8, 0);
  for (int i = 0; i < 400; ++i) {
    const int n = RandomDraw::Range(6, 7);
    ASSERT_GE(n, 6);
    ASSERT_LE(n, 7);
    ++seen[static_cast<size_t>(n)];
  }
  EXPECT_GT(seen[6], 0);
  EXPECT_GT(seen[7], 0);
}

// The speech player marks a single text as long when it has more than 20 characters; the clip of
// that text then speaks with the long variants.
struct LengthRow {
  const char* name;
  std::string text;
  Range range;
};
void PrintTo(const LengthRow& row, std::ostream* os) { *os << row.name; }

class TextLength : public AnimationRig, public ::testing::WithParamInterface<LengthRow> {};

TEST_P(TextLength, PicksTheSpeakingRange) {
  const auto& row = GetParam();
  Start(AllParameters(Kind::Bool));
  VirtualHumanMgr::islongVoiceText = row.range.first == 1;  // the opposite of what the text gives
  WebTTS::TTSCore::Instance()->Send_ttsreq_params(row.text, false, "");
  ranges.clear();
  ClipStarts();
  EXPECT_EQ(ranges, std::vector<Range>{row.range});
  EXPECT_EQ(controller().CurrentState(), S::speak);
}

INSTANTIATE_TEST_SUITE_P(Rows, TextLength,
                         ::testing::Values(LengthRow{"TwentyCharacters", "一二三四五六七八九十一二三四五六七八九十", {1, 5}},
                                           LengthRow{"TwentyOneCharacters", "一二三四五六七八九十一二三四五六七八九十。",
                                                     {6, 7}}),
                         test::RowName());

// ---- moods ----

TEST_F(AnimationRig, MoodsMoveFromTheRecordedOneAndOnlySetEmtionRecords) {
  Start(AllParameters(Kind::Bool));
  controller().SetEmtion(AnimationEmotionState::positive);
  EXPECT_EQ(Value("positive"), 1);
  EXPECT_EQ(controller().currentEmotionState, AnimationEmotionState::positive);
  controller().PlayEmotion(AnimationEmotionState::angry);
  EXPECT_EQ(Value("positive"), 0);
  EXPECT_EQ(Value("angry"), 1);
  EXPECT_EQ(controller().currentEmotionState, AnimationEmotionState::positive) << "PlayEmotion does not record";
  controller().SetEmtion(AnimationEmotionState::negative);
  EXPECT_EQ(Value("positive"), 0);
  EXPECT_EQ(Value("angry"), 1) << "only the recorded mood is released";
  EXPECT_EQ(Value("negative"), 1);
  controller().SetIdle();
  EXPECT_EQ(Value("negative"), 1) << "moods do not follow the state";
}

TEST_F(AnimationRig, AMoodWithoutItsParameterIsSkippedSilently) {
  Start(Machine({{"idle", Kind::Bool}, {"angry", Kind::Int}}));
  controller().SetEmtion(AnimationEmotionState::angry);
  controller().SetEmtion(AnimationEmotionState::positive);
  EXPECT_EQ(Value("angry"), 0);
  EXPECT_EQ(controller().currentEmotionState, AnimationEmotionState::positive);
  EXPECT_FALSE(log.Contains("parameter"));
}

}  // namespace
