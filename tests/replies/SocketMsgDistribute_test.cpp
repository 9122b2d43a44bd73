#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ReplyFixture.h"
#include "avatar/VirtualHumanMgr.h"
#include "conversation/WSMsgType.h"
#include "conversation/WebSocketClient.h"

namespace {

using Dispatcher = ReplyFixture;

// ---- the message-type gate and the acknowledgement ----

TEST_F(Dispatcher, OnlyRepliesToQuestionsGuidesAndSilentCardsAreAcknowledgedAndWalked) {
  Connected();
  Chat();
  struct Row {
    int msgType;
    bool handled;
  };
  const std::vector<Row> rows = {{3, true},  {6, true},  {13, true}, {14, true}, {1, false}, {2, false},
                                 {5, false}, {7, false}, {9, false}, {11, false}, {15, false}, {99, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE("msgType " + std::to_string(row.msgType));
    const std::string id = "r" + std::to_string(row.msgType);
    sent.clear();
    Dispatch(row.msgType, R"({"replyId":")" + id + R"(","msgData":[)" + Text("答" + id) + "]}");
    const auto frames = NewFrames();
    if (row.handled) {
      ASSERT_EQ(frames.size(), 1u);
      EXPECT_EQ(Kind(frames[0]), WSMsgType::SEND_ACK);
      EXPECT_EQ(frames[0].at("replyId").as_string(), id);
      EXPECT_FALSE(frames[0].at("firstGuideFlag").as_bool());
      EXPECT_EQ(frames[0].at("silentCardType").as_int64(), 0);
      EXPECT_TRUE(frames[0].at("aiConsultationRecord").at("content").is_null());
      EXPECT_EQ(frames[0].at("aiConsultationRecord").at("userId").as_string(), "u1");
      ASSERT_EQ(Cards("text").size(), 1u);
      EXPECT_EQ(Str(Cards("text")[0].card, "content"), "答" + id);
    } else {
      EXPECT_TRUE(frames.empty());
      EXPECT_TRUE(Cards().empty()) << "items of other kinds are not walked";
    }
  }
}

TEST_F(Dispatcher, AcknowledgedReplyIdIsStoredAndAnEmptyOneIsNeither) {
  Connected();
  Dispatch(3, R"({"replyId":"abc"})");
  EXPECT_EQ(WebSocketClient::replyId.get(), "abc");
  EXPECT_EQ(client().msgData.msgType, WSMsgType::SEND_ACK);
  EXPECT_EQ(client().msgData.replyId, "abc");
  Dispatch(3, R"({"replyId":""})");
  Dispatch(3, R"({"replyId":null})");
  Dispatch(1, R"({"replyId":"other"})");
  EXPECT_EQ(WebSocketClient::replyId.get(), "abc");
  const auto frames = NewFrames();
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].at("replyId").as_string(), "abc");
}

TEST_F(Dispatcher, WithoutTokenNothingIsSentButTheReplyIdIsStillKept) {
  Dispatch(3, R"({"replyId":"r1"})");
  EXPECT_EQ(WebSocketClient::replyId.get(), "r1");
  EXPECT_EQ(client().msgData.msgType, 0) << "no message was built";
}

// ---- the guide acknowledgement ----

TEST_F(Dispatcher, GuideAcknowledgementIsCopiedMemberByMember) {
  struct Row {
    const char* ack;
    const char* type;
    int32_t taskNum;
    const char* guideText;
    const char* guideAction;
  };
  const std::vector<Row> rows = {
      {R"({"type":"t","taskNum":3,"guideText":"g","guideAction":"a"})", "t", 3, "g", "a"},
      {R"({"taskNum":"12"})", nullptr, 12, nullptr, nullptr},
      {R"({"taskNum":"-4","type":"x"})", "x", -4, nullptr, nullptr},
      {R"({"taskNum":"+7"})", nullptr, 7, nullptr, nullptr},
      {R"({"taskNum":2.0})", nullptr, 2, nullptr, nullptr},
      {R"({"type":null,"guideText":""})", nullptr, 0, "", nullptr},
      {R"({"unknown":1})", nullptr, 0, nullptr, nullptr},
      {R"({})", nullptr, 0, nullptr, nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.ack);
    WebSocketClient::guideAckDTO = GuideAckDTO{"old", 99, "old", "old"};
    Dispatch(3, std::string(R"({"guideAckDTO":)") + row.ack + "}");
    const auto& stored = WebSocketClient::guideAckDTO.get();
    ASSERT_TRUE(stored.has_value()) << "a new acknowledgement replaces the old one";
    EXPECT_EQ(stored->type.value_or("<null>"), row.type ? row.type : "<null>");
    EXPECT_EQ(stored->taskNum, row.taskNum);
    EXPECT_EQ(stored->guideText.value_or("<null>"), row.guideText ? row.guideText : "<null>");
    EXPECT_EQ(stored->guideAction.value_or("<null>"), row.guideAction ? row.guideAction : "<null>");
  }
}

