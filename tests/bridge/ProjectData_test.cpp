/*
 * Feeds JSON envelopes into the bridge as the host app would and checks what results: messages in
 * sent, token states in tokenEvents, lines in log, and profiles in UserInfoDic. Many cases open
 * with a native_send_init_data envelope, which sets the user, the addresses and the token; a token
 * in the first one waits in tempUsertoken until FirstLoadToDo or a later init settles it. Much of
 * the checked state is static, so the restart cases call Start() to show that the statics go back
 * to their defaults while stored profiles survive in the same data folder. RedactTokens and
 * PlanQuestions map text to a result and are tested as tables.
 */
#include <gtest/gtest.h>

#include "bridge/AssociateInputsData.h"
#include "bridge/QuestionNativeData.h"
#include "bridge/ReminderNativeData.h"
#include "bridge/TextNativeData.h"
#include "bridge/UserInfo.h"
#include "BridgeFixture.h"
#include "conversation/WebSocketClient.h"
#include "platform/Log.h"
#include "platform/json/JsonWriter.h"
#include "support/RowName.h"

using engine::JsonWriter;

namespace {

using Handshake = BridgeFixture;

// A token in the first init raises no state and is not visible through UserToken() until
// FirstLoadToDo applies it.
TEST_F(Handshake, TokenIsHeldBackUntilTheFirstOutfitLoad) {
  Receive(Init("u1", "tok-AAA"));
  EXPECT_EQ(data().UserToken(), "");
  EXPECT_TRUE(tokenEvents.empty());
  // Only the token waits. The user id, device id and addresses take effect as soon as the init
  // message is handled.
  EXPECT_EQ(WebSocketClient::Instance()->userId, "u1");
  EXPECT_EQ(WebSocketClient::Instance()->deviceId, "device-1");
  EXPECT_EQ(WebSocketClient::Instance()->address, "ws://127.0.0.1:1/ws");
  EXPECT_EQ(data().deviceId, "device-1");
  EXPECT_EQ(data().BaseUrl(), "https://api.example.test/v1/");

  data().FirstLoadToDo();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], R"({"action":"on_received_loading_finished","data":""})");
  EXPECT_EQ(data().UserToken(), "tok-AAA");
  EXPECT_EQ(tokenEvents, std::vector<TokenState>{TokenState::ToConnectWs});
  EXPECT_TRUE(VirtualHumanMgr::isFirstWelcome);

  // A second call finds the notice already sent and no held token, so both counts stay at 1.
  data().FirstLoadToDo();
  EXPECT_EQ(sent.size(), 1u) << "the loading-finished notice goes once per run";
  EXPECT_EQ(tokenEvents.size(), 1u);
}

// An empty token has nothing to wait for: it raises NotLog at once. The next init is then no
// longer the first, so its token is applied without FirstLoadToDo, which the empty sent list
// confirms has not run.
TEST_F(Handshake, SecondInitAppliesTheTokenAtOnce) {
  Receive(Init("u1", ""));
  EXPECT_EQ(tokenEvents, std::vector<TokenState>{TokenState::NotLog});
  Receive(Init("u1", "tok-BBB"));
  EXPECT_EQ(data().UserToken(), "tok-BBB");
  EXPECT_EQ(tokenEvents, (std::vector<TokenState>{TokenState::NotLog, TokenState::ToConnectWs}));
  EXPECT_TRUE(sent.empty());
}

