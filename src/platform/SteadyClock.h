// The real clock: a steady clock for elapsed time and the system clock for UTC.
#pragma once

#include <chrono>

#include "platform/ClockSource.h"

namespace engine {

class SteadyClock : public ClockSource {
 public:
  SteadyClock() : start_(std::chrono::steady_clock::now()) {}
  double Seconds() const override {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  }
  WallTime Utc() const override { return std::chrono::system_clock::now(); }

 private:
  std::chrono::steady_clock::time_point start_;
};

}  // namespace engine