TEST_F(Dispatcher, AbsentOrNullGuideAcknowledgementKeepsTheStoredOne) {
  WebSocketClient::guideAckDTO = GuideAckDTO{"kept", 5, std::nullopt, std::nullopt};
  Dispatch(3, R"({"replyId":""})");
  Dispatch(3, R"({"guideAckDTO":null})");
  Dispatch(1, R"({"guideAckDTO":{"type":"ignored"}})");
  ASSERT_TRUE(WebSocketClient::guideAckDTO.get().has_value());
  EXPECT_EQ(WebSocketClient::guideAckDTO.get()->type, "kept");
}

TEST_F(Dispatcher, TaskNumThatIsNotAnIntegerEndsTheReplyAfterTheMembersBeforeIt) {
  Chat();
  for (const char* taskNum : {R"("abc")", R"("1.5")", R"("")", R"(" 3")", R"("99999999999")", "1.5", "true", "null",
                              "[1]", "4294967296"}) {
    SCOPED_TRACE(taskNum);
    sent.clear();
    log.Clear();
    Dispatch(3, std::string(R"({"guideAckDTO":{"type":"t","taskNum":)") + taskNum +
                    R"(,"guideText":"g"},"msgData":[)" + Text("不该出现") + R"(],"firstGuideFlag":true})");
    const auto& stored = WebSocketClient::guideAckDTO.get();
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->type, "t");
    EXPECT_EQ(stored->taskNum, 0);
    EXPECT_FALSE(stored->guideText.has_value());
    EXPECT_TRUE(Cards().empty()) << "the items after the bad member are not handled";
    EXPECT_FALSE(VirtualHumanMgr::firstGuideFlag) << "nor the flags";
    EXPECT_TRUE(log.Contains("taskNum that is not an integer"));
  }
}

TEST_F(Dispatcher, StoredAcknowledgementTravelsWithTheGuideRequestOfTheSameReply) {
  Connected();
  Dispatch(3, R"({"guideAckDTO":{"type":"t","taskNum":"8","guideText":"g","guideAction":"a"},"repeatGuideFlag":true})");
  const auto frames = NewFrames();
  ASSERT_EQ(Kinds(frames), std::vector<int64_t>{WSMsgType::MSG_GUIDE});
  EXPECT_EQ(boost::json::serialize(frames[0].at("guideAckDTO")),
            R"({"type":"t","taskNum":8,"guideText":"g","guideAction":"a"})");
}

// ---- first-run and repeat-guide flags ----

TEST_F(Dispatcher, GuideFlagsDecideBetweenFirstRunSpeechAndANewGuideRequest) {
  Connected();
  struct Row {
    int msgType;
    const char* flags;
    bool repeatBefore;
    bool guideRequest;
    bool repeatAfter;
    bool firstGuide;
  };
  const std::vector<Row> rows = {
      {3, R"("repeatGuideFlag":true)", false, true, false, false},
      {3, R"("firstGuideFlag":false,"repeatGuideFlag":true)", false, true, false, false},
      {3, R"("firstGuideFlag":true,"repeatGuideFlag":true)", false, false, true, true},
      {3, R"("firstGuideFlag":true)", false, false, false, true},
      {3, R"("firstGuideFlag":true,"repeatGuideFlag":false)", true, false, true, true},
      {3, R"("repeatGuideFlag":false)", false, false, false, false},
      {6, R"("firstGuideFlag":true,"repeatGuideFlag":true)", false, false, true, true},
      {6, R"("replyId":"")", true, false, false, false},
      {6, R"("firstGuideFlag":true)", true, false, false, true},
      {14, R"("repeatGuideFlag":true)", true, true, true, false},
      {1, R"("repeatGuideFlag":true,"replyId":"x")", false, true, false, false},
      {1, R"("firstGuideFlag":true,"repeatGuideFlag":true)", false, false, true, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.msgType) + " " + row.flags);
    VirtualHumanMgr::repeatGuideFlag = row.repeatBefore;
    VirtualHumanMgr::firstGuideFlag = false;
    VirtualHumanMgr::isFirstGuideSpeech = false;
    Dispatch(row.msgType, std::string("{") + row.flags + "}");
    EXPECT_EQ(VirtualHumanMgr::repeatGuideFlag.get(), row.repeatAfter);
    EXPECT_EQ(VirtualHumanMgr::firstGuideFlag.get(), row.firstGuide);
    EXPECT_EQ(VirtualHumanMgr::isFirstGuideSpeech.get(), row.firstGuide);
    VirtualHumanMgr::firstGuideFlag = false;  // the marker reply's guide request must not change
    const auto frames = NewFrames();
    if (row.guideRequest) {
      ASSERT_EQ(Kinds(frames), std::vector<int64_t>{WSMsgType::MSG_GUIDE});
      EXPECT_FALSE(frames[0].at("firstGuideFlag").as_bool());
    } else {
      EXPECT_TRUE(frames.empty());
    }
  }
}

