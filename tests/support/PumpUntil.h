// Waiting on real socket traffic in tests: run one step of the main thread (drain the queue, or run a
// frame) until a condition holds or a generous wall-time bound passes. Call on the test's main thread.
#pragma once

#include <chrono>
#include <functional>

#include "platform/MainThreadQueue.h"

namespace test {

// Bound for every wait on loopback I/O: generous, so the tests hold on two loaded cores under ASan.
inline constexpr std::chrono::milliseconds kIoWait{20000};

// Returns whether `done` held before `limit` passed; `done` is checked after every step.
bool PumpUntil(const std::function<void()>& step, const std::function<bool()>& done,
               std::chrono::milliseconds limit = kIoWait);
bool DrainUntil(engine::MainThreadQueue& queue, const std::function<bool()>& done,
                std::chrono::milliseconds limit = kIoWait);

}  // namespace test
