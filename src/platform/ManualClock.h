// A clock that moves only when told: tests and manual-clock runtimes advance it. The wall clock is
// the start time plus the elapsed seconds, so a signed date or a time stamp is reproducible.
// A step back in time is treated as no step.
#pragma once

#include <chrono>

#include "platform/ClockSource.h"

namespace engine {

class ManualClock : public ClockSource {
 public:
  explicit ManualClock(WallTime start = std::chrono::system_clock::now()) : start_(start) {}

  double Seconds() const override { return seconds_; }
  WallTime Utc() const override {
    return start_ + std::chrono::duration_cast<std::chrono::system_clock::duration>(
                        std::chrono::duration<double>(seconds_));
  }

  void Set(double seconds) {
    if (seconds > seconds_) seconds_ = seconds;
  }
  void Advance(double seconds) {
    if (seconds > 0) seconds_ += seconds;
  }
  void SetStart(WallTime start) { start_ = start; }

 private:
  WallTime start_;
  double seconds_ = 0;
};

}  // namespace engine
