/*
 * Checks the timers run by a manager component: how often they fire, in which frame, and what is
 * left after they end or are destroyed. The fixture first runs one frame so that the manager has
 * started. Tests then create timers with an interval and a repeat count, move the clock, and look
 * at counters, firing times and the manager's list. Callbacks that destroy timers, create timers
 * or throw show what the manager's walk over its list must withstand.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/TimerMgr.h"
#include "support/LogCapture.h"
#include "support/TestEngine.h"

using Tool::Util::Timer;
using Tool::Util::TimerMgr;

namespace {

struct TimerFixture : ::testing::Test {
  test::TestEngine t;
  TimerMgr* mgr = t.engine().CreateNode("TimerMgr")->AddComponent<TimerMgr>();
  void SetUp() override { t.Frame(); }  // TimerMgr starts
};

TEST_F(TimerFixture, ZeroRepeatsFiresOnceOneSecondLater) {
  int fired = 0, finished = 0;
  auto timer = mgr->CreateTimer([&] { ++fired; }, 1.0f, 0);
  auto sub = timer->SubscribeOnFinsh([&] { ++finished; });
  t.Advance(0.99);
  EXPECT_EQ(fired, 0);
  t.Advance(0.02);
  EXPECT_EQ(fired, 1);
  EXPECT_TRUE(mgr->timers().empty());
  // At a natural end OnFinsh is raised by the firing and again by the clean-up.
  EXPECT_EQ(finished, 2);
  t.Run(5);
  EXPECT_EQ(fired, 1);
}

TEST_F(TimerFixture, RepeatsCountFiringsMeasuredFromThePreviousFrame) {
  std::vector<double> at;
  // Frames fall on multiples of 0.25 s, so each firing lands on a whole second. The run goes on to
  // 10 s to show that nothing follows the third.
  mgr->CreateTimer([&] { at.push_back(t.now()); }, 1.0f, 3);
  t.Run(10, 0.25);
  ASSERT_EQ(at.size(), 3u);
  EXPECT_NEAR(at[0], 1.0, 1e-6);
  EXPECT_NEAR(at[1], 2.0, 1e-6);
  EXPECT_NEAR(at[2], 3.0, 1e-6);
}

TEST_F(TimerFixture, IntervalsDriftByTheFrameThatFired) {
  std::vector<double> at;
  mgr->CreateTimer([&] { at.push_back(t.now()); }, 1.0f, 2);
  t.Run(5, 0.3);  // frames at 0.3, 0.6, ... the first firing is at 1.2, the next 1 s after it
  ASSERT_EQ(at.size(), 2u);
  EXPECT_NEAR(at[0], 1.2, 1e-5);
  // The second firing is due at 1.2 + 1 = 2.2 s, between the frames at 2.1 and 2.4, so it comes at
  // 2.4 and not at 2.0.
  EXPECT_NEAR(at[1], 2.4, 1e-5);
}

TEST_F(TimerFixture, NegativeRepeatsFireUntilDestroyed) {
  int fired = 0;
  auto timer = mgr->CreateTimer([&] { ++fired; }, 0.5f, -1);
  t.Run(5.01, 0.5);
  EXPECT_EQ(fired, 10);
  // DestroyTimer returns null, so assigning its result also clears the caller's pointer.
  timer = mgr->DestroyTimer(timer);
  EXPECT_EQ(timer, nullptr);
  t.Run(2, 0.5);
  EXPECT_EQ(fired, 10);
}

TEST_F(TimerFixture, ArgsHandlerGetsItsArguments) {
  std::string got;
  // any_cast needs the exact stored type. The argument is therefore passed as a std::string, since
  // a bare literal would be stored as a character pointer and the cast would throw.
  mgr->CreateTimer([&](const std::vector<std::any>& args) { got = std::any_cast<std::string>(args.at(0)); }, 0.1f, 1,
                   {std::string("payload")});
  t.Advance(0.2);
  EXPECT_EQ(got, "payload");
}

TEST_F(TimerFixture, CallbackDestroyingOtherTimersDoesNotTouchRemovedOnes) {
  int lowFired = 0, killerFired = 0;
  std::vector<std::shared_ptr<Timer>> low;
  for (int i = 0; i < 3; ++i) low.push_back(mgr->CreateTimer([&] { ++lowFired; }, 1.0f, -1));
  mgr->CreateTimer(
      [&] {
        ++killerFired;
        for (auto& timer : low) mgr->DestroyTimer(timer);
      },
      1.0f, 1);
  // All four timers are due in this one frame. The killer was created last yet lowFired stays 0,
  // so it runs before the others, and the walk must then skip the three it removed.
  t.Advance(1.5);
  EXPECT_EQ(killerFired, 1);
  EXPECT_EQ(lowFired, 0);
  EXPECT_TRUE(mgr->timers().empty());
}

TEST_F(TimerFixture, ThrowingCallbackIsLoggedAndStillCounts) {
  test::LogCapture log;
  int fired = 0;
  mgr->CreateTimer(
      [&] {
        ++fired;
        throw std::runtime_error("boom");
      },
      0.5f, 2);
  // Six frames for two repeats: if a throwing call did not count as a firing, the timer would go
  // on past two.
  t.Run(3, 0.5);
  EXPECT_EQ(fired, 2);
  EXPECT_EQ(log.Count("[error] Timer callback failed: boom"), 2u);
  EXPECT_TRUE(mgr->timers().empty());
}

TEST_F(TimerFixture, TimerCreatedDuringTheWalkWaitsForTheNextFrame) {
  int inner = 0;
  // The inner interval is 0, so the new timer would fire at once if the walk that is creating it
  // also reached it.
  mgr->CreateTimer([&] { mgr->CreateTimer([&] { ++inner; }, 0.0f, 1); }, 0.5f, 1);
  t.Advance(0.5);
  EXPECT_EQ(inner, 0);
  // The outer timer has used its single firing, so the one left is the inner timer.
  EXPECT_EQ(mgr->timers().size(), 1u);
  t.Advance(0.01);
  EXPECT_EQ(inner, 1);
}

TEST_F(TimerFixture, CleanUpAndClearAll) {
  int destroyed = 0, finished = 0, completes = 0;
  auto a = mgr->CreateTimer([] {}, 1.0f, -1);
  auto b = mgr->CreateTimer([] {}, 1.0f, -1);
  auto s1 = a->SubscribeOnDestroy([&] { ++destroyed; });
  auto s2 = b->SubscribeOnFinsh([&] { ++finished; });
  auto s3 = a->SubscribeOnComplete([&] { ++completes; });
  mgr->ClearAll();
  EXPECT_TRUE(mgr->timers().empty());
  EXPECT_EQ(destroyed, 1);
  // Once here, against twice at a natural end, because no firing takes part in a clean-up.
  EXPECT_EQ(finished, 1);
  // a still owns the object after the manager has let go of it, so its reset fields can be read.
  EXPECT_FALSE(a->Handler);
  EXPECT_EQ(a->Frequency, 0.0f);
  EXPECT_EQ(a->Repeats, 1);
  a->Notify();
  EXPECT_EQ(completes, 0) << "clean-up drops OnComplete subscribers";
  EXPECT_EQ(mgr->DestroyTimer(nullptr), nullptr);
}

TEST_F(TimerFixture, ScaledTimeDrivesTimers) {
  int fired = 0;
  mgr->CreateTimer([&] { ++fired; }, 1.0f, 1);
  t.engine().clock().SetTimeScale(0);
  t.Run(5, 0.5);
  EXPECT_EQ(fired, 0);
  t.engine().clock().SetTimeScale(2);
  // 0.6 s at double speed is 1.2 s of scaled time, past the 1 s interval; the 5 s at scale 0 added
  // nothing.
  t.Advance(0.6);
  EXPECT_EQ(fired, 1);
}

}  // namespace
