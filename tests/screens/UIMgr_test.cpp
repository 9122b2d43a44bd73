#include <gtest/gtest.h>

#include "../conversation/ConversationFixture.h"
#include "conversation/WSMsgType.h"
#include "screens/UIMgr.h"

namespace {

struct ChatView : ConversationFixture {
  void SetUp() override {
    Login(server.Url("/ws"));
    ASSERT_TRUE(WaitOpen());
    ASSERT_TRUE(server.WaitForFrames(2));
    client().m_HeartCheckTimer->InterruptTimer();
  }
};

TEST_F(ChatView, OpeningEntersChatModeAndAnnouncesItOneSecondLater) {
  VirtualHumanMgr::isSendNetworkState = true;
  UIMgr::m_CurrentUIForms = "GuideUIForms";
  Receive("on_chat_visible_changed", "1");
  EXPECT_TRUE(VirtualHumanMgr::Instance()->IsChat());
  EXPECT_EQ(UIMgr::m_CurrentUIForms.get(), "") << "the open screen is closed";
  EXPECT_FALSE(VirtualHumanMgr::isCanSendNativeLLMText);
  t->Advance(0.9);
  EXPECT_EQ(server.frames().size(), 2u);
  t->Advance(0.2);
  ASSERT_TRUE(server.WaitForFrames(3));
  auto last = Received().back();
  EXPECT_EQ(Kind(last), WSMsgType::USER_STATUS_SEND);
  EXPECT_EQ(last.at("aiConsultationRecord").at("actions").at(0).at("data").at("meaning").as_string(),
            "用户切换到聊天状态");
  EXPECT_TRUE(VirtualHumanMgr::isCanSendNativeLLMText);
  EXPECT_EQ(CardsWith("网络异常"), 1u) << "the pending broken notice is given";
}

TEST_F(ChatView, ClosingLeavesChatModeAndAsksForAGuide) {
  Receive("on_chat_visible_changed", "1");
  t->Run(1.5, 0.1);
  ASSERT_TRUE(server.WaitForFrames(3));
  Receive("on_chat_visible_changed", "0");
  EXPECT_FALSE(VirtualHumanMgr::Instance()->IsChat());
  ASSERT_TRUE(server.WaitForFrames(4));
  EXPECT_EQ(Kind(Received().back()), WSMsgType::MSG_GUIDE);
  Receive("on_chat_visible_changed", "2");
  Receive("on_chat_visible_changed", "");
  t->Run(2, 0.1);
  EXPECT_EQ(server.frames().size(), 4u) << "other values change nothing";
}

}  // namespace
