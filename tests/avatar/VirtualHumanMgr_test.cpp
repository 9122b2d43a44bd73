#include <gtest/gtest.h>

#include "../conversation/ConversationFixture.h"
#include "conversation/WSMsgType.h"
#include "screens/UIMgr.h"

namespace {

struct Idle : ConversationFixture {
  void SetUp() override {
    Login(server.Url("/ws"));
    ASSERT_TRUE(WaitOpen());
    ASSERT_TRUE(server.WaitForFrames(2));
    client().m_HeartCheckTimer->InterruptTimer();  // time jumps faster than a heartbeat answer travels
  }
  VirtualHumanMgr& human() { return *VirtualHumanMgr::Instance(); }
  size_t KindCount(int kind) {
    size_t n = 0;
    for (const auto& f : Received()) n += Kind(f) == kind ? 1 : 0;
    return n;
  }
};

TEST_F(Idle, NoGuideReplyStartsTheIdlePhaseAndASilentRequest) {
  client().SendGuide();
  ASSERT_TRUE(server.WaitForFrames(3));
  EXPECT_TRUE(human().m_IdleEventClickTimer);
  t->Advance(1.0);
  t->Advance(1.05);
  EXPECT_TRUE(VirtualHumanMgr::isIdleEventClick);
  EXPECT_TRUE(human().m_SilentTimer);
  t->Run(3.9, 0.1);
  EXPECT_EQ(KindCount(WSMsgType::SILENT_GUIDE), 0u);
  t->Run(0.3, 0.1);
  ASSERT_TRUE(server.WaitForFrames(4));
  EXPECT_EQ(KindCount(WSMsgType::SILENT_GUIDE), 1u);
  // The next silent wait is the long one.
  human().CreateSilentTimer();
  t->Run(7.9, 0.1);
  EXPECT_EQ(server.frames().size(), 4u);
  t->Run(0.3, 0.1);
  ASSERT_TRUE(server.WaitForFrames(5));
  EXPECT_EQ(KindCount(WSMsgType::SILENT_GUIDE), 2u);
}

TEST_F(Idle, AGuideReplyWithinTwoSecondsKeepsTheIdlePhaseOff) {
  client().SendGuide();
  t->Run(1.5, 0.1);
  client().HandleText(R"({"msgType":6})");
  t->Run(5, 0.1);
  EXPECT_FALSE(VirtualHumanMgr::isIdleEventClick);
  EXPECT_FALSE(human().m_SilentTimer);
}

TEST_F(Idle, ChatModeOrAnOtherScreenSendsNoSilentRequest) {
  client().SendGuide();
  ASSERT_TRUE(server.WaitForFrames(3));
  t->Run(2.1, 0.1);
  ASSERT_TRUE(VirtualHumanMgr::isIdleEventClick);
  UIMgr::m_CurrentUIForms = "TaskRecommendUIForms";
  t->Run(5, 0.1);
  EXPECT_EQ(KindCount(WSMsgType::SILENT_GUIDE), 0u);
  UIMgr::m_CurrentUIForms = std::string();
  human().IsChat(true);
  client().SendGuide();  // nothing is sent in chat mode
  t->Run(5, 0.1);
  EXPECT_EQ(KindCount(WSMsgType::MSG_GUIDE), 1u);
}

TEST_F(Idle, ATopBarOperationEndsTheIdlePhaseAndClosesTheSilentScreen) {
  client().SendGuide();
  t->Run(2.1, 0.1);
  UIMgr::m_CurrentUIForms = "SilentUIForms";
  VirtualHumanMgr::AnyUseClickAction.Raise(true);
  EXPECT_FALSE(VirtualHumanMgr::isIdleEventClick);
  EXPECT_FALSE(human().m_SilentTimer);
  EXPECT_EQ(UIMgr::m_CurrentUIForms.get(), "");
}

TEST_F(Idle, NoSpeechTimerRepeatsPausesAndRestarts) {
  human().CreatNotSayNothingTimer();
  engine::Handle<Tool::Util::ATimer> timer = human().m_NotSayNothingTimer;
  human().CreatNotSayNothingTimer();
  EXPECT_EQ(human().m_NotSayNothingTimer.get(), timer.get()) << "only the first call creates it";
  t->Run(10, 0.5);
  human().StarOrPauseNotSayTimer(true);
  t->Run(30, 0.5);
  EXPECT_NEAR(timer->GetTimeNow(), 10.0f, 0.6f) << "paused time does not count";
  human().StarOrPauseNotSayTimer(false);
  human().StartReagainNotSayTimer();
  t->Run(1, 0.5);
  EXPECT_NEAR(timer->GetTimeNow(), 19.0f, 0.6f);
  t->Run(60, 0.5);
  EXPECT_TRUE(timer) << "repeating, never destroyed";
}

TEST_F(Idle, NetworkNoticesOnlyInChatMode) {
  human().SendNetworkState(NetworkState::NetworkBroken, "q1");
  EXPECT_EQ(CardsWith("网络异常"), 0u);
  human().IsChat(true);
  human().SendNetworkState(NetworkState::NetworkBroken, "q1");
  human().SendNetworkState(NetworkState::NetworkReconnect, "");
  EXPECT_EQ(CardsWith("网络异常"), 1u);
  EXPECT_EQ(CardsWith("网络已恢复正常"), 1u);
}

}  // namespace