// A missing userToken behaves like "": NotLog is raised straight away instead of a token being
// held.
TEST_F(Handshake, InitWithoutTokenMemberCountsAsEmpty) {
  Receive(Envelope("native_send_init_data", R"({"userId":"u9","wsUrl":"ws://x"})"));
  EXPECT_EQ(tokenEvents, std::vector<TokenState>{TokenState::NotLog});
  EXPECT_TRUE(data().isloadfirst);
}

// A URL that already ends in a slash gets no second one, and an empty URL stays empty rather than
// becoming "/". A non-empty conversionId sets isrighttolabor and an empty one clears it again.
TEST_F(Handshake, BaseUrlGetsOneSlashAndConversionIdSetsHandOver) {
  Receive(Envelope("native_send_init_data", R"({"baseUrl":"https://b.test/","conversionId":"c1"})"));
  EXPECT_EQ(data().BaseUrl(), "https://b.test/");
  EXPECT_TRUE(VirtualHumanMgr::isrighttolabor);
  Receive(Envelope("native_send_init_data", R"({"baseUrl":"","conversionId":""})"));
  EXPECT_EQ(data().BaseUrl(), "");
  EXPECT_FALSE(VirtualHumanMgr::isrighttolabor);
}

// Three messages carry true, true, false, but subscribers hear only true and false, because the
// repeated true changes nothing.
TEST_F(Handshake, ReviewFlagRaisesOnChangeOnly) {
  std::vector<bool> seen;
  auto sub = VirtualHumanMgr::NativeReviewAction.Subscribe([&](bool v) { seen.push_back(v); });
  Receive(Envelope("native_send_init_data", R"({"isReview":true})"));
  Receive(Envelope("native_send_init_data", R"({"isReview":true})"));
  Receive(Envelope("native_send_init_data", R"({"isReview":false})"));
  EXPECT_EQ(seen, (std::vector<bool>{true, false}));
}

TEST_F(Handshake, ReleaseBuildTypeSwitchesTheLogOff) {
  Receive(Envelope("native_send_init_data", R"({"buildType":"release"})"));
  EXPECT_FALSE(engine::Log::Enabled());
  // Lines written before the switch took effect are cleared, so whatever the log holds afterwards
  // comes from the next message.
  log.Clear();
  Receive(Envelope("send_weight_loss", ""));
  EXPECT_TRUE(log.lines().empty());
}

// One assignment of after on top of before; raised lists, in order, the states of that second
// assignment alone.
struct TokenRow {
  const char* name;
  const char* before;
  const char* after;
  std::vector<TokenState> raised;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in failure output
// instead of dumping the struct's bytes.
void PrintTo(const TokenRow& row, std::ostream* os) { *os << row.name; }

class TokenTable : public BridgeFixture, public ::testing::WithParamInterface<TokenRow> {};

TEST_P(TokenTable, RaisesInOrder) {
  const auto& row = GetParam();
  // Uses the setter directly, which bypasses the holding of a first init's token. Setting the
  // starting value raises states of its own, so they are cleared before the assignment under test.
  data().UserToken(row.before);
  tokenEvents.clear();
  // A present acknowledgement is planted so that the last check can tell whether the setter
  // cleared it.
  WebSocketClient::guideAckDTO = GuideAckDTO{};
  data().UserToken(row.after);
  EXPECT_EQ(tokenEvents, row.raised);
  EXPECT_EQ(data().UserToken(), row.after);
  // Login means going from an empty token to a non-empty one, and "noLoginToken" counts as
  // non-empty here. In the other rows, such as "tok" to "tok2", the acknowledgement must survive.
  const bool login = std::string(row.before).empty() && !std::string(row.after).empty();
  EXPECT_EQ(WebSocketClient::guideAckDTO.get().has_value(), !login) << "login clears the guide acknowledgement";
}

// The states depend on emptiness more than on change: "" to "" still raises NotLog, while "tok" to
// "tok2" raises nothing. Going from a token to "" raises BreakConnectWs before NotLog, and the
// vector comparison fixes that order.
INSTANTIATE_TEST_SUITE_P(
    Rows, TokenTable,
    ::testing::Values(TokenRow{"EmptyToEmpty", "", "", {TokenState::NotLog}},
                      TokenRow{"EmptyToToken", "", "tok", {TokenState::ToConnectWs}},
                      TokenRow{"EmptyToNoLogin", "", "noLoginToken", {TokenState::ToConnectWs}},
                      TokenRow{"TokenToEmpty", "tok", "", {TokenState::BreakConnectWs, TokenState::NotLog}},
                      TokenRow{"TokenToOther", "tok", "tok2", {}}),
    test::RowName());

// Start-up messages that reach the bridge before the first outfit has loaded, then the load.
struct HeldTokenRow {
  const char* name;
  // One start-up message per entry: its token, or nullopt for a message without "userToken".
  std::vector<std::optional<std::string>> tokens;
  // The token in force once all messages and both load calls are done.
  const char* finalToken;
  // The states of the whole run, from the start-up messages as well as from the load.
  std::vector<TokenState> raised;
};

void PrintTo(const HeldTokenRow& row, std::ostream* os) { *os << row.name; }

class HeldToken : public BridgeFixture, public ::testing::WithParamInterface<HeldTokenRow> {};

// Only the first message can leave a token waiting. A later one is applied at once and drops the
// held token, even when it carries an empty token or none, so the load cannot bring back a token
// the host has since replaced.
TEST_P(HeldToken, TheHostsLatestWordWins) {
  const auto& row = GetParam();
  for (const auto& token : row.tokens) {
    Receive(token ? Init("u1", *token) : Envelope("native_send_init_data", R"({"userId":"u1"})"));
  }
  // The load is run twice so that a held token applied a second time would show up as an extra
  // state.
  data().FirstLoadToDo();
  data().FirstLoadToDo();
  EXPECT_EQ(data().UserToken(), row.finalToken);
  EXPECT_EQ(tokenEvents, row.raised);
  EXPECT_EQ(data().tempUsertoken, "") << "nothing is left to apply later";
}

// In HeldThenOtherThenLogout, T1 is held without a state, T2 is applied at once (ToConnectWs), and
// "" then ends that session (BreakConnectWs, NotLog), leaving the load nothing to apply. In
// HeldThenLogout no token was ever in force, so "" raises NotLog alone with no BreakConnectWs.
INSTANTIATE_TEST_SUITE_P(
    Rows, HeldToken,
    ::testing::Values(
        HeldTokenRow{"HeldAlone", {"T1"}, "T1", {TokenState::ToConnectWs}},
        HeldTokenRow{"HeldThenOther", {"T1", "T2"}, "T2", {TokenState::ToConnectWs}},
        HeldTokenRow{"HeldThenLogout", {"T1", ""}, "", {TokenState::NotLog}},
        HeldTokenRow{"HeldThenNoMember", {"T1", std::nullopt}, "", {TokenState::NotLog}},
        HeldTokenRow{"HeldThenSame", {"T1", "T1"}, "T1", {TokenState::ToConnectWs}},
        HeldTokenRow{"HeldThenNoLogin", {"T1", "noLoginToken"}, "noLoginToken", {TokenState::ToConnectWs}},
        HeldTokenRow{"EmptyThenToken", {"", "T1"}, "T1", {TokenState::NotLog, TokenState::ToConnectWs}},
        HeldTokenRow{"HeldThenOtherThenLogout", {"T1", "T2", ""}, "",
                     {TokenState::ToConnectWs, TokenState::BreakConnectWs, TokenState::NotLog}},
        HeldTokenRow{"HeldThenLogoutThenOther", {"T1", "", "T2"}, "T2",
                     {TokenState::NotLog, TokenState::ToConnectWs}}),
    [](const auto& info) { return std::string(info.param.name); });

// T1 comes into force at the load, so the following empty token is a real logout with both
// BreakConnectWs and NotLog. The second load call must not restore T1.
TEST_F(Handshake, ATokenAfterTheFirstOutfitIsAppliedAtOnceAndStays) {
  Receive(Init("u1", "T1"));
  data().FirstLoadToDo();
  Receive(Init("u1", ""));
  data().FirstLoadToDo();
  EXPECT_EQ(data().UserToken(), "");
  EXPECT_EQ(tokenEvents,
            (std::vector<TokenState>{TokenState::ToConnectWs, TokenState::BreakConnectWs, TokenState::NotLog}));
}

// The setter appends a slash only when the text is non-empty and does not already end in one; it
// does not collapse a double slash.
TEST_F(Handshake, TheBaseUrlPropertyKeepsItsTrailingSlash) {
  const std::pair<const char*, const char*> rows[] = {
      {"https://b.test/v1", "https://b.test/v1/"},
      {"https://b.test/v1/", "https://b.test/v1/"},
      {"https://b.test//", "https://b.test//"},
      {"", ""},
  };
  for (const auto& [given, kept] : rows) {
    data().BaseUrl(given);
    EXPECT_EQ(data().BaseUrl(), kept) << given;
  }
}

using Profiles = BridgeFixture;

// For an id with no stored entry, init builds a profile from the defaults and stores it at once,
// before any setter is called. The exact text also fixes the member order of the stored JSON.
TEST_F(Profiles, FirstStartCreatesTheDefaultProfile) {
  Receive(Init("u1", ""));
  const auto& profile = ProjectData::m_UserInfo.get();
  ASSERT_TRUE(profile);
  EXPECT_EQ(profile->UserName(), "Vessa");
  EXPECT_EQ(profile->ClothName(), "vessa_nursecloth");
  EXPECT_EQ(profile->VoiceStyle(), "温婉贴心");
  ASSERT_EQ(data().UserInfoDic.count("u1"), 1u);
  EXPECT_EQ(data().UserInfoDic.at("u1"),
            R"({"UserId":"u1","UserName":"Vessa","ClothName":"vessa_nursecloth","VoiceStyle":"温婉贴心"})");
}

// Each setter saves under the profile's own id, so when alice comes back her entry is read from
// UserInfoDic and the defaults are not used again.
TEST_F(Profiles, TwoUsersOnOneDeviceKeepTheirOwnSettings) {
  Receive(Init("alice", ""));
  ProjectData::m_UserInfo.get()->UserName("Ally");
  ProjectData::m_UserInfo.get()->VoiceStyle("俏皮可爱");
  Receive(Init("bob", ""));
  EXPECT_EQ(ProjectData::m_UserInfo.get()->UserName(), "Vessa");
  Receive(Init("alice", ""));
  EXPECT_EQ(ProjectData::m_UserInfo.get()->UserName(), "Ally");
  EXPECT_EQ(ProjectData::m_UserInfo.get()->VoiceStyle(), "俏皮可爱");
  EXPECT_EQ(data().UserInfoDic.size(), 2u);
}

// One setter of a profile that is no longer the current one.
struct OldProfileRow {
  const char* name;
  // The accessors are overloaded as getter and setter under one name; this member's type is what
  // makes &UserInfo::UserName in the table pick the setter.
  void (UserInfo::*set)(std::optional<std::string>);
  const char* value;
  const char* member;  // its name in the stored JSON
};

void PrintTo(const OldProfileRow& row, std::ostream* os) { *os << row.name; }

class OldProfile : public BridgeFixture, public ::testing::WithParamInterface<OldProfileRow> {};

// Code may still hold a profile after the user has changed. Its setters must save under the id in
// that object, not under the current user's id, or alice's change would overwrite bob's settings.
TEST_P(OldProfile, SavesUnderItsOwnIdAndLeavesTheCurrentUsersEntry) {
  const auto& row = GetParam();
  Receive(Init("alice", ""));
  // A shared_ptr copy keeps alice's object alive after bob becomes current, and through the
  // restart further down.
  const std::shared_ptr<UserInfo> alice = ProjectData::m_UserInfo.get();
  Receive(Init("bob", ""));
  const std::string bobStored = data().UserInfoDic.at("bob");
  ((*alice).*row.set)(std::string(row.value));

  EXPECT_EQ(data().UserInfoDic.at("bob"), bobStored) << "the current user's entry is untouched";
  EXPECT_EQ(boost::json::parse(data().UserInfoDic.at("alice")).at(row.member).as_string(), row.value);
  EXPECT_EQ(ProjectData::m_UserInfo.get()->UserId(), "bob");
  EXPECT_EQ(JsonWriter::Write(*ProjectData::m_UserInfo.get()), bobStored) << "the current profile is unchanged";
  // What was stored is what a later start finds.
  Start();
  // After the restart both profiles come from the data folder, so these comparisons check what was
  // written to disk and not just the map in memory.
  Receive(Init("bob", ""));
  EXPECT_EQ(JsonWriter::Write(*ProjectData::m_UserInfo.get()), bobStored);
  Receive(Init("alice", ""));
  EXPECT_EQ(JsonWriter::Write(*ProjectData::m_UserInfo.get()), JsonWriter::Write(*alice));
}

INSTANTIATE_TEST_SUITE_P(
    Setters, OldProfile,
    ::testing::Values(OldProfileRow{"UserName", &UserInfo::UserName, "Ally", "UserName"},
                      OldProfileRow{"ClothName", &UserInfo::ClothName, "vessa_sportcloth", "ClothName"},
                      OldProfileRow{"VoiceStyle", &UserInfo::VoiceStyle, "俏皮可爱", "VoiceStyle"}),
    [](const auto& info) { return std::string(info.param.name); });

// Two live objects can stand for the same user. If the older one simply saved itself, its stale
// UserName "Vessa" would overwrite the stored "Ally". The changed field therefore has to reach the
// current copy too, and the stored entry has to hold both changes.
TEST_F(Profiles, AnOlderCopyOfTheCurrentUsersProfileAddsToTheCurrentOne) {
  Receive(Init("alice", ""));
  const std::shared_ptr<UserInfo> older = ProjectData::m_UserInfo.get();
  Receive(Init("alice", ""));  // a new copy from the store becomes current
  const auto current = ProjectData::m_UserInfo.get();
  ASSERT_NE(current, older);
  current->UserName("Ally");
  older->VoiceStyle("俏皮可爱");
  EXPECT_EQ(current->VoiceStyle(), "俏皮可爱");
  const auto stored = boost::json::parse(data().UserInfoDic.at("alice"));
  EXPECT_EQ(stored.at("UserName").as_string(), "Ally") << "the current copy's change stays stored";
  EXPECT_EQ(stored.at("VoiceStyle").as_string(), "俏皮可爱");
}

// A message without userId is not refused: its profile is stored under the empty string as key.
TEST_F(Profiles, MissingUserIdIsStoredUnderEmptyId) {
  Receive(Envelope("native_send_init_data", R"({"userToken":""})"));
  EXPECT_EQ(data().UserInfoDic.count(""), 1u);
}

// Member names match whatever their case, and the unknown member Extra is ignored. VoiceStyle is
// missing from the entry and stays unset; the default style is filled in only for a newly created
// profile.
TEST_F(Profiles, StoredProfileIsReadWithoutRegardToCase) {
  data().UserInfoDic["u5"] = R"({"userid":"u5","USERNAME":"Mia","clothname":"vessa_sportcloth","Extra":1})";
  Receive(Init("u5", ""));
  const auto& profile = ProjectData::m_UserInfo.get();
  EXPECT_EQ(profile->UserName(), "Mia");
  EXPECT_EQ(profile->ClothName(), "vessa_sportcloth");
  EXPECT_FALSE(profile->VoiceStyle().has_value());
}

// When the stored text cannot be parsed, the failure is logged and m_UserInfo keeps pointing at
// the same object as before, here the profile of u1.
TEST_F(Profiles, CorruptStoredProfileLeavesTheCurrentOne) {
  Receive(Init("u1", ""));
  auto before = ProjectData::m_UserInfo.get();
  data().UserInfoDic["u2"] = "{not json";
  Receive(Init("u2", ""));
  EXPECT_EQ(ProjectData::m_UserInfo.get(), before);
  EXPECT_TRUE(log.Contains("stored profile of u2 is not valid"));
}

using Cards = BridgeFixture;

// Unset text fields are written as null and not left out, while the untouched numbers appear as 0.
// The comparison covers the whole text, so adding or reordering members fails here.
TEST_F(Cards, TextCardWritesUnsetFieldsAsNull) {
  TextNativeData card;
  card.content = "你好";
  card.messageId = "m1";
  card.needShowDetail = "2";
  card.needShowNorAnswer = "2";
  card.needShowLike = "1";
  card.needShowPlayBtn = "1";
  EXPECT_EQ(JsonWriter::Write(card),
            R"({"content":"你好","title":null,"linkUrl":null,"picUrl":null,"messageId":"m1","questionId":null,)"
            R"("bottomExtraType":0,"needShowDetail":"2","needShowNorAnswer":"2","needShowLike":"1",)"
            R"("needShowPlayBtn":"1","healthLabel":null,"isEndStatue":0})");
}

// An absent list and an empty one differ in the output: an unset vector gives null, a set but
// empty one gives [].
TEST_F(Cards, ListsAreNullWhenAbsentAndArraysWhenSet) {
  QuestionNativeData menu;
  menu.questions = std::vector<QuestionsDesc>{};
  EXPECT_NE(JsonWriter::Write(menu).find(R"("signal":false,"questions":[])"), std::string::npos);
  AssociateInputsData associates;
  EXPECT_NE(JsonWriter::Write(associates).find(R"("associates":null)"), std::string::npos);
  ReminderNativeData reminder;
  reminder.week = std::vector<int32_t>{1, 3, 5};
  const auto text = JsonWriter::Write(reminder);
  EXPECT_EQ(text,
            R"({"messageId":null,"id":0,"content":null,"year":null,"month":null,"day":null,"hour":null,)"
            R"("minute":null,"repeatType":0,"week":[1,3,5],"weekStr":null,"remindId":0})");
  EXPECT_EQ(text.find("questionId"), std::string::npos);
}

TEST_F(Cards, UpvoteSendsTheThankYouCard) {
  Receive(Envelope("send_upvote_status", R"({"messageId":"x","upvoteStatus":"1"})"));
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(ActionOf(sent[0]), "send_msg_to_app");
  const auto native = DataOf(sent[0]);
  EXPECT_EQ(native.at("messageType").as_string(), "text");
  // The card is JSON text inside JSON text: the envelope's data holds the native message, whose
  // own data is again a string that has to be parsed.
  const auto card = boost::json::parse(native.at("data").as_string());
  EXPECT_EQ(card.at("content").as_string(), "感谢您的点赞，我会更加努力的！");
  for (const char* flag : {"needShowDetail", "needShowNorAnswer", "needShowLike", "needShowPlayBtn"}) {
    EXPECT_EQ(card.at(flag).as_string(), "2") << flag;
  }
  EXPECT_EQ(card.at("healthLabel").as_string(), "");
  // The card carries a new id of 36 characters and not the "x" of the message that was upvoted.
  EXPECT_EQ(card.at("messageId").as_string().size(), 36u);
  EXPECT_TRUE(card.at("title").is_null());
  EXPECT_EQ(card.at("isEndStatue").as_int64(), 0);
  // Only status "1" earns a card; "0" leaves the count at 1.
  Receive(Envelope("send_upvote_status", R"({"upvoteStatus":"0"})"));
  EXPECT_EQ(sent.size(), 1u);
}

// The data member of an envelope is a string. A record is therefore serialised first and its
// quotes are escaped, while a plain value such as "0" goes in as it is.
TEST_F(Cards, OutboundEnvelopesCarryRecordsAsEscapedText) {
  data().SendOpenNativePage("webView_page", "https://x.test/a?b=1");
  data().SendPlayStatusChanged("m1", "1");
  data().SendControlNavigationBar("0");
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0], R"({"action":"open_native_page","data":"{\"pageName\":\"webView_page\",\"data\":\"https://x.test/a?b=1\"}"})");
  EXPECT_EQ(sent[1], R"({"action":"on_received_play_status_changed","data":"{\"messageId\":\"m1\",\"playStatus\":\"1\"}"})");
  EXPECT_EQ(sent[2], R"({"action":"on_control_navigationbar","data":"0"})");
}

TEST_F(Cards, HostFailureIsLoggedAndDropped) {
  // A sender that throws stands for a host that cannot take the message. The exception must stop
  // inside the bridge and end up as an error line instead of reaching the caller.
  engine::HostLink::SetSender([](const std::string&) { throw std::runtime_error("no activity"); });
  data().SendGetInitdata();
  EXPECT_TRUE(log.Contains("[error] no activity"));
}

struct PlanRow {
  const char* name;
  const char* action;
  const char* data;
  // Expected questions in order; an empty list means the payload leads to no question at all.
  std::vector<HostQuestion> plan;
};

void PrintTo(const PlanRow& row, std::ostream* os) { *os << row.name; }

class QuestionPlans : public BridgeFixture, public ::testing::WithParamInterface<PlanRow> {};

TEST_P(QuestionPlans, FollowThePayloadRules) {
  const auto& row = GetParam();
  EXPECT_EQ(ProjectData::PlanQuestions(row.action, row.data), row.plan);
}

// A question with text only: no id, no type, no countdown and an empty name.
HostQuestion Plain(std::string content) { return {std::move(content), std::nullopt, std::nullopt, false, ""}; }
// A question that refers to id q7 and has a type in place of text.
HostQuestion Typed(int qaType, bool countdown, std::string name) {
  return {std::nullopt, std::string("q7"), qaType, countdown, std::move(name)};
}

// Answers are split at each comma and empty pieces are kept: "A,,B" gives three questions and "A,"
// gives two, although an empty send_msg_from_app gives none. For the bottom request,
// bottomExtraType 1 becomes type 3 with a name suffix and 0 becomes type 0 named plain q7. The
// value 5 also becomes type 0, but without countdown or name. A numeric questionId or text that is
// not JSON yields an empty plan.
INSTANTIATE_TEST_SUITE_P(
    Rows, QuestionPlans,
    ::testing::Values(
        PlanRow{"PlainQuestion", "send_msg_from_app", "头疼怎么办", {Plain("头疼怎么办")}},
        PlanRow{"EmptyQuestion", "send_msg_from_app", "", {}},
        PlanRow{"NewQuestion", "send_msg_from_app_new", R"({"messageText":"血压","questionId":"q1"})",
                {HostQuestion{std::string("血压"), std::string("q1"), std::nullopt, true, "q1"}}},
        PlanRow{"OneAnswer", "send_answer_from_app", "是", {Plain("是")}},
        PlanRow{"AnswersWithEmptyPiece", "send_answer_from_app", "A,,B", {Plain("A"), Plain(""), Plain("B")}},
        PlanRow{"TrailingComma", "send_answer_from_app", "A,", {Plain("A"), Plain("")}},
        PlanRow{"Detail", "send_request_detail_from_app", R"({"questionId":"q7"})", {Typed(1, true, "q7_longAnswer")}},
        PlanRow{"Normal", "send_normal_answer", R"({"questionId":"q7"})", {Typed(2, true, "q7_normalAnswer")}},
        PlanRow{"BottomChineseMed", "send_bottomtype_request_from_app", R"({"questionId":"q7","bottomExtraType":1})",
                {Typed(3, true, "q7_chineseMedAnswer")}},
        PlanRow{"BottomZero", "send_bottomtype_request_from_app", R"({"questionId":"q7","bottomExtraType":0})",
                {Typed(0, true, "q7")}},
        PlanRow{"BottomOther", "send_bottomtype_request_from_app", R"({"questionId":"q7","bottomExtraType":5})",
                {Typed(0, false, "")}},
        PlanRow{"WrongType", "send_bottomtype_request_from_app", R"({"questionId":7})", {}},
        PlanRow{"NotJson", "send_normal_answer", "{{", {}}),
    test::RowName());

using BadInput = BridgeFixture;

// The inputs fail at different depths: text that is not JSON, JSON that is not an object, a
// missing, empty or non-string action, data that is not a string, and a payload with a wrong
// member type. Others hold a number too large for 32 bits, an unknown action, or bytes that are
// not valid UTF-8.
TEST_F(BadInput, EveryKindOfBrokenEnvelopeIsDroppedQuietly) {
  const std::vector<std::string> bad = {
      "",
      "not json",
      "{",
      "[]",
      "\"text\"",
      R"({"data":"x"})",
      R"({"action":"","data":"x"})",
      R"({"action":5,"data":"x"})",
      R"({"action":"send_upvote_status","data":{"upvoteStatus":"1"}})",
      R"({"action":"send_upvote_status","data":"{\"upvoteStatus\":1}"})",
      R"({"action":"send_upvote_status","data":"{broken"})",
      R"({"action":"native_send_init_data","data":"{\"isReview\":\"yes\"}"})",
      R"({"action":"native_send_init_data","data":"{\"devicePerformance\":99999999999}"})",
      R"({"action":"unknown_action","data":"x"})",
      R"({"action":"on_message_unread_changed","data":"{\"totalUnreadCount\":\"3\"}"})",
      std::string("{\"action\":\"send_upvote_status\",\"data\":\"\xff\xfe\"}"),
  };
  // All inputs go through the same runtime, so a lasting effect of any one of them fails the
  // checks after the loop.
  for (const auto& text : bad) Receive(text);
  EXPECT_TRUE(sent.empty());
  EXPECT_EQ(data().UserToken(), "");
  // An init message with one bad member is dropped as a whole, before a profile is created from
  // its remaining members.
  EXPECT_FALSE(ProjectData::m_UserInfo.get());
}

