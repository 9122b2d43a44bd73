// A headless engine on a manual clock for tests: Advance(seconds) moves time and runs one frame.
// Runs the reset list first, so every test starts from the class defaults.
#pragma once

#include <memory>

#include "platform/Engine.h"
#include "platform/ManualClock.h"

namespace test {

class TestEngine {
 public:
  TestEngine();
  explicit TestEngine(engine::ClockSource::WallTime start);
  ~TestEngine();

  engine::Engine& engine() { return *engine_; }
  engine::ManualClock& clock() { return *clock_; }
  double now() const { return clock_->Seconds(); }

  // Moves the clock forward and runs one frame.
  void Advance(double seconds);
  // Runs one frame without moving time.
  void Frame() { engine_->Frame(); }
  // Advances in steps of `step` seconds until `seconds` have passed, one frame per step.
  void Run(double seconds, double step = 0.1);

 private:
  engine::ManualClock* clock_;
  std::unique_ptr<engine::Engine> engine_;
};

}  // namespace test
