// The reply items that drive the layer's own screens while the host's chat page is hidden: the
// screen each one opens through the show event and what that screen was handed; in chat mode the
// same items give no screen (nor, for these, a card).
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "ScreenFixture.h"
#include "avatar/VirtualHumanMgr.h"
#include "conversation/WebSocketClient.h"
#include "support/RowName.h"

namespace {

RecData ContentRecord(const char* content) {
  RecData record;
  record.content = content;
  return record;
}

struct ScreenCase {
  std::string name;
  bool chat;
  std::string type;
  std::string data;
  std::vector<std::string> raised;  // the screen names raised with the show event, in order
  std::function<void(ScreenFixture&)> before;
  std::function<void(ScreenFixture&)> check;  // what the screen was handed
};
void PrintTo(const ScreenCase& c, std::ostream* os) { *os << c.name; }

const std::vector<std::string> kGuide = {"GuideUIForms"};
const std::vector<std::string> kChat = {"ChatUIForms"};
const std::vector<std::string> kNone = {};

template <class Record>
const Record& GuideRecord(ScreenFixture& f) {
  static const Record none{};
  if (!f.guide().m_recData) {
    ADD_FAILURE() << "the guide was handed no record";
    return none;
  }
  const auto* record = std::get_if<Record>(&*f.guide().m_recData);
  if (!record) ADD_FAILURE() << "the guide was handed a record of another kind";
  return record ? *record : none;
}

void ExpectGuide(ScreenFixture& f, GuideType type, const std::string& link, const std::string& sentence) {
  EXPECT_TRUE(f.guide().IsTypeGuide(type));
  EXPECT_EQ(f.guide().m_linkUrl, link);
  EXPECT_EQ(f.guide().m_GuideChatText, sentence);
  EXPECT_EQ(f.ScreenSpeech(), sentence) << "the guide sentence is spoken as screen speech";
}

const std::vector<ScreenCase> kScreens = {
    {"QuestionnaireNameSelectsTheSubject", false, "问卷",
     R"({"content":"填问卷","linkUrl":"L","questionnaireName":"sleep-risk","completeStatus":"1","wenJuanType":0})",
     kGuide, nullptr,
     [](ScreenFixture& f) {
       ExpectGuide(f, GuideType::WenJuan, "L", "填问卷");
       EXPECT_EQ(GuideRecord<QuestionnaireRecData>(f).wenJuanType, 3);
       EXPECT_EQ(GuideRecord<QuestionnaireRecData>(f).completeStatus, "1");
     }},
    {"QuestionnaireNameNotKnownKeepsTheReceivedSubject", false, "问卷",
     R"({"content":"填问卷","questionnaireName":"other","wenJuanType":5})", kGuide, nullptr,
     [](ScreenFixture& f) { EXPECT_EQ(GuideRecord<QuestionnaireRecData>(f).wenJuanType, 5); }},
    {"QuestionnaireLastNameOfTheTable", false, "问卷", R"({"questionnaireName":"traditional-physique"})", kGuide,
     nullptr, [](ScreenFixture& f) { EXPECT_EQ(GuideRecord<QuestionnaireRecData>(f).wenJuanType, 6); }},
    {"SchemeWithCardOpensTheGuide", false, "执行方案", R"({"content":"今日方案","linkUrl":"L","isHaveCard":1})", kGuide,
     nullptr,
     [](ScreenFixture& f) {
       ExpectGuide(f, GuideType::ImplementScheme, "L", "今日方案");
       EXPECT_EQ(WebSocketClient::replyId.get(), "r1") << "no guide-finish message";
       EXPECT_FALSE(f.chat().IsShown());
     }},
    {"SchemeWithoutCardShowsTheBubbleAndFinishesTheGuideStep", false, "执行方案",
     R"({"content":"今日 方案","linkUrl":"L","isHaveCard":0})", kChat, nullptr,
     [](ScreenFixture& f) {
       EXPECT_TRUE(f.chat().IsShown());
       EXPECT_EQ(f.chat().m_ChatUIUsedType, ChatUIUsedType::None);
       EXPECT_EQ(f.chat().m_ShownText, "今日\u00a0方案");
       EXPECT_EQ(f.ScreenSpeech(), "今日\u00a0方案");
       EXPECT_EQ(WebSocketClient::replyId.get(), "") << "the guide-finish message took the reply id";
       EXPECT_FALSE(f.guide().IsShown());
     }},
    {"DiseaseRiskAssessment", false, "疾病风险评估", R"({"content":"评估一下","linkUrl":"L"})", kGuide, nullptr,
     [](ScreenFixture& f) { ExpectGuide(f, GuideType::DiseaseRiskAssess, "L", "评估一下"); }},
    {"ExamBookingKeepsItsBooking", false, "体检预约",
     R"({"content":"有预约","linkUrl":"L","reservationId":"b7","reservationNum":2})", kGuide, nullptr,
     [](ScreenFixture& f) {
       ExpectGuide(f, GuideType::PhysicalExamOrder, "", "有预约");
       EXPECT_EQ(f.guide().reservationId, "b7");
       EXPECT_EQ(GuideRecord<PhysicalExamOrderData>(f).reservationNum, 2);
     }},
    {"ExamBookingInChatModeDoesNothing", true, "体检预约", R"({"content":"有预约","reservationId":"b7"})", kNone,
     nullptr, [](ScreenFixture& f) { EXPECT_FALSE(f.guide().m_recData.has_value()); }},
    {"ExpertChannel", false, "专家通道", R"({"content":"管理师留言","linkUrl":"L"})", kGuide, nullptr,
     [](ScreenFixture& f) { ExpectGuide(f, GuideType::ExpertChannel, "", "管理师留言"); }},
    {"ExpertChannelWhileTheGuideShowsItIsNotShownTwice", false, "专家通道", R"({"content":"新留言"})", kNone,
     [](ScreenFixture& f) { f.guide().ShowGuideUI(GuideType::ExpertChannel, ContentRecord("旧留言")); },
     [](ScreenFixture& f) { EXPECT_EQ(GuideRecord<RecData>(f).content, "旧留言"); }},
    {"ExpertChannelWhileTheGuideShowsAnotherType", false, "专家通道", R"({"content":"新留言"})", kGuide,
     [](ScreenFixture& f) { f.guide().ShowGuideUI(GuideType::DiseaseRiskAssess, ContentRecord("评估")); },
     [](ScreenFixture& f) { EXPECT_EQ(GuideRecord<RecData>(f).content, "新留言"); }},
    {"ExpertChannelAfterTheGuideClosed", false, "专家通道", R"({"content":"新留言"})", kGuide,
     [](ScreenFixture& f) {
       f.guide().ShowGuideUI(GuideType::ExpertChannel, ContentRecord("旧留言"));
       UIMgr::CloseUIFormsAction.Raise(true);
     },
     [](ScreenFixture& f) { EXPECT_EQ(GuideRecord<RecData>(f).content, "新留言"); }},
    {"ExpertChannelInChatModeDoesNothing", true, "专家通道", R"({"content":"新留言"})", kNone, nullptr,
     [](ScreenFixture& f) { EXPECT_FALSE(f.guide().m_recData.has_value()); }},
    {"MealsOpenTheDishesPanel", false, "膳食", R"({"content":"推荐菜","linkUrl":"dish"})",
     {"OptionalDishesUIForms"}, nullptr,
     [](ScreenFixture& f) {
       EXPECT_TRUE(f.dishes().IsShown());
       EXPECT_EQ(f.dishes().m_Text, "推荐菜");
       EXPECT_EQ(f.dishes().m_linkUrl, "dish");
       EXPECT_EQ(f.ScreenSpeech(), "推荐菜");
     }},
    {"MealsWithoutContentKeepTheSentenceButTakeTheLink", false, "膳食", R"({"linkUrl":"dish2"})",
     {"OptionalDishesUIForms"}, [](ScreenFixture& f) { f.dishes().ShowUI("上次的菜", "dish1"); },
     [](ScreenFixture& f) {
       EXPECT_EQ(f.dishes().m_Text, "上次的菜");
       EXPECT_EQ(f.dishes().m_linkUrl, "dish2");
     }},
    {"MealsInChatModeDoNothing", true, "膳食", R"({"content":"推荐菜","linkUrl":"dish"})", kNone, nullptr,
     [](ScreenFixture& f) { EXPECT_EQ(f.dishes().m_linkUrl, ""); }},
    {"TaskListOpensTheTaskCards", false, "执行方案列表",
     R"({"timeStr":"早上","taskData":[{"content":"先 喝水","taskId":1},{"content":"再散步","taskId":2}]})",
     {"TaskRecommendUIForms"}, nullptr,
     [](ScreenFixture& f) {
       EXPECT_TRUE(f.tasks().IsShown());
       ASSERT_TRUE(f.tasks().m_recData && f.tasks().m_recData->taskData);
       EXPECT_EQ(f.tasks().m_recData->taskData->size(), 2u);
       EXPECT_EQ(f.tasks().m_GuideChatText, "先\u00a0喝水");
       EXPECT_EQ(f.ScreenSpeech(), "先\u00a0喝水");
       EXPECT_EQ(f.PageEvents(), std::vector<std::string>{"AI_TaskGuide"});
     }},
    {"TaskListWithNoTasksDoesNothing", false, "执行方案列表", R"({"timeStr":"早上","taskData":[]})", kNone, nullptr,
     [](ScreenFixture& f) { EXPECT_FALSE(f.tasks().m_recData.has_value()); }},
    {"TaskListWithoutTaskDataDoesNothing", false, "执行方案列表", R"({"timeStr":"早上"})", kNone, nullptr,
     [](ScreenFixture& f) { EXPECT_FALSE(f.tasks().m_recData.has_value()); }},
    {"TaskListInChatModeDoesNothing", true, "执行方案列表", R"({"taskData":[{"content":"喝水"}]})", kNone, nullptr,
     [](ScreenFixture& f) { EXPECT_FALSE(f.tasks().m_recData.has_value()); }},
    {"SilentKind1IsAnIdleGestureAndTheNextSilentWait", false, "静默常规引导", R"({"silentType":"1","content":"在吗"})",
     kNone, nullptr,
     [](ScreenFixture& f) {
       EXPECT_TRUE(VirtualHumanMgr::Instance()->m_SilentTimer) << "the silence timer runs";
       EXPECT_FALSE(f.chat().IsShown());
       EXPECT_FALSE(f.silent().IsShown());
     }},
    {"SilentKind2IsASilentTextInTheBubble", false, "静默常规引导", R"({"silentType":"2","content":"休息一下"})", kChat,
     nullptr,
     [](ScreenFixture& f) {
       EXPECT_EQ(f.chat().m_ChatUIUsedType, ChatUIUsedType::SilentText);
       EXPECT_EQ(f.chat().GetSlientTextContent(), "休息一下");
       EXPECT_EQ(f.ScreenSpeech(), "休息一下");
     }},
    {"SilentKind3IsTheFunTest", false, "静默常规引导",
     R"({"silentType":"3","content":"来个测试","funQuestion":{"question":"选一个","result":[{"item":"A","answer":"a"}]}})",
     {"SilentUIForms"}, nullptr,
     [](ScreenFixture& f) {
       EXPECT_TRUE(f.silent().IsShown());
       EXPECT_EQ(f.silent().m_silentType, SilentType::SlientFunTest);
       ASSERT_TRUE(f.silent().m_data && f.silent().m_data->funQuestion);
       EXPECT_EQ(f.silent().m_QuestionText, "选一个");
       EXPECT_EQ(f.ScreenSpeech(), "来个测试");
       EXPECT_EQ(f.PageEvents(), std::vector<std::string>{"AI_FunTest"});
     }},
    {"SilentOtherKindOpensTheScreenWhichStaysEmpty", false, "静默常规引导", R"({"silentType":"4","content":"x"})",
     {"SilentUIForms"}, nullptr,
     [](ScreenFixture& f) {
       EXPECT_TRUE(f.silent().IsShown());
       EXPECT_EQ(f.silent().m_silentType, SilentType::None);
       EXPECT_FALSE(f.silent().m_data.has_value());
     }},
    {"SilentInChatModeDoesNothing", true, "静默常规引导", R"({"silentType":"1"})", kNone, nullptr,
     [](ScreenFixture&) { EXPECT_FALSE(VirtualHumanMgr::Instance()->m_SilentTimer); }},
    {"SilentCardGuideSpeaksOnTheTaskCards", false, "静默卡片引导", R"({"content":"看看 这个"})", kNone, nullptr,
     [](ScreenFixture& f) {
       EXPECT_EQ(f.tasks().m_GuideChatText, "看看\u00a0这个");
       EXPECT_EQ(f.ScreenSpeech(), "看看\u00a0这个");
     }},
};

class OutsideChat : public ScreenFixture, public ::testing::WithParamInterface<ScreenCase> {};

TEST_P(OutsideChat, ItemReachesItsScreen) {
  const ScreenCase& c = GetParam();
  Chat(c.chat);
  if (c.before) c.before(*this);
  raised.clear();
  sent.clear();
  Dispatch(3, R"({"replyId":"r1","msgData":[)" + Item(c.type, c.data) + "]}");
  EXPECT_EQ(raised, c.raised);
  EXPECT_TRUE(Cards().empty());
  if (c.check) c.check(*this);
}

INSTANTIATE_TEST_SUITE_P(Items, OutsideChat, ::testing::ValuesIn(kScreens), test::RowName());

// Outside chat mode the items that only make cards do nothing at all.
TEST_F(ScreenFixture, CardOnlyItemsDoNothingOutsideChat) {
  for (const char* type : {"任务", "菜单消息", "健管方案", "转人工", "体检数据", "舌诊", "remind", "每日心情", "今日运势", "表情"}) {
    SCOPED_TRACE(type);
    Dispatch(3, Reply({Item(type, R"({"content":"内容","questionId":"q1"})")}));
  }
  EXPECT_TRUE(sent.empty());
  EXPECT_TRUE(raised.empty());
  EXPECT_TRUE(ChatSpeech().empty());
  EXPECT_EQ(ScreenSpeech(), "");
}

// Without the screens the items still open nothing that crashes: the show event is raised and the
// screen calls are skipped.
TEST_F(ReplyFixture, WithoutTheScreensTheScreenItemsOnlyRaiseTheShowEvent) {
  std::vector<std::string> raised;
  auto sub = UIMgr::ShowUIFormsAction.Subscribe([&](const std::string& name) { raised.push_back(name); });
  Dispatch(3, Reply({Item("问卷", "{}"), Item("执行方案", "{}"), Item("膳食", "{}"), Item("静默常规引导", R"({"silentType":"2"})"),
                     Item("静默常规引导", "{}"), Item("执行方案列表", R"({"taskData":[{}]})"), Item("静默卡片引导", "{}"),
                     Item("专家通道", "{}")}));
  EXPECT_EQ(raised, (std::vector<std::string>{"GuideUIForms", "ChatUIForms", "OptionalDishesUIForms", "ChatUIForms",
                                              "SilentUIForms", "TaskRecommendUIForms", "GuideUIForms"}));
}

}  // namespace
