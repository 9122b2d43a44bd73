/*
 * Drives an engine by hand-moved time, running the reset list before it is built and after it is
 * destroyed.
 */
#include "support/TestEngine.h"

#include <chrono>

#include "platform/ResetList.h"

namespace test {

TestEngine::TestEngine() : TestEngine(std::chrono::system_clock::now()) {}

TestEngine::TestEngine(engine::ClockSource::WallTime start) {
  engine::ResetList::RunAll();
  auto clock = std::make_unique<engine::ManualClock>(start);
  // Taken before the move below hands the clock's ownership to the engine.
  clock_ = clock.get();
  engine_ = std::make_unique<engine::Engine>(std::move(clock));
}

TestEngine::~TestEngine() {
  engine_.reset();
  engine::ResetList::RunAll();
}

void TestEngine::Advance(double seconds) {
  clock_->Advance(seconds);
  engine_->Frame();
}

void TestEngine::Run(double seconds, double step) {
  const double end = clock_->Seconds() + seconds;
  // The tolerance stops rounding from adding a sliver frame; Run(0.25, 0.1) steps 0.1, 0.1, 0.05.
  while (clock_->Seconds() + 1e-9 < end) {
    const double left = end - clock_->Seconds();
    Advance(left < step ? left : step);
  }
}

}  // namespace test
