// The animator's frame: one bone's clip (position and rotation curves of 30 keys) sampled, and one
// Animator update of a 30-bone chain whose clip drives every bone's position and rotation, played
// steadily and while cross-fading between two such clips. The time is per Animator::Update; the
// "allocs" counter is the heap allocations per update (none are expected once the animator runs).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <memory>
#include <string>

#include "platform/Engine.h"
#include "platform/Node.h"
#include "platform/anim/Animator.h"
#include "platform/anim/StateMachine.h"
#include "support/TestEngine.h"

#include "support/AllocationWatch.h"

namespace {

using engine::AnimatedProperty;
using engine::AnimationClipAsset;
using engine::AnimationCurve;
using engine::Animator;
using engine::Node;
using engine::Quat;
using engine::StateMachine;

constexpr int kKeys = 30;

// A clip of `bones` bones down a chain "b0/b1/...", each swaying about y over 2 seconds.
std::shared_ptr<const AnimationClipAsset> Sway(std::string name, int bones, float amplitude) {
  auto clip = std::make_shared<AnimationClipAsset>(std::move(name));
  clip->length = 2;
  std::string path;
  for (int b = 0; b < bones; ++b) {
    path += (b ? "/b" : "b") + std::to_string(b);
    AnimationCurve position{path, AnimatedProperty::Position, "", {}, {}};
    AnimationCurve rotation{path, AnimatedProperty::Rotation, "", {}, {}};
    for (int k = 0; k < kKeys; ++k) {
      const float t = 2.0f * k / (kKeys - 1);
      position.times.push_back(t);
      rotation.times.push_back(t);
      const float s = std::sin(t * 3.14159265f + b);
      position.values.insert(position.values.end(), {0, 0.1f + 0.01f * s, 0});
      const Quat q = Quat::Euler(0, amplitude * s, 0);
      rotation.values.insert(rotation.values.end(), {q.x, q.y, q.z, q.w});
    }
    clip->curves.push_back(std::move(position));
    clip->curves.push_back(std::move(rotation));
  }
  return clip;
}

struct Rig {
  explicit Rig(int bones) {
    Node* parent = test.engine().CreateNode("body");
    root = parent;
    for (int b = 0; b < bones; ++b) parent = test.engine().CreateNode("b" + std::to_string(b), parent);
    const auto a = Sway("a", bones, 20), c = Sway("c", bones, -30);
    machine = StateMachine::Parse(
        R"({"parameters":[{"name":"go","kind":"bool"}],"states":[{"name":"A","clip":"a"},{"name":"C","clip":"c"}],
            "transitions":[{"from":"A","to":"C","duration":1e30,"conditions":[{"parameter":"go","mode":"if"}]}]})",
        "bench", [&](std::string_view n) { return n == "a" ? a : c; });
    animator = root->AddComponent<Animator>();
    animator->SetController(machine);
    test.Advance(1.0 / 60);  // each Update below then advances by this frame's 1/60 s
  }
  test::TestEngine test;
  Node* root;
  std::shared_ptr<const StateMachine> machine;
  Animator* animator;
};

void Run(benchmark::State& state, int bones, bool fading) {
  Rig rig(bones);
  if (fading) {
    rig.animator->SetBool("go", true);
    rig.animator->Update();
    if (!rig.animator->inTransition()) state.SkipWithError("no cross-fade");
  }
  const long before = test::AllocationWatch::count.load();
  for (auto _ : state) {
    rig.animator->Update();
    benchmark::DoNotOptimize(rig.root->child(0)->localRotation);
  }
  state.counters["bones"] = bones;
  state.counters["allocs"] =
      benchmark::Counter(static_cast<double>(test::AllocationWatch::count.load() - before), benchmark::Counter::kAvgIterations);
}

void BM_SampleOneBone(benchmark::State& state) { Run(state, 1, false); }
void BM_UpdateSkeleton30(benchmark::State& state) { Run(state, 30, false); }
void BM_UpdateSkeleton30CrossFade(benchmark::State& state) { Run(state, 30, true); }

BENCHMARK(BM_SampleOneBone);
BENCHMARK(BM_UpdateSkeleton30);
BENCHMARK(BM_UpdateSkeleton30CrossFade);

}  // namespace
