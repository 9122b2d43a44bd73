// One engine frame with 1,000 live Timers and 100 running ATimers: the steady state where none is
// due, and a frame in which one in ten of each fires.
#include <benchmark/benchmark.h>

#include "foundation/ATimer.h"
#include "foundation/TimerMgr.h"
#include "support/TestEngine.h"

namespace {

using Tool::Util::ATimer;
using Tool::Util::TimerMgr;

struct Scene {
  test::TestEngine t;
  int fired = 0;

  explicit Scene(bool oneInTenDue) {
    auto* mgr = t.engine().CreateNode("TimerMgr")->AddComponent<TimerMgr>();
    for (int i = 0; i < 1000; ++i) {
      const bool due = oneInTenDue && i % 10 == 0;
      mgr->CreateTimer([this] { ++fired; }, due ? 0.0f : 1e9f, -1);
    }
    for (int i = 0; i < 100; ++i) {
      const bool due = oneInTenDue && i % 10 == 0;
      ATimer::createTimer("countdown")->startTiming(due ? 0.001f : 1e9f, false, [this] { ++fired; }, nullptr, true,
                                                    true, false);
    }
    t.Advance(0.016);  // everything has started
  }
};

void BM_FrameNoneDue(benchmark::State& state) {
  Scene scene(false);
  for (auto _ : state) scene.t.Advance(0.016);
  benchmark::DoNotOptimize(scene.fired);
  if (scene.fired != 0) state.SkipWithError("a timer fired in the steady state");
}
BENCHMARK(BM_FrameNoneDue);

void BM_FrameOneInTenFires(benchmark::State& state) {
  Scene scene(true);
  const int before = scene.fired;
  for (auto _ : state) scene.t.Advance(0.016);
  const double perFrame = double(scene.fired - before) / double(state.iterations());
  state.counters["fired_per_frame"] = perFrame;
}
BENCHMARK(BM_FrameOneInTenFires);

}  // namespace
