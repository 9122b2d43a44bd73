// Where an engine's time comes from: seconds since the engine started, and the UTC wall clock.
#pragma once

#include <chrono>

namespace engine {

class ClockSource {
 public:
  using WallTime = std::chrono::system_clock::time_point;
  virtual ~ClockSource() = default;
  virtual double Seconds() const = 0;
  virtual WallTime Utc() const = 0;
};

}  // namespace engine
