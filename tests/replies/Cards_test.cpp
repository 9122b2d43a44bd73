// Every reply item that becomes a card in chat mode: the card kind, the card's JSON exactly (its
// message id aside, which must be a new UUID), and the text spoken with it under that id.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <boost/json.hpp>

#include "ScreenFixture.h"
#include "avatar/VirtualHumanMgr.h"
#include "conversation/WSMsgType.h"
#include "support/RowName.h"

namespace {

// The members every item of the table carries unless its row says otherwise.
const char* const kData = R"({"content":"内容","questionId":"q1","headContent":"标题","linkUrl":"L","coverUrl":"P")";

std::string Data(const std::string& extra = "") { return std::string(kData) + (extra.empty() ? "" : "," + extra) + "}"; }

// A card of the base record with the standard flags, every other base member null, and `members`
// set over it.
std::string Standard(const std::string& members) {
  boost::json::object card{{"content", nullptr},      {"title", nullptr},        {"linkUrl", nullptr},
                           {"picUrl", nullptr},       {"messageId", "<id>"},     {"questionId", "q1"},
                           {"bottomExtraType", 0},    {"needShowDetail", "2"},   {"needShowNorAnswer", "2"},
                           {"needShowLike", "1"},     {"needShowPlayBtn", "1"},  {"healthLabel", ""}};
  const boost::json::value over = boost::json::parse(members);
  for (const auto& [key, value] : over.as_object()) card[key] = value;
  return boost::json::serialize(card);
}
// The same with every flag unset.
std::string Unflagged(const std::string& members) {
  auto card = boost::json::parse(Standard(members)).as_object();
  for (const char* flag : {"needShowDetail", "needShowNorAnswer", "needShowLike", "needShowPlayBtn", "healthLabel"}) {
    card[flag] = nullptr;
  }
  return boost::json::serialize(card);
}

struct CardCase {
  std::string name;
  std::string type;
  std::string data;
  bool isrighttolabor;
  std::string kind;
  std::string card;                   // "<id>" stands for the new message id
  std::optional<std::string> spoken;  // chat speech under the card's id; none: not spoken
};
void PrintTo(const CardCase& c, std::ostream* os) { *os << c.name; }

const std::vector<CardCase> kCards = {
    {"QuestionnaireStatusIsANumberAndItsPictureTheCover", "问卷",
     Data(R"("questionnaireTitle":"睡眠问卷","questionnaireName":"sleep-risk","completeStatus":"1","wenJuanType":2)"),
     false, "questionnaire",
     Standard(R"({"content":"内容","title":"睡眠问卷","linkUrl":"L","picUrl":"P","completeStatus":1})"), "内容"},
    {"QuestionnaireStatusWithSign", "问卷", Data(R"("completeStatus":"-2")"), false, "questionnaire",
     Standard(R"({"content":"内容","linkUrl":"L","picUrl":"P","completeStatus":-2})"), "内容"},
    {"Task", "任务", Data(), false, "task", Standard(R"({"content":"内容"})"), "内容"},
    {"MenuWithThreeEntriesSpeaksItsTitle", "菜单消息", Data(R"("data":["一","二","三"])"), false, "question",
     Standard(R"({"content":"标题","signal":true,"questions":[{"questionItemId":null,"questionItemDesc":"一"},
                 {"questionItemId":null,"questionItemDesc":"二"},{"questionItemId":null,"questionItemDesc":"三"}]})"),
     "标题"},
    {"MenuWithoutEntriesHasAnEmptyList", "菜单消息", Data(), false, "question",
     Standard(R"({"content":"标题","signal":true,"questions":[]})"), "标题"},
    {"MenuWithNullEntriesHasAnEmptyList", "菜单消息", Data(R"("data":null)"), false, "question",
     Standard(R"({"content":"标题","signal":true,"questions":[]})"), "标题"},
    {"HealthScheme", "健管方案", Data(), false, "healthScheme", Standard(R"({"content":"内容","linkUrl":"L"})"), "内容"},
    {"TransferWithHealthManager", "转人工", Data(R"("address":"地址","telephone":"电话")"), true, "transferlabor",
     Standard(R"({"content":"内容","extra":null})"), "内容"},
    {"TransferWithoutHealthManagerGivesAddressThenTelephone", "转人工",
     Data(R"("address":"地址","telephone":"电话")"), false, "transferlabor",
     Standard(R"({"content":"标题","extra":"地址\n电话"})"), "标题"},
    {"TransferWithoutHealthManagerOrAddress", "转人工", Data(), false, "transferlabor",
     Standard(R"({"content":"标题","extra":"\n"})"), "标题"},
    {"ImplementationScheme", "执行方案", Data(R"("isHaveCard":1)"), false, "implementation_scheme",
     Standard(R"({"content":"内容","linkUrl":"L"})"), "内容"},
    {"PhysicalExamReport", "体检数据", Data(), false, "report_enter", Standard(R"({"content":"内容"})"), "内容"},
    {"DiseaseRiskAssessment", "疾病风险评估", Data(), false, "disease_risk_assessment",
     Standard(R"({"content":"内容","linkUrl":"L"})"), "内容"},
    {"TongueDiagnosisIsAnImageCard", "舌诊", Data(R"("tongueDiagnosisTitle":"舌象")"), false, "image",
     Standard(R"({"content":"内容","linkUrl":"L","picUrl":"P","videoUrl":null})"), "内容"},
    {"ReminderHasNoQuestionIdAndIsNotSpoken", "remind",
     R"({"id":7,"content":"吃药","year":"2026","month":"12","day":"24","hour":"08","minute":"30","repeatType":2,
         "week":[1,3,5],"remindId":9,"weekStr":"一三五","questionId":"q1"})",
     false, "reminder",
     R"({"messageId":"<id>","id":7,"content":"吃药","year":"2026","month":"12","day":"24","hour":"08","minute":"30",
         "repeatType":2,"week":[1,3,5],"weekStr":"一三五","remindId":9})",
     std::nullopt},
    {"EmptyReminder", "remind", "{}", false, "reminder",
     R"({"messageId":"<id>","id":0,"content":null,"year":null,"month":null,"day":null,"hour":null,"minute":null,
         "repeatType":0,"week":null,"weekStr":null,"remindId":0})",
     std::nullopt},
    {"DailyMoodHasNoFlagsAndIsNotSpoken", "每日心情", Data(), false, "daily_mood", Unflagged(R"({"content":"内容"})"),
     std::nullopt},
    {"TodayFortuneHasNoFlagsAndIsNotSpoken", "今日运势", Data(), false, "today_fortune",
     Unflagged(R"({"content":"内容"})"), std::nullopt},
};

