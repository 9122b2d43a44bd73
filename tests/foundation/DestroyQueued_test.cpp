// A one-shot countdown that ends reads as gone through its handle in the frame it ends, so an owner
// that tests its handle later in that frame makes a new countdown instead of reusing a dying one.
#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

#include "foundation/ATimer.h"
#include "platform/Component.h"
#include "platform/Handle.h"
#include "platform/Node.h"
#include "support/TestEngine.h"

namespace {

using Tool::Util::ATimer;

// Runs a check in its Update; created after the timer, it updates after it in the same frame.
class Checker : public engine::Component {
 public:
  std::function<void()> check;
  void Update() override {
    if (check) check();
  }
};

TEST(DestroyQueued, OneShotTimerReadsAsGoneInTheFrameItCompletes) {
  test::TestEngine t;
  engine::Handle<ATimer> timer(ATimer::createTimer("IdleEventClickTimer"));
  int completed = 0;
  timer->startTiming(2, false, [&] { ++completed; });
  auto* checker = t.engine().CreateNode("owner")->AddComponent<Checker>();
  // Per frame: completions so far, and whether the handle read as alive after the timer's Update.
  std::vector<std::pair<int, bool>> seen;
  checker->check = [&] { seen.emplace_back(completed, static_cast<bool>(timer)); };
  t.Advance(1.0);
  t.Advance(1.0);  // exactly 2 s: not yet past the target
  t.Advance(0.5);  // past it: completes in this frame
  const std::vector<std::pair<int, bool>> expected = {{0, true}, {0, true}, {1, false}};
  EXPECT_EQ(seen, expected) << "the ended timer must not read as alive until the frame ends";
  checker->check = {};
  // A new countdown made in that frame is a separate, running one that completes on its own.
  engine::Handle<ATimer> next(ATimer::createTimer("IdleEventClickTimer"));
  next->startTiming(2, false, [&] { ++completed; });
  t.Run(2.5, 0.5);
  EXPECT_EQ(completed, 2);
  EXPECT_FALSE(timer);
  EXPECT_EQ(t.engine().FindRoot("IdleEventClickTimer"), nullptr);
}

}  // namespace
