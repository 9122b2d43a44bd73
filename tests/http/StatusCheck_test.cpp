// The pending health-plan status check: one at a time, and released by every outcome of the check.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "HttpFixture.h"
#include "support/RowName.h"

namespace {

using Reply = test::LoopbackHttpServer::Reply;

using StatusCheck = HttpFixture;

TEST_F(StatusCheck, TwoQuickTapsSendOneCheckAndTheAnswerAllowsTheNext) {
  Login();
  backend.AnswerAll(Reply::Json(R"({"code":0,"data":{"userTaskStatusDTO":{"statusFlag":true}}})"));
  const size_t before = backend.RequestCount();
  network().GetHealthMgeSchemeState(InAuditClickType::TodayPunchBtn);
  network().GetHealthMgeSchemeState(InAuditClickType::ImplementSchemeBtn);
  EXPECT_EQ(network().CallsInFlight(), 1);
  EXPECT_EQ(UITopForms::m_InAuditClickType.get(), InAuditClickType::TodayPunchBtn);
  // The listener sees which button waited.
  InAuditClickType seen = InAuditClickType::None;
  auto sub = HttpMessage::NetWorkMgr::GetHealthMgeSchemeAction.Subscribe(
      [&](const HttpMessage::UserTaskStatusDTO&) { seen = UITopForms::m_InAuditClickType.get(); });
  ASSERT_TRUE(Settle());
  EXPECT_EQ(seen, InAuditClickType::TodayPunchBtn);
  EXPECT_EQ(backend.RequestCount() - before, 1u);
  EXPECT_EQ(UITopForms::m_InAuditClickType.get(), InAuditClickType::None);
  network().GetHealthMgeSchemeState(InAuditClickType::ImplementSchemeBtn);
  ASSERT_TRUE(Settle());
  EXPECT_EQ(backend.RequestCount() - before, 2u);
}

struct OutcomeRow {
  const char* name;
  Reply reply;
};

void PrintTo(const OutcomeRow& row, std::ostream* os) { *os << row.name; }

class StatusOutcome : public HttpFixture, public ::testing::WithParamInterface<OutcomeRow> {};

// Whatever the answer, the buttons that wait for a check work again afterwards.
TEST_P(StatusOutcome, ReleasesThePendingCheck) {
  Login();
  network().requestTimeout = std::chrono::milliseconds(300);
  backend.AnswerAll(GetParam().reply);
  network().GetHealthMgeSchemeState(InAuditClickType::ImplementSchemeCard);
  EXPECT_EQ(UITopForms::m_InAuditClickType.get(), InAuditClickType::ImplementSchemeCard);
  ASSERT_TRUE(Settle());
  EXPECT_EQ(UITopForms::m_InAuditClickType.get(), InAuditClickType::None);
  backend.AnswerAll(Reply::Json(R"({"code":0,"data":{"userTaskStatusDTO":{"statusFlag":true,"remindType":0}}})"));
  network().GetHealthMgeSchemeState(InAuditClickType::TodayPunchBtn);
  ASSERT_TRUE(Settle());
  EXPECT_EQ(events, std::vector<std::string>{"Scheme(true,0)"});
}

INSTANTIATE_TEST_SUITE_P(Rows, StatusOutcome,
                         ::testing::Values(OutcomeRow{"Refused87421", Reply::Json(R"({"code":87421})")},
                                           OutcomeRow{"EmptyBody", Reply::Status(200, "")},
                                           OutcomeRow{"NotJson", Reply::Json("not json")},
                                           OutcomeRow{"Code0WithoutData", Reply::Json(R"({"code":0})")},
                                           OutcomeRow{"Code0WithoutStatus", Reply::Json(R"({"code":0,"data":{}})")},
                                           OutcomeRow{"TimeOut", Reply::NoAnswer()},
                                           OutcomeRow{"ServerError", Reply::Status(500)}),
                         test::RowName());

}  // namespace
