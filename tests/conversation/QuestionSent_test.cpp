// The first stages of a question's trace at the conversation socket: the host's question is
// received and its frame sent in the same call; without an open socket it is received only; a
// follow-up for the same question id adds nothing.
#include <gtest/gtest.h>

#include "ConversationFixture.h"
#include "platform/trace/StageTrace.h"

namespace {

using QuestionSent = ConversationFixture;
using engine::StageTrace;

TEST_F(QuestionSent, TheQuestionsFrameIsTimedWhenItGoesOut) {
  Login(server.Url("/ws"));
  ASSERT_TRUE(WaitOpen());
  ASSERT_TRUE(server.WaitForFrames(2));
  t->Advance(0.5);
  const double now = StageTrace::Now();
  Receive("send_msg_from_app_new", R"({"messageText":"头疼怎么办","questionId":"q1"})");
  ASSERT_TRUE(server.WaitForFrames(3));
  t->Advance(0.25);
  Receive("send_request_detail_from_app", R"({"questionId":"q1"})");
  ASSERT_TRUE(server.WaitForFrames(4));
  const auto stages = StageTrace::Current().Stages("q1");
  ASSERT_EQ(stages.size(), 2u);
  EXPECT_EQ(stages[0].name, "question received");
  EXPECT_EQ(stages[0].seconds, now);
  EXPECT_EQ(stages[1].name, "question sent");
  EXPECT_EQ(stages[1].seconds, now);
}

TEST_F(QuestionSent, AQuestionWithoutAnOpenSocketIsOnlyReceived) {
  Login("ws://127.0.0.1:1/ws");
  Receive("send_msg_from_app_new", R"({"messageText":"头疼怎么办","questionId":"q2"})");
  const auto stages = StageTrace::Current().Stages("q2");
  ASSERT_EQ(stages.size(), 1u);
  EXPECT_EQ(stages[0].name, "question received");
}

}  // namespace