// Destroying the client gives a runtime without one. The envelope is still logged on arrival but
// goes no further, so an upvote that would otherwise send a card sends nothing.
TEST_F(BadInput, NothingIsHandledBeforeTheSocketClientExists) {
  t->engine().Destroy(WebSocketClient::Instance()->node());
  t->Frame();
  Receive(Envelope("send_upvote_status", R"({"upvoteStatus":"1"})"));
  EXPECT_TRUE(sent.empty());
  EXPECT_TRUE(log.Contains("接收Native消息"));
}

struct RedactRow {
  const char* name;
  std::string in;
  std::string out;
};

void PrintTo(const RedactRow& row, std::ostream* os) { *os << row.name; }

// RedactTokens is called without an instance, so these rows need no bridge runtime.
class Redaction : public ::testing::TestWithParam<RedactRow> {};

TEST_P(Redaction, MasksTheTokenByItsParsedMember) {
  const auto& row = GetParam();
  const std::string out = ProjectData::RedactTokens(row.in);
  EXPECT_EQ(out, row.out);
  // The sample tokens contain the word SECRET, which catches a leak even if a row's expected text
  // were written wrongly.
  EXPECT_EQ(out.find("SECRET"), std::string::npos);
}

// The envelope around a payload, with the payload escaped as a JSON string.
std::string EnvelopeOf(const std::string& payload) {
  // Serialising the payload as a JSON string adds the quotes and escapes, so {"a":1} becomes
  // "{\"a\":1}". Input and expected text are wrapped the same way and differ only in the token.
  return R"({"action":"native_send_init_data","data":)" + boost::json::serialize(boost::json::value(payload)) + "}";
}

