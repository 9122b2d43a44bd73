#include "support/PumpUntil.h"

#include <thread>

namespace test {

bool PumpUntil(const std::function<void()>& step, const std::function<bool()>& done,
               std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    step();
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    // Leaves the cores to the I/O threads between polls; this times nothing.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

bool DrainUntil(engine::MainThreadQueue& queue, const std::function<bool()>& done,
                std::chrono::milliseconds limit) {
  return PumpUntil([&queue] { queue.Drain(); }, done, limit);
}

}  // namespace test
