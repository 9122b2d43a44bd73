/*
 * Moves a hand-driven clock and checks when countdowns complete, how pausing, interrupting and
 * retargeting change the time counted, and when their nodes go. The first half starts
 * free-standing countdowns through Start, whose completion callback bumps a shared counter. Tests
 * read that counter just short of the expected moment and again just past it. The second half ties
 * countdowns to an owner component: they must disappear with it, and StartOrRestart decides
 * through a handle slot whether the old countdown is reused or replaced.
 */
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "foundation/ATimer.h"
#include "platform/Engine.h"
#include "platform/Node.h"
#include "support/LogCapture.h"
#include "support/TestEngine.h"

using Tool::Util::ATimer;

namespace {

struct ATimerFixture : ::testing::Test {
  test::TestEngine t;
  int completed = 0;
  ATimer* Start(float target, bool repeat = false, bool destroyAtEnd = true) {
    ATimer* timer = ATimer::createTimer("countdown");
    // After the two callbacks come the time base (true ignores the time scale), repeat and
    // destroyAtEnd. The false after target makes the update callback report elapsed rather than
    // remaining time.
    timer->startTiming(target, false, [this] { ++completed; }, nullptr, true, repeat, destroyAtEnd);
    return timer;
  }
};

TEST_F(ATimerFixture, CompletesInTheFirstFrameStrictlyPastTheTarget) {
  // A handle and not a raw pointer, because completion destroys the node and the last check still
  // has to ask whether the timer is alive.
  engine::Handle<ATimer> timer = Start(2);
  t.Advance(2.0);
  EXPECT_EQ(completed, 0) << "exactly 2 s is not past 2 s";
  EXPECT_TRUE(timer);
  t.Advance(0.01);
  EXPECT_EQ(completed, 1);
  EXPECT_FALSE(timer) << "a non-repeating countdown removes its node";
}

// The clock reaches 8 s before the first check, but 3 s of it were paused, so just 5 s count and
// the target is not yet passed. The last 0.2 s passes it.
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

// The 1.5 s before the interrupt are thrown away: had they been kept, 0.5 s after the restart
// would be enough. From zero, 1.9 s falls short and 2.1 s is past.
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
  // Each round takes 2 s or one 0.1 s frame more, so three rounds end by 6.3 s and a fourth cannot
  // end by 6.5 s. Repeating wins over destroyAtEnd, which is also true here.
  t.Run(6.5, 0.1);
  EXPECT_EQ(completed, 3);
  EXPECT_TRUE(timer);
}

TEST_F(ATimerFixture, EndedTimerWarnsOnPauseAndContinue) {
  test::LogCapture log;
  // Not destroyed at its end, so the raw pointer can still be used after completion.
  ATimer* timer = Start(1, false, false);
  t.Run(1.5);
  EXPECT_TRUE(timer->isEnd);
  timer->pauseTimer();
  timer->connitueTimer();
  // The shorter text is also the beginning of the longer one, so it is counted for both warnings,
  // and the longer text for one of them.
  EXPECT_EQ(log.Count("[warning] 计时已经结束！"), 2u);
  EXPECT_EQ(log.Count("[warning] 计时已经结束！请从新计时！"), 1u);
  timer->isLog = false;
  timer->pauseTimer();
  EXPECT_EQ(log.lines().size(), 2u);
}

// The 2 s already run exceed the new 1 s target, yet nothing completes in the next 0.9 s: the
// elapsed time starts again at the change.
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
  // Now 4 s have gone by on a 2 s countdown; the remainder reads exactly zero instead of going
  // negative.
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
  // At half speed 1.5 s of real time is 0.75 s of scaled time, so just the real countdown is past
  // 1 s. A further second brings the scaled one to 1.25 s.
  t.Run(1.5);
  EXPECT_EQ(real, 1);
  EXPECT_EQ(scaled, 0);
  t.Run(1.0);
  EXPECT_EQ(scaled, 1);
}