TEST_F(Dispatcher, FlagThatIsNotABooleanIsLoggedAndChangesNothing) {
  Connected();
  for (const char* flags : {R"("firstGuideFlag":"true","repeatGuideFlag":true)", R"("firstGuideFlag":1)",
                            R"("repeatGuideFlag":null)", R"("firstGuideFlag":true,"repeatGuideFlag":"yes")"}) {
    SCOPED_TRACE(flags);
    log.Clear();
    VirtualHumanMgr::repeatGuideFlag = false;
    Dispatch(3, std::string("{") + flags + "}");
    EXPECT_FALSE(VirtualHumanMgr::repeatGuideFlag);
    EXPECT_TRUE(log.Contains("that is not a boolean"));
    VirtualHumanMgr::firstGuideFlag = false;
    EXPECT_TRUE(NewFrames().empty());
  }
}

TEST_F(Dispatcher, GuideReplyEndsTheIdleWaitAndTheIdlePhase) {
  auto* human = VirtualHumanMgr::Instance();
  // A guide reply within the 2-second idle wait keeps the idle phase from starting; another reply does not.
  for (int msgType : {6, 3}) {
    SCOPED_TRACE(msgType);
    VirtualHumanMgr::isIdleEventClick = false;
    human->CreatIdleEventClickTimer();
    t->Advance(1.0);
    Dispatch(msgType, "{}");
    t->Advance(1.5);
    EXPECT_EQ(VirtualHumanMgr::isIdleEventClick.get(), msgType != 6);
    human->DestorySilentTimer();
    t->Frame();
  }
  // During the idle phase a guide reply also stops the silent wait.
  for (int msgType : {3, 6}) {
    SCOPED_TRACE(msgType);
    VirtualHumanMgr::isIdleEventClick = true;
    human->CreateSilentTimer();
    ASSERT_TRUE(human->m_SilentTimer);
    Dispatch(msgType, "{}");
    t->Frame();
    EXPECT_EQ(static_cast<bool>(human->m_SilentTimer), msgType != 6);
    EXPECT_EQ(VirtualHumanMgr::isIdleEventClick.get(), msgType != 6);
    human->DestorySilentTimer();
    t->Frame();
  }
}

// ---- the item walk ----

TEST_F(Dispatcher, ItemsAreHandledInArrayOrder) {
  Chat();
  client().CreatTenSecondCountDown("q9");
  Dispatch(3, Reply({Text("第一", "q1"), Chunk("s1", "流", true, false), Item("动作", R"({"content":"打招呼"})"),
                     Item("扩展信息", R"({"questionId":"q9"})"), Text("第二", "q2")}));
  const auto cards = Cards("text");
  ASSERT_EQ(cards.size(), 3u);
  EXPECT_EQ(Str(cards[0].card, "content"), "第一");
  EXPECT_EQ(Str(cards[1].card, "messageId"), "s1");
  EXPECT_EQ(Str(cards[2].card, "content"), "第二");
  EXPECT_EQ(client().ChatCountdownDic().count("q9"), 0u) << "扩展信息 stops the named countdown";
}

TEST_F(Dispatcher, ItemsWithoutTypeOrDataUnknownTypesAndNullDataAreSkipped) {
  Chat();
  Dispatch(3, Reply({R"({"type":"文本"})", R"({"data":{"content":"x"}})", Item("未知类型", R"({"content":5})"),
                     Item("文本", "null"), Item("LLM文本", "null"), Item("表情", R"({"content":"微笑"})"),
                     Item("remind", R"({"id":1,"week":[1,2]})"), Text("最后")}));
  // Of the items that were handled, the reminder is a card of its own and "表情" gives nothing.
  const auto cards = Cards();
  ASSERT_EQ(cards.size(), 2u);
  EXPECT_EQ(cards[0].kind, "reminder");
  EXPECT_EQ(Str(cards[1].card, "content"), "最后");
  EXPECT_FALSE(log.Contains("dropped"));
}

