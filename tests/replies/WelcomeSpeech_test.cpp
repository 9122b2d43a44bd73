// The welcome item: an empty one asks for the next guide message; in chat mode a spoken "text"
// card unless the greeting was heard already; outside it the chat bubble, or a guide request when
// the greeting was heard already. And however many parts of one reply want a guide message, the
// server is asked once.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "ScreenFixture.h"
#include "avatar/VirtualHumanMgr.h"
#include "conversation/WSMsgType.h"
#include "support/RowName.h"

namespace {

struct WelcomeCase {
  std::string name;
  bool chat;
  bool isNotShowSecondWelcome;
  std::string content;
  bool guideRequest;   // one guide request reached the server
  bool card;           // a spoken "text" card with the content
  bool bubble;         // the chat bubble shows the content, which waits as the welcome card
};
void PrintTo(const WelcomeCase& c, std::ostream* os) { *os << c.name; }

class Welcome : public ScreenFixture, public ::testing::WithParamInterface<WelcomeCase> {};

TEST_P(Welcome, TakesItsStep) {
  const WelcomeCase& c = GetParam();
  Connected();
  Chat(c.chat);
  VirtualHumanMgr::isNotShowSecondWelcome = c.isNotShowSecondWelcome;
  VirtualHumanMgr::repeatGuideFlag = false;
  raised.clear();
  sent.clear();
  Dispatch(3, Reply({Item("欢迎语", boost::json::serialize(boost::json::object{{"content", c.content}}))}));
  const auto cards = Cards("text");
  if (c.card) {
    ASSERT_EQ(cards.size(), 1u);
    EXPECT_EQ(Str(cards[0].card, "content"), c.content);
    EXPECT_EQ(Str(cards[0].card, "questionId"), "");
    EXPECT_EQ(ChatSpeech(), std::vector<std::string>{c.content});
    EXPECT_EQ(tts().CurrentPlayMessageId(), Str(cards[0].card, "messageId"));
  } else {
    EXPECT_TRUE(Cards().empty());
  }
  if (c.bubble) {
    EXPECT_EQ(raised, std::vector<std::string>{"ChatUIForms"});
    EXPECT_EQ(chat().m_ShownText, c.content);
    EXPECT_EQ(chat().m_ChatUIUsedType, ChatUIUsedType::None);
    EXPECT_EQ(ScreenSpeech(), c.content);
    EXPECT_EQ(UIMgr::Instance()->WelcomeSpeech(), c.content);
    EXPECT_TRUE(VirtualHumanMgr::repeatGuideFlag) << "the guide is asked for again once the speech ends";
  } else {
    EXPECT_TRUE(raised.empty());
    EXPECT_EQ(UIMgr::Instance()->WelcomeSpeech(), "");
    EXPECT_FALSE(VirtualHumanMgr::repeatGuideFlag);
  }
  // Last: the frames are awaited over real sockets while the speech connection fails.
  EXPECT_EQ(Kinds(NewFrames()), c.guideRequest ? std::vector<int64_t>{WSMsgType::MSG_GUIDE} : std::vector<int64_t>{});
}

INSTANTIATE_TEST_SUITE_P(
    Steps, Welcome,
    ::testing::Values(
        // An empty welcome asks for the next guide message; in chat mode the request itself holds back.
        WelcomeCase{"EmptyOutsideChatAsksForTheNextGuide", false, false, "", true, false, false},
        WelcomeCase{"EmptyInChatAsksButTheRequestHoldsBackInChat", true, false, "", false, false, false},
        WelcomeCase{"InChatASpokenTextCard", true, false, "你好", false, true, false},
        WelcomeCase{"InChatAfterTheGreetingWasHeardNothing", true, true, "你好", false, false, false},
        WelcomeCase{"OutsideChatAfterTheGreetingWasHeardTheNextGuide", false, true, "你好", true, false, false},
        WelcomeCase{"OutsideChatTheChatBubble", false, false, "你好", false, false, true}),
    test::RowName());

TEST_F(ScreenFixture, WelcomeOutsideChatWithoutTheScreenManagerDoesNothing) {
  t->engine().Destroy(UIMgr::Instance()->node());
  t->Frame();
  ASSERT_EQ(UIMgr::Instance(), nullptr);
  Dispatch(3, Reply({Item("欢迎语", R"({"content":"你好"})")}));
  EXPECT_TRUE(raised.empty());
  EXPECT_FALSE(VirtualHumanMgr::repeatGuideFlag);
  EXPECT_EQ(chat().m_ShownText, "");
}

// ---- one guide request per reply ----

struct GuideRequestCase {
  std::string name;
  std::vector<std::string> items;
  std::string flags;  // members added to the reply
  bool isNotShowSecondWelcome;
};
void PrintTo(const GuideRequestCase& c, std::ostream* os) { *os << c.name; }

class OneGuideRequest : public ScreenFixture, public ::testing::WithParamInterface<GuideRequestCase> {};

TEST_P(OneGuideRequest, PerReply) {
  const GuideRequestCase& c = GetParam();
  Connected();
  VirtualHumanMgr::isNotShowSecondWelcome = c.isNotShowSecondWelcome;
  std::string reply = Reply(c.items);
  if (!c.flags.empty()) reply.insert(reply.size() - 1, "," + c.flags);
  Dispatch(3, reply);
  EXPECT_EQ(Kinds(NewFrames()), std::vector<int64_t>{WSMsgType::MSG_GUIDE});
  // The next reply may ask again.
  Dispatch(3, R"({"repeatGuideFlag":true})");
  EXPECT_EQ(Kinds(NewFrames()), std::vector<int64_t>{WSMsgType::MSG_GUIDE});
}

const std::string kEmptyWelcome = R"({"type":"欢迎语","data":{"content":""}})";

INSTANTIATE_TEST_SUITE_P(
    Replies, OneGuideRequest,
    ::testing::Values(
        GuideRequestCase{"EmptyWelcomeAndRepeatGuideFlag", {kEmptyWelcome}, R"("repeatGuideFlag":true)", false},
        GuideRequestCase{"TwoEmptyWelcomes", {kEmptyWelcome, kEmptyWelcome}, "", false},
        GuideRequestCase{"HeardWelcomeAndRepeatGuideFlag",
                         {R"({"type":"欢迎语","data":{"content":"你好"}})"}, R"("repeatGuideFlag":true)", true},
        GuideRequestCase{"OnlyTheRepeatGuideFlag", {}, R"("repeatGuideFlag":true)", false}),
    test::RowName());

}  // namespace
