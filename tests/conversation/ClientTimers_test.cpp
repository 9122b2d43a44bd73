// The socket client's timers: they end with the client; the reply countdown's end in and out of
// chat mode; the guide-finish message and the reply id it carries.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "../replies/ReplyFixture.h"
#include "assets/ABLoadMgr.h"
#include "conversation/WSMsgType.h"
#include "platform/audio/AudioClip.h"
#include "screens/UIMgr.h"
#include "speech/TTSCore.h"
#include "support/PlayStatuses.h"

namespace {

struct ClientTimers : ReplyFixture {
  void SetUp() override {
    // The fixture's first start-up message carries no token. Its guest greeting would ask the
    // loader for the welcome clip, and the loader takes only the first such request of a run.
    VirtualHumanMgr::isFirstWelcome = true;
    Connected();
    client().m_HeartCheckTimer->InterruptTimer();  // time jumps faster than a heartbeat answer travels
  }
  WebTTS::TTSCore& tts() { return *WebTTS::TTSCore::Instance(); }
  static std::shared_ptr<const engine::AudioClip> Sound(const std::string& name) {
    return engine::AudioClip::Create(name, std::vector<float>(16000 * 60, 0.1f), 1, 16000);
  }
  // The play-status envelopes sent to the host, as (messageId, playStatus).
  std::vector<std::pair<std::string, std::string>> PlayStatuses() const { return test::PlayStatuses(sent); }
};

TEST_F(ClientTimers, TheClientsTimersEndWithIt) {
  client().HeartCheckTimerOnComplete();  // starts the answer watch
  Receive("send_msg_from_app_new", R"({"messageText":"头疼怎么办","questionId":"q1"})");
  for (const char* name : {"HeartCheckTimer", "ClientPingTimer", "q1"}) {
    ASSERT_NE(t->engine().FindRoot(name), nullptr) << name;
  }
  t->engine().Destroy(client().node());
  t->Frame();
  ASSERT_EQ(WebSocketClient::Instance(), nullptr);
  for (const char* name : {"HeartCheckTimer", "ClientPingTimer", "q1"}) {
    EXPECT_EQ(t->engine().FindRoot(name), nullptr) << name;
  }
  t->Run(40, 0.5);
  EXPECT_EQ(CardsWith("正在加载"), 0u) << "no waiting card from a destroyed client";
  EXPECT_FALSE(log.Contains("ReConnect"));
}

struct CountdownEnd {
  const char* name;
  bool chat;
};
void PrintTo(const CountdownEnd& c, std::ostream* os) { *os << c.name; }

class ReplyCountdownEnd : public ClientTimers, public ::testing::WithParamInterface<CountdownEnd> {};

// In chat mode the end of a reply countdown stops the speech and plays the clip "问答兜底";
// in both modes the waiting card goes to the host.
TEST_P(ReplyCountdownEnd, StopsSpeechAndPlaysTheFallbackClipOnlyInChatMode) {
  const auto fallback = Sound("问答兜底");
  tts().AddDictSoundsClip("问答兜底", fallback);
  tts().AddDictSoundsClip("其他", Sound("其他"));
  VirtualHumanMgr::Instance()->IsChat(GetParam().chat);
  Receive("send_msg_from_app_new", R"({"messageText":"头疼怎么办","questionId":"q1"})");
  // Meanwhile another message plays.
  tts().CurrentPlayMessageId("m-other");
  tts().SetABCommonSoundResClip("其他");
  t->Run(29.8);
  EXPECT_EQ(CardsWith("正在加载"), 0u);
  t->Run(0.4);
  const auto cards = Cards("text");
  ASSERT_EQ(cards.size(), 1u);
  EXPECT_EQ(Str(cards[0].card, "content"), "正在加载...就像健康生活一样，需要一点时间");
  EXPECT_EQ(Str(cards[0].card, "questionId"), "q1");
  ASSERT_NE(tts().audioSource->clip(), nullptr);
  if (GetParam().chat) {
    EXPECT_EQ(tts().audioSource->clip(), fallback);
    EXPECT_TRUE(tts().audioSource->isPlaying());
    EXPECT_EQ(tts().CurrentPlayMessageId(), "");
    EXPECT_EQ(PlayStatuses().back(), (std::pair<std::string, std::string>{"m-other", "2"}));
  } else {
    EXPECT_EQ(tts().audioSource->clip()->name(), "其他");
    EXPECT_EQ(tts().CurrentPlayMessageId(), "m-other");
  }
  EXPECT_TRUE(client().ChatCountdownDic().empty());
}

INSTANTIATE_TEST_SUITE_P(Modes, ReplyCountdownEnd,
                         ::testing::Values(CountdownEnd{"InChat", true}, CountdownEnd{"OutsideChat", false}),
                         [](const ::testing::TestParamInfo<CountdownEnd>& info) { return std::string(info.param.name); });

TEST_F(ClientTimers, AFallbackClipNotLoadedYetIsAskedOfTheLoader) {
  VirtualHumanMgr::Instance()->IsChat(true);
  Receive("send_msg_from_app_new", R"({"messageText":"头疼怎么办","questionId":"q1"})");
  t->Run(30.2);
  ASSERT_TRUE(ABLoadMgr::Instance());
  EXPECT_TRUE(ABLoadMgr::Instance()->isloadCommonSounds);
  EXPECT_EQ(ABLoadMgr::Instance()->tempresName, "问答兜底") << "played as soon as it has loaded";
  EXPECT_EQ(CardsWith("正在加载"), 1u);
}

struct GuideFinish {
  const char* name;
  const char* storedReplyId;
  bool isCloseUI;
};
void PrintTo(const GuideFinish& c, std::ostream* os) { *os << c.name; }

class GuideFinishCase : public ClientTimers, public ::testing::WithParamInterface<GuideFinish> {};

// The guide-finish message carries the stored reply id once; the id and the guide acknowledgement
// are cleared either way.
TEST_P(GuideFinishCase, SendsTheStoredReplyIdOnceAndClearsIt) {
  const std::string stored = GetParam().storedReplyId;
  NewFrames();
  UIMgr::m_CurrentUIForms = "GuideUIForms";
  WebSocketClient::replyId = stored;
  WebSocketClient::guideAckDTO = GuideAckDTO{};
  client().SendGuideFinish(GetParam().isCloseUI);
  EXPECT_EQ(WebSocketClient::replyId.get(), "");
  EXPECT_FALSE(WebSocketClient::guideAckDTO.get().has_value());
  client().SendGuideFinish(GetParam().isCloseUI);
  const auto frames = NewFrames();
  if (stored.empty()) {
    EXPECT_TRUE(frames.empty());
  } else {
    ASSERT_EQ(frames.size(), 1u) << "sent once";
    EXPECT_EQ(Kind(frames[0]), WSMsgType::TIME_GUIDE_FINISH);
    EXPECT_EQ(frames[0].at("replyId").as_string(), stored);
  }
  EXPECT_EQ(UIMgr::m_CurrentUIForms.get().empty(), GetParam().isCloseUI);
}

INSTANTIATE_TEST_SUITE_P(Stored, GuideFinishCase,
                         ::testing::Values(GuideFinish{"ReplyId", "r-guide-7", false},
                                           GuideFinish{"ReplyIdClosingTheScreen", "r-guide-8", true},
                                           GuideFinish{"NoReplyId", "", false}),
                         [](const ::testing::TestParamInfo<GuideFinish>& info) { return std::string(info.param.name); });

}  // namespace