TEST_F(Dispatcher, FirstMalformedItemEndsTheReplyAndKeepsWhatCameBefore) {
  Connected();
  Chat();
  struct Row {
    std::string bad;
    std::string logged;
  };
  const std::vector<Row> rows = {
      {Item("LLM文本", R"({"id":"s","content":5,"isStart":true})"), "content: expected a string"},
      {Item("LLM文本", R"({"id":"s","content":"x","isStart":"true"})"), "isStart: expected a boolean"},
      {Item("LLM文本", R"({"id":"s","content":"x","buttonType":[{"type":1}]})"), "buttonType[0].type"},
      {Item("文本", R"({"content":["x"]})"), "\"文本\""},
      {Item("文本", R"("just text")"), "expected an object"},
      {Item("问卷", R"({"wenJuanType":"3"})"), "wenJuanType"},
      {Item("remind", R"({"week":["一"]})"), "week[0]"},
      {Item("执行方案列表", R"({"taskData":[{"taskId":"7"}]})"), "taskData[0].taskId"},
      {Item("静默常规引导", R"({"funQuestion":{"result":[{"item":1}]}})"), "funQuestion.result[0].item"},
      {Item("体检预约", R"({"reservationNum":1.5})"), "reservationNum"},
      {Item("表情", R"({"content":false})"), "\"表情\""},
      {R"("not an item")", "reply item 1 is not an object"},
      {R"({"type":7,"data":{}})", "type that is not a string"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.bad);
    sent.clear();
    log.Clear();
    std::string reply = Reply({Text("之前"), row.bad, Text("之后")});
    reply.insert(reply.size() - 1, R"(,"replyId":"r","repeatGuideFlag":true)");
    Dispatch(3, reply);
    const auto cards = Cards();
    ASSERT_EQ(cards.size(), 1u);
    EXPECT_EQ(Str(cards[0].card, "content"), "之前");
    EXPECT_TRUE(log.Contains(row.logged)) << (log.lines().empty() ? "" : log.lines().back());
    EXPECT_TRUE(log.Contains("the rest of the reply is dropped"));
    // The acknowledgement went out before the walk; no guide request follows the failure.
    EXPECT_EQ(Kinds(NewFrames()), std::vector<int64_t>{WSMsgType::SEND_ACK});
  }
  // The next reply is handled normally.
  sent.clear();
  Dispatch(3, Reply({Text("下一条")}));
  EXPECT_EQ(Cards().size(), 1u);
}

TEST_F(Dispatcher, MalformedEnvelopePartsEndTheReply) {
  Chat();
  for (const char* reply : {R"({"msgData":{"type":"文本"},"repeatGuideFlag":true})", R"({"msgData":"x"})",
                            R"({"replyId":5,"msgData":[]})", R"({"guideAckDTO":"t","msgData":[]})"}) {
    SCOPED_TRACE(reply);
    log.Clear();
    Dispatch(3, reply);
    EXPECT_TRUE(log.Contains("the rest of the reply is dropped"));
  }
  log.Clear();
  Dispatch(3, "[1,2]");
  EXPECT_TRUE(log.Contains("reply is not a JSON object"));
}

TEST_F(Dispatcher, EmptyWholeTextGivesNoCardAndItsCountdownKeepsRunning) {
  Chat();
  client().CreatTenSecondCountDown("q1");
  Dispatch(3, Reply({Text("", "q1"), Item("长文本", R"({"questionId":"q1"})")}));
  EXPECT_TRUE(Cards().empty());
  EXPECT_EQ(client().ChatCountdownDic().count("q1"), 1u);
}

TEST_F(Dispatcher, FramesFromTheSocketReachTheDispatcher) {
  Connected();
  Chat();
  client().HandleText(Reply({Chunk("s1", "你好", true, false)}));
  client().HandleText(Reply({Chunk("s1", "世界", false, true)}));
  const auto cards = Cards("text");
  ASSERT_EQ(cards.size(), 2u);
  EXPECT_EQ(Str(cards[1].card, "content"), "你好世界");
  client().HandleText(R"({"msgType":4})");
  EXPECT_EQ(Cards().size(), 2u);
}

}  // namespace