INSTANTIATE_TEST_SUITE_P(
    Rows, Redaction,
    ::testing::Values(
        RedactRow{"PlainKey", R"({"userToken":"SECRET-1"})", R"({"userToken":"***"})"},
        RedactRow{"EscapedKey", R"({"user\u0054oken":"SECRET-1","x":1})", R"({"userToken":"***","x":1})"},
        RedactRow{"KeyOfAnotherCase", R"({"USERTOKEN":"SECRET-1"})", R"({"USERTOKEN":"***"})"},
        RedactRow{"KeyInsideData", EnvelopeOf(R"({"userId":"u","userToken":"SECRET-1"})"),
                  EnvelopeOf(R"({"userId":"u","userToken":"***"})")},
        RedactRow{"EscapedKeyInsideData", EnvelopeOf(R"({"userId":"u","user\u0054oken":"SECRET-1"})"),
                  EnvelopeOf(R"({"userId":"u","userToken":"***"})")},
        // The envelope's own escape spells the key inside the payload.
        RedactRow{"KeyEscapedByTheEnvelope",
                  R"({"action":"a","data":"{\"user\u0054oken\":\"SECRET-1\"}"})",
                  R"({"action":"a","data":"{\"userToken\":\"***\"}"})"},
        RedactRow{"EscapedCharactersInTheToken", R"({"userToken":"SECRET\"\/\u00fc"})", R"({"userToken":"***"})"},
        RedactRow{"SpacesAroundTheColon", R"({"userToken" : "SECRET-1", "x":1})", R"({"userToken":"***","x":1})"},
        RedactRow{"TwoSpellingsOfTheKey", R"({"userToken":"SECRET-1","user\u0054oken":"SECRET-2"})",
                  R"({"userToken":"***"})"},
        RedactRow{"TokenNull", R"({"userToken":null})", R"({"userToken":null})"},
        RedactRow{"TokenNumber", R"({"userToken":12345})", R"({"userToken":"***"})"},
        RedactRow{"TokenObject", R"({"userToken":{"v":"SECRET-1"}})", R"({"userToken":"***"})"},
        RedactRow{"TokenDeeper", R"({"a":[{"b":{"userToken":"SECRET-1"}}]})", R"({"a":[{"b":{"userToken":"***"}}]})"},
        // Text that does not parse keeps the literal masking.
        RedactRow{"NotParsing", R"({"userToken":"SECRET-1)", R"({"userToken":"***)"},
        RedactRow{"NotParsingEscapedData", R"({"data":"{\"userToken\":\"SECRET-1\"}")",
                  R"({"data":"{\"userToken\":\"***\"}")"},
        RedactRow{"NotParsingNumber", R"({"userToken":12345,)", R"({"userToken":***,)"},
        RedactRow{"DataNotParsing", EnvelopeOf(R"({"userToken":"SECRET-1)"), EnvelopeOf(R"({"userToken":"***)")},
        // Without a token the text stays as it came, spacing and escapes included.
        RedactRow{"NoToken", R"(no token here)", R"(no token here)"},
        RedactRow{"NoTokenButEscapes", R"({ "a" : "\u00e9" })", R"({ "a" : "\u00e9" })"},
        RedactRow{"OtherKeyWithTheWord", R"({"userTokenType":"a"})", R"({"userTokenType":"a"})"}),
    [](const auto& info) { return std::string(info.param.name); });

// An init envelope whose token must not reach the receive line nor the start-up line.
struct TokenLogRow {
  const char* name;
  std::string envelope;
};

void PrintTo(const TokenLogRow& row, std::ostream* os) { *os << row.name; }

class TokenLog : public BridgeFixture, public ::testing::WithParamInterface<TokenLogRow> {};

TEST_P(TokenLog, NeitherTheReceiveLineNorTheStartUpLineHoldsIt) {
  Receive(GetParam().envelope);
  // Both lines must have been written; otherwise the search for SECRET below would pass without
  // having looked at them.
  ASSERT_TRUE(log.Contains("接收Native消息"));
  ASSERT_TRUE(log.Contains("获取初始数据成功"));
  // This is the first init, so the token sits in tempUsertoken and not in UserToken(). Six
  // characters are compared because the rows differ after SECRET.
  EXPECT_EQ(data().tempUsertoken.substr(0, 6), "SECRET") << "the token was read";
  for (const auto& line : log.lines()) EXPECT_EQ(line.find("SECRET"), std::string::npos) << line;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, TokenLog,
    ::testing::Values(
        TokenLogRow{"PlainKey", EnvelopeOf(R"({"userId":"u1","userToken":"SECRET-1"})")},
        TokenLogRow{"EscapedKeyInData", EnvelopeOf(R"({"userId":"u1","user\u0054oken":"SECRET-1"})")},
        TokenLogRow{"KeyEscapedByTheEnvelope",
                    R"({"action":"native_send_init_data","data":"{\"user\u0054oken\":\"SECRET-1\"}"})"},
        TokenLogRow{"EscapedCharactersInTheToken", EnvelopeOf(R"({"userToken":"SECRET\"\/\u00fc"})")}),
    [](const auto& info) { return std::string(info.param.name); });

// Covers the token's way through the bridge: received and held, received in a broken envelope,
// applied at the load, and received again when already in force.
TEST_F(BadInput, TheTokenNeverReachesTheLog) {
  const std::string token = "tok-SECRET-4711";
  Receive(Init("u1", token));
  // The payload string and the object are left unclosed, so the parser cannot find the token and
  // the masking of raw text has to cover it.
  Receive("{\"action\":\"native_send_init_data\",\"data\":\"{\\\"userToken\\\":\\\"" + token + "\\\"");  // broken
  data().FirstLoadToDo();
  Receive(Init("u1", token));
  ASSERT_FALSE(log.lines().empty());
  for (const auto& line : log.lines()) EXPECT_EQ(line.find(token), std::string::npos) << line;
}

using Background = BridgeFixture;

// Pausing sets ispause and also isCtrlSendNetworkState, which the next reachability report uses
// up.
TEST_F(Background, PauseAndReturn) {
  t->engine().SetPaused(true);
  EXPECT_TRUE(data().ispause);
  EXPECT_TRUE(VirtualHumanMgr::isCtrlSendNetworkState);
  EXPECT_TRUE(log.Contains("程序暂停"));
  t->engine().SetPaused(false);
  EXPECT_FALSE(data().ispause);
  EXPECT_TRUE(log.Contains("程序恢复"));
}

// A return counts only if a pause was recorded before it. While isDressup is set the pause itself
// is ignored, so ispause stays false and nothing is logged.
TEST_F(Background, ReturnWithoutPauseOrWhileDressingUpDoesNothing) {
  t->engine().SetPaused(false);
  EXPECT_FALSE(log.Contains("程序恢复"));
  VirtualHumanMgr::isDressup = true;
  t->engine().SetPaused(true);
  EXPECT_FALSE(data().ispause);
  EXPECT_FALSE(log.Contains("程序暂停"));
}

// The pause arms isCtrlSendNetworkState. The first report trades that flag for isSendNetworkState,
// so a second report without another pause owes nothing.
TEST_F(Background, ReachabilityReportAfterBackgroundOwesANotice) {
  t->engine().SetPaused(true);
  Receive(Envelope("action_send_network_reachable", "0"));
  EXPECT_TRUE(VirtualHumanMgr::isSendNetworkState);
  EXPECT_FALSE(VirtualHumanMgr::isCtrlSendNetworkState);
  // Cleared by hand so that the second report would be seen if it set the flag again.
  VirtualHumanMgr::isSendNetworkState = false;
  Receive(Envelope("action_send_network_reachable", "0"));
  EXPECT_FALSE(VirtualHumanMgr::isSendNetworkState) << "only after a return from the background";
}

}  // namespace

namespace {

using Restart = BridgeFixture;

// Static members outlive a runtime within one process. Each is moved away from its default first,
// so a value that Start() fails to reset shows up below, including the changed NO_LOGIN_TOKEN.
TEST_F(Restart, NewRuntimeStartsFromClassDefaults) {
  Receive(Init("u1", ""));
  data().UserToken("tok");
  VirtualHumanMgr::isDressup = true;
  VirtualHumanMgr::isrighttolabor = true;
  WebSocketClient::replyId = "r-1";
  WebSocketClient::guideAckDTO = GuideAckDTO{};
  ProjectData::m_CurrentClothes = "vessa_sportcloth";
  ProjectData::NO_LOGIN_TOKEN = "changed";
  Start();
  EXPECT_FALSE(VirtualHumanMgr::isDressup);
  EXPECT_FALSE(VirtualHumanMgr::isrighttolabor);
  EXPECT_EQ(WebSocketClient::replyId.get(), "");
  EXPECT_FALSE(WebSocketClient::guideAckDTO.get().has_value());
  EXPECT_EQ(ProjectData::m_CurrentClothes.get(), "");
  EXPECT_EQ(ProjectData::NO_LOGIN_TOKEN.get(), "noLoginToken");
  EXPECT_FALSE(ProjectData::m_UserInfo.get());
  EXPECT_EQ(data().UserToken(), "");
}

TEST_F(Restart, StoredProfilesSurviveOnTheSameDataFolder) {
  Receive(Init("u1", ""));
  ProjectData::m_UserInfo.get()->UserName("小薇");
  Start();
  // The map is filled from the data folder during start, before any init message names a user.
  ASSERT_EQ(data().UserInfoDic.count("u1"), 1u);
  Receive(Init("u1", ""));
  EXPECT_EQ(ProjectData::m_UserInfo.get()->UserName(), "小薇");
}

}  // namespace

#include <sqlite3.h>

#include <fstream>

namespace {

// A save that fails must not lose the change: the map keeps it, and a later save of another field
// brings it to disk.
TEST_F(Restart, ALockedStoreKeepsTheEntryAndTheNextSaveWritesIt) {
  Receive(Init("u1", ""));
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open((dataDir / "vessa.db").string().c_str(), &other), SQLITE_OK);
  // An exclusive transaction on a second connection holds the database lock from this statement
  // on, so the bridge's own write fails.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  ProjectData::m_UserInfo.get()->UserName("Lina");
  EXPECT_TRUE(log.Contains("The file is open elsewhere or there was not enough storage space"));
  EXPECT_NE(data().UserInfoDic.at("u1").find("Lina"), std::string::npos) << "the map keeps the entry";
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  // Only VoiceStyle is set after the lock is gone, yet "Lina" must be found after the restart,
  // which shows that the save writes the whole entry and not just the changed field.
  ProjectData::m_UserInfo.get()->VoiceStyle("俏皮可爱");
  Start();
  Receive(Init("u1", ""));
  EXPECT_EQ(ProjectData::m_UserInfo.get()->UserName(), "Lina");
  EXPECT_EQ(ProjectData::m_UserInfo.get()->VoiceStyle(), "俏皮可爱");
}

// The lock serves as a probe here: a write attempt would fail and log the message, so its absence
// shows that the setter compared the values first. "vessa_nursecloth" is the default the new
// profile already has.
TEST_F(Restart, SettingAFieldToItsValueWritesNothing) {
  Receive(Init("u1", ""));
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open((dataDir / "vessa.db").string().c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  ProjectData::m_UserInfo.get()->ClothName("vessa_nursecloth");
  EXPECT_FALSE(log.Contains("The file is open elsewhere")) << "no write was attempted";
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
}

// The fixture has already started once on a new data folder, so the flag is true on entry. The
// second start on the same folder finds the earlier launch and leaves it false.
TEST_F(Restart, FirstLaunchIsMarkedOnce) {
  EXPECT_TRUE(VirtualHumanMgr::isFirstOpen);
  Start();
  EXPECT_FALSE(VirtualHumanMgr::isFirstOpen);
}

TEST_F(Restart, CorruptDatabaseIsMovedAsideAndTheLayerGoesOn) {
  Receive(Init("u1", ""));
  // The runtime has to go first so that the database is no longer in use when its files are
  // removed and replaced. Resetting the statics by hand follows because the runtime is torn down
  // outside Start() here.
  t.reset();
  engine::ResetList::RunAll();
  for (const auto& entry : std::filesystem::directory_iterator(dataDir)) std::filesystem::remove(entry.path());
  {
    // A file of one repeated byte has no SQLite header, so it cannot be read as a database.
    std::ofstream garbage(dataDir / "vessa.db", std::ios::binary);
    garbage << std::string(8192, '\x5a');
  }
  Start();
  Receive(Init("u2", ""));
  // Only u2 is present: the layer went on with an empty store, and u1 was lost with the deleted
  // files.
  EXPECT_EQ(data().UserInfoDic.size(), 1u);
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dataDir)) {
    // The trailing dot in the prefix leaves out the new vessa.db itself and SQLite's side files,
    // whose names continue with a hyphen.
    files += entry.path().filename().string().find("vessa.db.") == 0 ? 1 : 0;
  }
  EXPECT_GE(files, 1u) << "the unreadable file is kept aside";
}

}  // namespace
