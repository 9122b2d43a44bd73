// The clocks: the manual clock tests drive, the frame clock of an engine, and the steady clock.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "platform/FrameClock.h"
#include "platform/ManualClock.h"
#include "platform/SteadyClock.h"
#include "support/RowName.h"
#include "support/TestEngine.h"

namespace {

using engine::FrameClock;
using engine::ManualClock;
using std::chrono::system_clock;

// Every ordered comparison with NaN is false, so the rows using it show which way a clock's range
// checks fall for it.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Moves of a manual clock: Set is absolute, Advance relative; a step back or a non-number is no step.
struct ManualMove {
  const char* name;
  bool absolute;
  double amount;
  double expected;  // seconds after the move, from a clock at 10
};

class ManualClockTable : public ::testing::TestWithParam<ManualMove> {};

// The clock first goes to 10, so an ignored move can be told from a move to zero: AdvanceBack by 4
// would give 6 if it were taken.
TEST_P(ManualClockTable, MovesForwardOnly) {
  const auto& m = GetParam();
  ManualClock clock;
  clock.Set(10);
  if (m.absolute) {
    clock.Set(m.amount);
  } else {
    clock.Advance(m.amount);
  }
  EXPECT_DOUBLE_EQ(clock.Seconds(), m.expected);
}

INSTANTIATE_TEST_SUITE_P(Moves, ManualClockTable,
                         ::testing::Values(ManualMove{"SetForward", true, 12.5, 12.5},
                                           ManualMove{"SetSame", true, 10, 10},
                                           ManualMove{"SetBack", true, 3, 10},
                                           ManualMove{"SetNaN", true, kNaN, 10},
                                           ManualMove{"AdvanceForward", false, 0.25, 10.25},
                                           ManualMove{"AdvanceZero", false, 0, 10},
                                           ManualMove{"AdvanceBack", false, -4, 10},
                                           ManualMove{"AdvanceNaN", false, kNaN, 10}),
                         test::RowName());

// The wall clock is the start time plus the manual seconds. Set(3600) is absolute, so the earlier
// 1.5 seconds are not added on top and the result is exactly one hour after the start.
TEST(ManualClockTest, UtcMovesWithTheClockFromItsStart) {
  const system_clock::time_point start = system_clock::from_time_t(1700000000);
  ManualClock clock(start);
  EXPECT_EQ(clock.Utc(), start);
  clock.Advance(1.5);
  EXPECT_EQ(clock.Utc(), start + std::chrono::milliseconds(1500));
  clock.Set(3600);
  EXPECT_EQ(clock.Utc(), start + std::chrono::hours(1));
  clock.Set(100);  // a step back leaves the wall clock where it was
  EXPECT_EQ(clock.Utc(), start + std::chrono::hours(1));
}

// Goes through the engine's own frame clock, which shows that the start time and the advance given
// to TestEngine both reach it.
TEST(FrameClockTest, EngineFrameClockUtcFollowsTheManualClock) {
  const system_clock::time_point start = system_clock::from_time_t(1700000000);
  test::TestEngine te(start);
  te.Advance(2);
  EXPECT_EQ(te.engine().clock().UtcNow(), start + std::chrono::seconds(2));
}

// A sequence of frames: real seconds since the last frame and the time scale set before it.
struct FrameStep {
  double advance;
  double scale;
  // time is the running total, while delta and unscaled belong to this frame alone.
  double time, delta, unscaled;
};

// Scaled time adds up the real step times the scale. The second frame adds 0.5 * 2, from 0.5 to
// 1.5; the third has scale 0 and leaves time at 1.5 while its unscaled delta is 1; the fifth adds
// 0.25 * 0.5 and reaches 1.625.
TEST(FrameClockTest, ScaledTimeAndDeltasFollowTheTimeScaleFrameByFrame) {
  ManualClock source;
  FrameClock clock(source);
  const FrameStep steps[] = {
      {0.5, 1, 0.5, 0.5, 0.5},  {0.5, 2, 1.5, 1.0, 0.5},   {1.0, 0, 1.5, 0, 1.0},
      {0.0, 1, 1.5, 0, 0},      {0.25, 0.5, 1.625, 0.125, 0.25}, {2, 1, 3.625, 2, 2},
  };
  long frame = 0;
  for (const auto& s : steps) {
    SCOPED_TRACE(++frame);
    // The scale is set before BeginFrame because it applies to the whole interval that this call
    // closes.
    clock.SetTimeScale(s.scale);
    source.Advance(s.advance);
    clock.BeginFrame();
    EXPECT_DOUBLE_EQ(clock.time(), s.time);
    EXPECT_DOUBLE_EQ(clock.deltaTime(), s.delta);
    EXPECT_DOUBLE_EQ(clock.unscaledDeltaTime(), s.unscaled);
    EXPECT_DOUBLE_EQ(clock.timeScale(), s.scale);
    EXPECT_EQ(clock.frameCount(), frame);
  }
  // The sum of the real steps, 0.5 + 0.5 + 1 + 0 + 0.25 + 2, which the time scales leave alone.
  EXPECT_DOUBLE_EQ(clock.realtimeSinceStartup(), 4.25);
}

TEST(FrameClockTest, FrameTimeIsTakenAtFrameStartAndRealTimeIsReadNow) {
  ManualClock source;
  FrameClock clock(source);
  source.Advance(1);
  clock.BeginFrame();
  // Time that passes after BeginFrame shows up in the real time at once, but reaches time() and
  // deltaTime() with the next BeginFrame.
  source.Advance(0.75);
  EXPECT_DOUBLE_EQ(clock.time(), 1) << "unchanged within the frame";
  EXPECT_DOUBLE_EQ(clock.realtimeSinceStartup(), 1.75);
  clock.BeginFrame();
  EXPECT_DOUBLE_EQ(clock.time(), 1.75);
  EXPECT_DOUBLE_EQ(clock.deltaTime(), 0.75);
}

struct ScaleInput {
  const char* name;
  double input;
  double expected;
};

class TimeScaleTable : public ::testing::TestWithParam<ScaleInput> {};

TEST_P(TimeScaleTable, OnlyUsableScalesAreTaken) {
  ManualClock source;
  FrameClock clock(source);
  // A first scale of 3 makes an ignored input visible, since the old value must survive it. One
  // second then passes, so the frame time equals the scale and one expected number serves both
  // checks.
  clock.SetTimeScale(3);
  clock.SetTimeScale(GetParam().input);
  EXPECT_DOUBLE_EQ(clock.timeScale(), GetParam().expected);
  source.Advance(1);
  clock.BeginFrame();
  EXPECT_DOUBLE_EQ(clock.time(), GetParam().expected) << "the frame time stays a number";
}

// A negative scale is clamped to 0, whereas NaN and infinity are dropped and leave the 3 in place.
INSTANTIATE_TEST_SUITE_P(Inputs, TimeScaleTable,
                         ::testing::Values(ScaleInput{"Half", 0.5, 0.5}, ScaleInput{"Zero", 0, 0},
                                           ScaleInput{"NegativeIsZero", -2, 0},
                                           ScaleInput{"NaNIsIgnored", kNaN, 3},
                                           ScaleInput{"InfinityIsIgnored", std::numeric_limits<double>::infinity(), 3}),
                         test::RowName());

// Advance moves the clock and runs one frame, Frame runs one without moving it: three frames and
// 0.5 seconds. Run then covers 1 second in steps of 0.25, four more frames, for a total of 7 and
// 1.5 seconds.
TEST(FrameClockTest, EngineFramesAdvanceTheClockOncePerFrame) {
  test::TestEngine te;
  auto& clock = te.engine().clock();
  te.Advance(0.25);
  te.Advance(0.25);
  te.Frame();
  EXPECT_EQ(clock.frameCount(), 3);
  EXPECT_DOUBLE_EQ(clock.time(), 0.5);
  EXPECT_DOUBLE_EQ(clock.deltaTime(), 0) << "a frame without time passing has no delta";
  te.Run(1, 0.25);
  EXPECT_EQ(clock.frameCount(), 7);
  EXPECT_DOUBLE_EQ(clock.time(), 1.5);
}

TEST(SteadyClockTest, NeverGoesBackAndUtcIsTheSystemClock) {
  engine::SteadyClock clock;
  double last = clock.Seconds();
  EXPECT_GE(last, 0);
  for (int i = 0; i < 1000; ++i) {
    const double now = clock.Seconds();
    // Equal readings are allowed, because two calls can fall within one tick of the clock.
    EXPECT_GE(now, last);
    last = now;
  }
  // Reading the system clock before and after brackets the value, so no tolerance is needed.
  const auto before = system_clock::now();
  const auto utc = clock.Utc();
  const auto after = system_clock::now();
  EXPECT_LE(before, utc);
  EXPECT_LE(utc, after);
}

}  // namespace
