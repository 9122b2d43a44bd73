// The frame clock of an engine: scaled frame time and delta taken at the start of each frame, the
// time scale, real time since start-up, and the UTC wall clock. Read on the main thread.
#pragma once

#include <cmath>

#include "platform/ClockSource.h"

namespace engine {

class FrameClock {
 public:
  explicit FrameClock(const ClockSource& source) : source_(&source) {}

  // Called by the engine at the start of each frame.
  void BeginFrame() {
    const double real = source_->Seconds();
    unscaledDelta_ = real > lastReal_ ? real - lastReal_ : 0;
    lastReal_ = real;
    delta_ = unscaledDelta_ * timeScale_;
    time_ += delta_;
    ++frameCount_;
  }

  // Scaled seconds since start-up, as of the start of the current frame.
  double time() const { return time_; }
  double deltaTime() const { return delta_; }
  double unscaledDeltaTime() const { return unscaledDelta_; }
  double timeScale() const { return timeScale_; }
  // A negative scale is 0; a scale that is not a finite number is ignored.
  void SetTimeScale(double scale) {
    if (std::isfinite(scale)) timeScale_ = scale < 0 ? 0 : scale;
  }
  // Real seconds since start-up, read now.
  double realtimeSinceStartup() const { return source_->Seconds(); }
  ClockSource::WallTime UtcNow() const { return source_->Utc(); }
  long frameCount() const { return frameCount_; }

 private:
  const ClockSource* source_;
  double lastReal_ = 0;
  double time_ = 0;
  double delta_ = 0;
  double unscaledDelta_ = 0;
  double timeScale_ = 1;
  long frameCount_ = 0;
};

}  // namespace engine
