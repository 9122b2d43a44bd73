#include <gtest/gtest.h>

#include "foundation/ATimer.h"
#include "support/LogCapture.h"
#include "support/TestEngine.h"

using Tool::Util::ATimer;

namespace {

struct ATimerFixture : ::testing::Test {
  test::TestEngine t;
  int completed = 0;
  ATimer* Start(float target, bool repeat = false, bool destroyAtEnd = true) {
    ATimer* timer = ATimer::createTimer("countdown");
    timer->startTiming(target, false, [this] { ++completed; }, nullptr, true, repeat, destroyAtEnd);
    return timer;
  }
};

TEST_F(ATimerFixture, CompletesInTheFirstFrameStrictlyPastTheTarget) {
  engine::Handle<ATimer> timer = Start(2);
  t.Advance(2.0);
  EXPECT_EQ(completed, 0) << "exactly 2 s is not past 2 s";
  EXPECT_TRUE(timer);
  t.Advance(0.01);
  EXPECT_EQ(completed, 1);
  EXPECT_FALSE(timer) << "a non-repeating countdown removes its node";
}

TEST_F(ATimerFixture, PauseDelaysCompletionByThePausedTime) {
  ATimer* timer = Start(5);
  t.Run(1);
  timer->pauseTimer();
  t.Run(3);
  timer->connitueTimer();
  t.Run(4.0);
  EXPECT_EQ(completed, 0);
  t.Run(0.2);
  EXPECT_EQ(completed, 1);
}

TEST_F(ATimerFixture, InterruptAndStartReagainRestartFromZero) {
  ATimer* timer = Start(2);
  t.Run(1.5);
  timer->InterruptTimer();
  t.Run(5);
  EXPECT_EQ(completed, 0);
  timer->StartReagainTimer();
  t.Run(1.9);
  EXPECT_EQ(completed, 0);
  t.Run(0.2);
  EXPECT_EQ(completed, 1);
}

TEST_F(ATimerFixture, ContinueAfterInterruptWithoutPauseAddsTimeSinceLastPause) {
  ATimer* timer = Start(10, true, false);
  t.Run(4);
  timer->InterruptTimer();
  timer->connitueTimer();  // _pauseTime is still 0: the whole 4 s go to offsetTime
  EXPECT_NEAR(timer->offsetTime, 4.0f, 1e-4);
}

TEST_F(ATimerFixture, RepeatingTimerRestartsAndKeepsItsNode) {
  engine::Handle<ATimer> timer = Start(2, true, true);
  t.Run(6.5, 0.1);
  EXPECT_EQ(completed, 3);
  EXPECT_TRUE(timer);
}

TEST_F(ATimerFixture, EndedTimerWarnsOnPauseAndContinue) {
  test::LogCapture log;
  ATimer* timer = Start(1, false, false);
  t.Run(1.5);
  EXPECT_TRUE(timer->isEnd);
  timer->pauseTimer();
  timer->connitueTimer();
  EXPECT_EQ(log.Count("[warning] 计时已经结束！"), 2u);
  EXPECT_EQ(log.Count("[warning] 计时已经结束！请从新计时！"), 1u);
  timer->isLog = false;
  timer->pauseTimer();
  EXPECT_EQ(log.lines().size(), 2u);
}

TEST_F(ATimerFixture, ChangeTargetRestartsTheRunKeepingOffset) {
  ATimer* timer = Start(3);
  t.Run(2);
  timer->changeTargetTime(1);
  t.Run(0.9);
  EXPECT_EQ(completed, 0);
  t.Run(0.2);
  EXPECT_EQ(completed, 1);
}

TEST_F(ATimerFixture, RemainingTimeIsClamped) {
  ATimer* timer = Start(2, false, false);
  t.Advance(0.5);
  t.Advance(0.5);
  EXPECT_NEAR(timer->GetTimeNow(), 1.0f, 1e-4);
  t.Run(3);
  EXPECT_EQ(timer->GetTimeNow(), 0.0f);
}

TEST_F(ATimerFixture, UpdateEventReportsElapsedOrRemaining) {
  float elapsed = -1, remaining = -1;
  ATimer* up = ATimer::createTimer("up");
  up->startTiming(10, false, nullptr, [&](float v) { elapsed = v; });
  ATimer* down = ATimer::createTimer("down");
  down->startTiming(10, true, nullptr, [&](float v) { remaining = v; });
  t.Advance(1);
  t.Advance(2);
  EXPECT_NEAR(elapsed, 3.0f, 1e-4);
  EXPECT_NEAR(remaining, 7.0f, 1e-4);
}

TEST_F(ATimerFixture, RealTimeBaseIgnoresTimeScaleAndScaledBaseDoesNot) {
  int real = 0, scaled = 0;
  ATimer::createTimer("real")->startTiming(1, false, [&] { ++real; }, nullptr, true, false, true);
  ATimer::createTimer("scaled")->startTiming(1, false, [&] { ++scaled; }, nullptr, false, false, true);
  t.engine().clock().SetTimeScale(0.5);
  t.Run(1.5);
  EXPECT_EQ(real, 1);
  EXPECT_EQ(scaled, 0);
  t.Run(1.0);
  EXPECT_EQ(scaled, 1);
}

TEST_F(ATimerFixture, StartTimingKeepsCallbacksWhenGivenEmptyOnes) {
  ATimer* timer = Start(1, false, false);
  timer->startTiming(1);
  t.Run(1.5);
  EXPECT_EQ(completed, 1);
}

}  // namespace