TEST_F(ATimerFixture, StartTimingKeepsCallbacksWhenGivenEmptyOnes) {
  ATimer* timer = Start(1, false, false);
  // Restarts with the default, empty callbacks. The completion given in Start must survive this,
  // or the counter would stay at 0.
  timer->startTiming(1);
  t.Run(1.5);
  EXPECT_EQ(completed, 1);
}

// ---- countdowns owned by a component ----

struct Owner : engine::Component {};

struct OwnedTimer : ATimerFixture {
  // Members initialise in declaration order after the base fixture, so the engine exists before
  // the node and the node before the component.
  engine::Node* ownerNode = t.engine().CreateNode("owner");
  Owner* owner = ownerNode->AddComponent<Owner>();
  ATimer* StartOwned(const std::string& name, float target, bool repeat) {
    ATimer* timer = ATimer::createTimer(name, *owner);
    // createTimer returns null when the owner is already being destroyed, hence the test. A
    // one-shot destroys itself at its end, a repeating timer does not.
    if (timer) timer->startTiming(target, false, [this] { ++completed; }, nullptr, true, repeat, !repeat);
    return timer;
  }
};

struct OwnerEnd {
  const char* name;
  std::function<void(engine::Engine&, engine::Node& ownerNode, Owner& owner)> end;
};
void PrintTo(const OwnerEnd& c, std::ostream* os) { *os << c.name; }


class OwnedTimerEnd : public OwnedTimer, public ::testing::WithParamInterface<OwnerEnd> {};