class Cards : public ScreenFixture, public ::testing::WithParamInterface<CardCase> {};

TEST_P(Cards, ItemBecomesThisCardAndSpeaksWithItsId) {
  const CardCase& c = GetParam();
  Chat();
  VirtualHumanMgr::isrighttolabor = c.isrighttolabor;
  Dispatch(3, Reply({Item(c.type, c.data)}));
  const auto cards = ReplyFixture::Cards();
  ASSERT_EQ(cards.size(), 1u);
  EXPECT_EQ(cards[0].kind, c.kind);
  auto card = cards[0].card;
  ASSERT_TRUE(card.contains("messageId") && card.at("messageId").is_string());
  const std::string id(card.at("messageId").as_string());
  EXPECT_EQ(id.size(), 36u) << "a new UUID";
  card["messageId"] = "<id>";
  EXPECT_EQ(card, boost::json::parse(c.card).as_object()) << boost::json::serialize(card);
  if (c.spoken) {
    EXPECT_EQ(ChatSpeech(), std::vector<std::string>{*c.spoken});
    EXPECT_EQ(tts().CurrentPlayMessageId(), id) << "the speech goes with the card";
  } else {
    EXPECT_TRUE(ChatSpeech().empty());
    EXPECT_EQ(tts().CurrentPlayMessageId(), "");
  }
  EXPECT_TRUE(raised.empty()) << "no screen in chat mode";
}

INSTANTIATE_TEST_SUITE_P(Items, Cards, ::testing::ValuesIn(kCards), test::RowName());

TEST_F(ScreenFixture, EveryCardHasAMessageIdOfItsOwn) {
  Chat();
  Dispatch(3, Reply({Item("任务", Data()), Item("任务", Data()), Item("每日心情", Data())}));
  const auto cards = ReplyFixture::Cards();
  ASSERT_EQ(cards.size(), 3u);
  EXPECT_NE(cards[0].card.at("messageId"), cards[1].card.at("messageId"));
  EXPECT_NE(cards[1].card.at("messageId"), cards[2].card.at("messageId"));
  // The second task's speech replaced the first one's.
  EXPECT_EQ(tts().CurrentPlayMessageId(), std::string(cards[1].card.at("messageId").as_string()));
}

// ---- a completeStatus that is not a decimal integer ----

struct BadStatusCase {
  std::string name;
  std::string member;  // the completeStatus member of the item, or ""
};
void PrintTo(const BadStatusCase& c, std::ostream* os) { *os << c.name; }

class BadCompleteStatus : public ScreenFixture, public ::testing::WithParamInterface<BadStatusCase> {};

TEST_P(BadCompleteStatus, EndsTheReplyWithOneLogLine) {
  Connected();
  Chat();
  const std::string questionnaire = Item("问卷", Data(GetParam().member));
  std::string reply = Reply({Text("之前"), questionnaire, Item("任务", Data()), Text("之后")});
  reply.insert(reply.size() - 1, R"(,"replyId":"r","repeatGuideFlag":true)");
  log.Clear();
  Dispatch(3, reply);
  const auto cards = ReplyFixture::Cards();
  ASSERT_EQ(cards.size(), 1u);
  EXPECT_EQ(Str(cards[0].card, "content"), "之前");
  EXPECT_TRUE(log.Contains("reply item \"问卷\" has a completeStatus that is not a decimal integer; the rest of the reply is dropped"));
  EXPECT_EQ(Kinds(NewFrames()), std::vector<int64_t>{WSMsgType::SEND_ACK}) << "no guide request after the failure";
  // The next reply is handled normally.
  sent.clear();
  Dispatch(3, Reply({Text("下一条")}));
  EXPECT_EQ(ReplyFixture::Cards().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Values, BadCompleteStatus,
                         ::testing::Values(BadStatusCase{"Absent", ""}, BadStatusCase{"Null", R"("completeStatus":null)"},
                                           BadStatusCase{"Empty", R"("completeStatus":"")"},
                                           BadStatusCase{"Word", R"("completeStatus":"done")"},
                                           BadStatusCase{"Fraction", R"("completeStatus":"1.5")"},
                                           BadStatusCase{"LeadingSpace", R"("completeStatus":" 1")"},
                                           BadStatusCase{"SignOnly", R"("completeStatus":"-")"},
                                           BadStatusCase{"BeyondInt32", R"("completeStatus":"2147483648")"}),
                         test::RowName());

TEST_F(ScreenFixture, BadCompleteStatusOutsideChatStillOpensTheGuide) {
  Dispatch(3, Reply({Item("问卷", Data(R"("completeStatus":"done")")), Item("专家通道", Data())}));
  EXPECT_EQ(raised, (std::vector<std::string>{"GuideUIForms", "GuideUIForms"})) << "the walk goes on";
  EXPECT_FALSE(log.Contains("completeStatus"));
}

}  // namespace
