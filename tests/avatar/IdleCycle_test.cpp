// The controller's timers over whole rounds on the manual clock, including the frame in which a
// timer completes; the no-speech timer under pauses; what the controller started ends with it.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <memory>
#include <string>
#include <vector>

#include "../replies/ReplyFixture.h"
#include "avatar/VessaAnimatorController.h"
#include "conversation/WSMsgType.h"
#include "foundation/ATimer.h"
#include "platform/Engine.h"
#include "platform/Task.h"
#include "platform/audio/AudioClip.h"
#include "screens/UIMgr.h"
#include "speech/TTSCore.h"

namespace {

using Tool::Util::ATimer;

struct Probe : engine::Component {};

struct IdleRounds : ReplyFixture {
  Probe* probe = t->engine().CreateNode("probe")->AddComponent<Probe>();

  void SetUp() override {
    Connected();
    client().m_HeartCheckTimer->InterruptTimer();  // time jumps faster than a heartbeat answer travels
  }
  VirtualHumanMgr& human() { return *VirtualHumanMgr::Instance(); }

  // Runs `action` once, in the first frame in which `when` holds, after every component's Update
  // of that frame: where a timer that completed in the frame is still in the scene.
  void InFrameWhen(std::function<bool()> when, std::function<void()> action) {
    probe->StartTask([](std::function<bool()> w, std::function<void()> a) -> engine::Task {
      co_await engine::WaitUntil(std::move(w));
      a();
    }(std::move(when), std::move(action)));
  }
  size_t SilentRequests() {
    size_t n = 0;
    for (int64_t kind : Kinds(NewFrames())) n += kind == WSMsgType::SILENT_GUIDE ? 1 : 0;
    return n;
  }
  static void Voice(bool playing) { VirtualHumanMgr::AudioIsPlayAction.Raise(playing); }
};

struct RoundCase {
  const char* name;
  bool inCompletionFrame;  // the event comes in the frame in which the timer completes
};
void PrintTo(const RoundCase& c, std::ostream* os) { *os << c.name; }


std::string RoundName(const ::testing::TestParamInfo<RoundCase>& info) { return info.param.name; }

const auto kRoundCases = ::testing::Values(RoundCase{"ALaterFrame", false}, RoundCase{"TheCompletionFrame", true});

class SilentRounds : public IdleRounds, public ::testing::WithParamInterface<RoundCase> {};

// Guide request, 2 s, idle phase, a 4 s wait, a silent request, then after each voice end an
// 8 s wait and the next request, round after round.
TEST_P(SilentRounds, EveryVoiceEndStartsTheNextWait) {
  client().SendGuide();
  EXPECT_EQ(Kinds(NewFrames()), (std::vector<int64_t>{WSMsgType::MSG_GUIDE}));
  t->Run(1.8);
  EXPECT_FALSE(VirtualHumanMgr::isIdleEventClick);
  t->Run(0.4);
  ASSERT_TRUE(VirtualHumanMgr::isIdleEventClick);
  double waitStart = t->now();
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const double wait = round == 0 ? 4 : 8;
    ASSERT_TRUE(human().m_SilentTimer);
    ASSERT_FALSE(human().m_SilentTimer->isEnd) << "a silent wait runs";
    engine::Handle<ATimer> silent = human().m_SilentTimer;
    if (GetParam().inCompletionFrame) {
      // The voice of what came before ends just as the wait is over.
      Voice(true);
      InFrameWhen([silent] { return !silent || silent->isEnd; }, [&] {
        waitStart = t->now();
        Voice(false);
      });
    }
    t->Run(waitStart + wait - 0.3 - t->now());
    EXPECT_EQ(SilentRequests(), 0u);
    t->Run(0.5);
    EXPECT_EQ(SilentRequests(), 1u);
    if (!GetParam().inCompletionFrame) {
      Voice(true);  // the silent-period content is spoken
      t->Run(3);
      Voice(false);
      waitStart = t->now();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(VoiceEnds, SilentRounds, kRoundCases, RoundName);

class GuideRounds : public IdleRounds, public ::testing::WithParamInterface<RoundCase> {};

// A guide request that comes as the idle-click timer completes starts a new 2 s wait.
TEST_P(GuideRounds, AGuideRequestAfterTheWaitStartsANewOne) {
  client().SendGuide();
  if (GetParam().inCompletionFrame) {
    InFrameWhen([] { return VirtualHumanMgr::isIdleEventClick.get(); }, [this] { client().SendGuide(); });
    t->Run(2.2);
  } else {
    t->Run(2.2);
    ASSERT_TRUE(VirtualHumanMgr::isIdleEventClick);
    client().SendGuide();
  }
  EXPECT_EQ(Kinds(NewFrames()), (std::vector<int64_t>{WSMsgType::MSG_GUIDE, WSMsgType::MSG_GUIDE}));
  EXPECT_FALSE(VirtualHumanMgr::isIdleEventClick) << "the second request ends the idle phase";
  ASSERT_TRUE(human().m_IdleEventClickTimer);
  EXPECT_FALSE(human().m_IdleEventClickTimer->isEnd);
  t->Run(1.7);
  EXPECT_FALSE(VirtualHumanMgr::isIdleEventClick);
  t->Run(0.4);
  EXPECT_TRUE(VirtualHumanMgr::isIdleEventClick) << "the idle phase starts again 2 s after the second request";
  t->Run(2.5);
  EXPECT_EQ(SilentRequests(), 1u) << "the first wait, 4 s after the first idle phase began, asks";
}

INSTANTIATE_TEST_SUITE_P(GuideComes, GuideRounds, kRoundCases, RoundName);

// ---- the no-speech timer ----

struct PauseSource {
  const char* name;
  std::function<void(IdleRounds&, bool pause)> set;
};
void PrintTo(const PauseSource& c, std::ostream* os) { *os << c.name; }


class NoSpeechPause : public IdleRounds, public ::testing::WithParamInterface<PauseSource> {};

// Server frames restart the no-speech timer; while it is paused they keep it paused, so a long
// spoken answer is not cut by a return to rest: the 20 s count from the end of the pause.
TEST_P(NoSpeechPause, ServerFramesDoNotUnpauseIt) {
  human().CreatNotSayNothingTimer();
  engine::Handle<ATimer> timer = human().m_NotSayNothingTimer;
  ASSERT_TRUE(timer);
  t->Run(5);
  GetParam().set(*this, true);
  for (int frame = 0; frame < 3; ++frame) {
    client().HandleText(R"({"msgType":3})");
    t->Run(1);
  }
  t->Run(25);
  EXPECT_FALSE(timer->isTimer) << "still paused after the server frames";
  GetParam().set(*this, false);
  t->Run(10);
  EXPECT_NEAR(timer->GetTimeNow(), 10.0f, 0.3f) << "counted from the end of the pause";
  t->Run(10.5);
  EXPECT_NEAR(timer->GetTimeNow(), 19.5f, 0.3f) << "fired 20 s after the pause ended, and counts again";
}

TEST_F(IdleRounds, ServerFramesRestartARunningNoSpeechTimer) {
  human().CreatNotSayNothingTimer();
  engine::Handle<ATimer> timer = human().m_NotSayNothingTimer;
  t->Run(15);
  client().HandleText(R"({"msgType":3})");
  t->Run(10);
  EXPECT_TRUE(timer->isTimer);
  EXPECT_NEAR(timer->GetTimeNow(), 10.0f, 0.3f);
}

INSTANTIATE_TEST_SUITE_P(
    Pauses, NoSpeechPause,
    ::testing::Values(PauseSource{"VoicePlays", [](IdleRounds&, bool pause) { IdleRounds::Voice(pause); }},
                      PauseSource{"UserSpeaks",
                                  [](IdleRounds& f, bool pause) {
                                    // The user's voice input is taken only while the avatar's controller stands.
                                    if (!VessaAnimatorController::Instance()) {
                                      f.t->engine().CreateNode("vessa_body")->AddComponent<VessaAnimatorController>();
                                    }
                                    f.Receive("on_audio_input", pause ? "1" : "0");
                                  }}),
    [](const ::testing::TestParamInfo<PauseSource>& info) { return std::string(info.param.name); });

// ---- teardown ----

TEST_F(IdleRounds, TheControllersTimersEndWithIt) {
  human().CreatNotSayNothingTimer();
  client().SendGuide();
  t->Run(2.2);
  ASSERT_TRUE(VirtualHumanMgr::isIdleEventClick);
  ASSERT_TRUE(human().m_SilentTimer);
  client().SendGuide();  // a new idle-click timer runs too
  VirtualHumanMgr::isIdleEventClick = true;
  ASSERT_TRUE(human().m_IdleEventClickTimer);
  NewFrames();
  t->engine().Destroy(human().node());
  t->Frame();
  ASSERT_EQ(VirtualHumanMgr::Instance(), nullptr);
  for (const char* name : {"IdleEventClickTimer", "SilentTimer", "NotSayNothingTimer"}) {
    EXPECT_EQ(t->engine().FindRoot(name), nullptr) << name;
  }
  t->Run(40, 0.5);
  EXPECT_EQ(SilentRequests(), 0u) << "the silent wait of a destroyed controller asks nothing";
}

// ---- network notices ----

struct NoticeCase {
  const char* name;
  NetworkState state;
  const char* clip;
  const char* text;
};
void PrintTo(const NoticeCase& c, std::ostream* os) { *os << c.name; }


class NetworkNotice : public IdleRounds, public ::testing::WithParamInterface<NoticeCase> {};

TEST_P(NetworkNotice, PlaysItsClipAndSendsItsCardInChatMode) {
  auto* tts = WebTTS::TTSCore::Instance();
  std::shared_ptr<const engine::AudioClip> broken =
      engine::AudioClip::Create("网络异常", std::vector<float>(8000, 0.1f), 1, 16000);
  std::shared_ptr<const engine::AudioClip> restored =
      engine::AudioClip::Create("网络连接", std::vector<float>(8000, 0.2f), 1, 16000);
  tts->AddDictSoundsClip("网络异常", broken);
  tts->AddDictSoundsClip("网络连接", restored);
  human().SendNetworkState(GetParam().state, "q5");
  EXPECT_EQ(tts->audioSource->clip(), nullptr) << "outside chat mode nothing plays";
  EXPECT_TRUE(Cards("text").empty());
  human().IsChat(true);
  human().SendNetworkState(GetParam().state, "q5");
  ASSERT_NE(tts->audioSource->clip(), nullptr);
  EXPECT_EQ(tts->audioSource->clip()->name(), GetParam().clip);
  EXPECT_TRUE(tts->audioSource->isPlaying());
  const auto cards = Cards("text");
  ASSERT_EQ(cards.size(), 1u);
  EXPECT_EQ(Str(cards[0].card, "content"), GetParam().text);
  EXPECT_EQ(Str(cards[0].card, "questionId"), "q5");
  for (const char* flag : {"needShowLike", "needShowPlayBtn", "needShowDetail", "needShowNorAnswer"}) {
    EXPECT_EQ(Str(cards[0].card, flag), "2") << flag;
  }
  EXPECT_EQ(Str(cards[0].card, "healthLabel"), "");
  EXPECT_EQ(Str(cards[0].card, "messageId").size(), 36u);
}

INSTANTIATE_TEST_SUITE_P(
    States, NetworkNotice,
    ::testing::Values(NoticeCase{"Broken", NetworkState::NetworkBroken, "网络异常", VirtualHumanMgr::NetworkBrokenText},
                      NoticeCase{"Restored", NetworkState::NetworkReconnect, "网络连接",
                                 VirtualHumanMgr::NetworkReconnectText}),
    [](const ::testing::TestParamInfo<NoticeCase>& info) { return std::string(info.param.name); });

}  // namespace