TEST_P(OwnedTimerEnd, GoesWithItsOwnerAndNeverFiresAgain) {
  engine::Handle<ATimer> repeating = StartOwned("HeartCheckTimer", 2, true);
  engine::Handle<ATimer> oneShot = StartOwned("q1", 30, false);
  ASSERT_TRUE(repeating && oneShot);
  t.Run(2.5);
  ASSERT_EQ(completed, 1);
  GetParam().end(t.engine(), *ownerNode, *owner);
  // Runs the destroys that were only queued; the immediate variant has nothing left to wait for.
  t.Frame();
  EXPECT_FALSE(repeating);
  EXPECT_FALSE(oneShot);
  EXPECT_EQ(t.engine().FindRoot("HeartCheckTimer"), nullptr) << "the timer's node is gone with its owner";
  EXPECT_EQ(t.engine().FindRoot("q1"), nullptr);
  // Long enough for the one-shot's remaining 27.5 s and for many 2 s rounds, so a surviving
  // countdown would raise the count above 1.
  t.Run(40, 0.5);
  EXPECT_EQ(completed, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Owners, OwnedTimerEnd,
    ::testing::Values(OwnerEnd{"OwnerNodeDestroyed", [](engine::Engine& e, engine::Node& n, Owner&) { e.Destroy(&n); }},
                      OwnerEnd{"OwnerComponentDestroyed",
                               [](engine::Engine& e, engine::Node&, Owner& o) { e.Destroy(&o); }},
                      OwnerEnd{"OwnerParentDestroyed",
                               [](engine::Engine& e, engine::Node& n, Owner&) {
                                 // Only the parent is destroyed, so the owner goes as its child.
                                 // The timers' nodes sit at the scene root outside this subtree
                                 // and must go through their tie to the owner.
                                 engine::Node* parent = e.CreateNode("parent");
                                 n.SetParent(parent);
                                 e.Destroy(parent);
                               }},
                      OwnerEnd{"OwnerDestroyedAtOnce",
                               [](engine::Engine& e, engine::Node& n, Owner&) { e.DestroyImmediate(&n); }}),
    [](const ::testing::TestParamInfo<OwnerEnd>& info) { return std::string(info.param.name); });

TEST_F(OwnedTimer, AnOwnerBeingDestroyedStartsNoTimer) {
  t.engine().Destroy(owner);
  EXPECT_EQ(ATimer::createTimer("late", *owner), nullptr);
  EXPECT_EQ(t.engine().FindRoot("late"), nullptr);
  engine::Handle<ATimer> slot;
  EXPECT_EQ(ATimer::StartOrRestart(slot, "late", *owner, 1, false, true, [this] { ++completed; }), nullptr);
  EXPECT_FALSE(slot);
}

TEST_F(OwnedTimer, TheNodeKeepsItsNameAndStaysAtTheSceneRoot) {
  ATimer* timer = StartOwned("NotSayNothingTimer", 20, true);
  ASSERT_NE(timer, nullptr);
  EXPECT_EQ(t.engine().FindRoot("NotSayNothingTimer"), timer->node());
  EXPECT_EQ(timer->node()->parent(), nullptr);
}

// A one-shot is over once it is past its target: in its own completion, and in the rest of that
// frame, it reads as absent, so asking for the countdown again starts a fresh one.
TEST_F(OwnedTimer, ACompletedOneShotIsAbsentInItsCompletionFrame) {
  engine::Handle<ATimer> slot;
  int fresh = 0;
  // Filled in after the first countdown is started. The completion captures it and first by
  // reference and runs about 2 s later, when both are set.
  std::function<void()> again;
  ATimer* first = nullptr;
  first = ATimer::StartOrRestart(slot, "IdleEventClickTimer", *owner, 2, false, true, [&] {
    ++completed;
    EXPECT_FALSE(slot) << "its handle reads empty";
    EXPECT_TRUE(first->isEnd);
    EXPECT_EQ(ATimer::Live(slot), nullptr);
    again();
  });
  again = [&] { ATimer::StartOrRestart(slot, "IdleEventClickTimer", *owner, 2, false, true, [&] { ++fresh; }); };
  t.Run(2.2);
  ASSERT_EQ(completed, 1);
  ASSERT_TRUE(slot);
  EXPECT_NE(slot.get(), first) << "a dying countdown is replaced, not restarted";
  // The clock is at 4.0 s and the fresh countdown began just after 2 s, so it has not run its full
  // 2 s; the next 0.3 s takes it past.
  t.Run(1.8);
  EXPECT_EQ(fresh, 0);
  t.Run(0.3);
  EXPECT_EQ(fresh, 1);
  EXPECT_FALSE(slot);
}

TEST_F(OwnedTimer, StartOrRestartRestartsALiveCountdownFromZero) {
  engine::Handle<ATimer> slot;
  auto start = [&] { return ATimer::StartOrRestart(slot, "ClientPingTimer", *owner, 2, true, false, [&] { ++completed; }); };
  ATimer* first = start();
  t.Run(1.5);
  first->InterruptTimer();
  t.Run(3);
  // An interrupted countdown still counts as live, so the same object is restarted and its earlier
  // 1.5 s are dropped.
  EXPECT_EQ(start(), first);
  t.Run(1.9);
  EXPECT_EQ(completed, 0);
  t.Run(0.2);
  EXPECT_EQ(completed, 1);
}

TEST_F(OwnedTimer, AnEndedKeptCountdownIsReplacedAndItsNodeRemoved) {
  engine::Handle<ATimer> slot;
  ATimer* kept = ATimer::StartOrRestart(slot, "kept", *owner, 1, false, false, [&] { ++completed; });
  t.Run(1.2);
  ASSERT_EQ(completed, 1);
  // A second handle, because the next StartOrRestart puts the new countdown into slot and the old
  // one could no longer be watched there.
  engine::Handle<ATimer> old = kept;
  ASSERT_TRUE(old) << "not destroyed at its end";
  ATimer* fresh = ATimer::StartOrRestart(slot, "kept", *owner, 1, false, false, [&] { ++completed; });
  EXPECT_NE(fresh, kept);
  t.Frame();
  EXPECT_FALSE(old);
  t.Run(1.2);
  EXPECT_EQ(completed, 2);
}

}  // namespace
