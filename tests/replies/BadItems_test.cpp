// A reply item whose data does not fit its record, in chat mode or outside it, of every type that
// becomes a card or drives a screen: one log line, and nothing else happens (no card, no speech,
// no screen, not the items after it). Also with a wrong member nested deep or many megabytes long.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include <boost/json.hpp>

#include "ScreenFixture.h"
#include "avatar/VirtualHumanMgr.h"
#include "support/RowName.h"

namespace {

struct BadItemCase {
  std::string name;
  std::string type;
  std::string data;
};
void PrintTo(const BadItemCase& c, std::ostream* os) { *os << c.name; }

std::string Deep(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

const std::vector<BadItemCase> kBad = {
    {"WelcomeContentNumber", "欢迎语", R"({"content":5})"},
    {"QuestionnaireStatusNumber", "问卷", R"({"content":"c","completeStatus":1})"},
    {"QuestionnaireSubjectText", "问卷", R"({"content":"c","completeStatus":"1","wenJuanType":"3"})"},
    {"TaskQuestionIdObject", "任务", R"({"content":"c","questionId":{}})"},
    {"MenuEntriesText", "菜单消息", R"({"headContent":"h","data":"一"})"},
    {"MenuEntryNumber", "菜单消息", R"({"headContent":"h","data":["一",2]})"},
    {"HealthSchemeLinkBoolean", "健管方案", R"({"content":"c","linkUrl":true})"},
    {"TransferTelephoneNumber", "转人工", R"({"headContent":"h","telephone":12345})"},
    {"SchemeCardFlagText", "执行方案", R"({"content":"c","isHaveCard":"0"})"},
    {"TaskListTaskIdFraction", "执行方案列表", R"({"taskData":[{"content":"c","taskId":1.5}]})"},
    {"TaskListFoodEffectText", "执行方案列表", R"({"taskData":[{"content":"c","foodEffect":"f"}]})"},
    {"ExamReportContentArray", "体检数据", R"({"content":["c"]})"},
    {"RiskAssessmentData", "疾病风险评估", R"([{"content":"c"}])"},
    {"MealsLinkNumber", "膳食", R"({"content":"c","linkUrl":1})"},
    {"SilentTypeNumber", "静默常规引导", R"({"silentType":2,"content":"c"})"},
    {"SilentAnswerNumber", "静默常规引导", R"({"silentType":"3","funQuestion":{"result":[{"answer":1}]}})"},
    {"ExpertChannelContentBoolean", "专家通道", R"({"content":false})"},
    {"ExamBookingCountText", "体检预约", R"({"reservationNum":"2"})"},
    {"TongueTitleNumber", "舌诊", R"({"content":"c","tongueDiagnosisTitle":1})"},
    {"ReminderWeekText", "remind", R"({"content":"c","week":"一"})"},
    {"ReminderIdBeyondInt32", "remind", R"({"id":4294967296})"},
    {"DailyMoodContentNumber", "每日心情", R"({"content":1})"},
    {"TodayFortuneDataText", "今日运势", R"("运势")"},
    {"SilentCardGuideContentNumber", "静默卡片引导", R"({"content":1})"},
    {"WrongMemberNestedDeep", "菜单消息", R"({"headContent":"h","data":)" + Deep(5000) + "}"},
    {"WrongMemberOfManyMegabytes", "执行方案", R"({"content":"c","isHaveCard":")" + std::string(8 << 20, '7') + "\"}"},
    {"TaskListNestedDeep", "执行方案列表", R"({"taskData":[{"foodEffect":[)" + Deep(5000) + "]}]}"},
};

class BadItem : public ScreenFixture, public ::testing::WithParamInterface<BadItemCase> {};

TEST_P(BadItem, IsOneLoggedFailureAndNothingElse) {
  const BadItemCase& c = GetParam();
  boost::json::parse_options deep;
  deep.max_depth = 100000;
  for (const bool chatMode : {true, false}) {
    SCOPED_TRACE(chatMode ? "chat mode" : "outside chat");
    Chat(chatMode);
    VirtualHumanMgr::repeatGuideFlag = false;
    log.Clear();
    sent.clear();
    raised.clear();
    const std::string reply = R"({"msgData":[)" + Item(c.type, c.data) + "," + Text("之后") + R"(],"repeatGuideFlag":true})";
    dispatcher().Distribute(3, boost::json::parse(reply, {}, deep));
    EXPECT_EQ(log.Count("the rest of the reply is dropped"), 1u);
    for (const auto& line : log.lines()) EXPECT_LT(line.size(), 300u) << "the line names the member, not its value";
    EXPECT_TRUE(sent.empty()) << sent.front().substr(0, 200);
    EXPECT_TRUE(raised.empty());
    EXPECT_TRUE(ChatSpeech().empty());
    EXPECT_EQ(ScreenSpeech(), "");
    EXPECT_FALSE(guide().m_recData || tasks().m_recData || silent().m_data);
    EXPECT_EQ(dishes().m_linkUrl, "");
    EXPECT_EQ(UIMgr::Instance()->WelcomeSpeech(), "");
    EXPECT_FALSE(VirtualHumanMgr::repeatGuideFlag);
  }
}

INSTANTIATE_TEST_SUITE_P(Items, BadItem, ::testing::ValuesIn(kBad), test::RowName());

}  // namespace
