// Frame tasks: the waits, stopping, ending with the owner, nested tasks and failures.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/Engine.h"
#include "platform/Handle.h"
#include "platform/Node.h"
#include "platform/Task.h"
#include "Probe.h"
#include "support/LogCapture.h"
#include "support/RowName.h"
#include "support/TestEngine.h"

namespace {

using coretest::Journal;
using engine::Component;
using engine::Handle;
using engine::Node;
using engine::NextFrame;
using engine::Task;
using engine::TaskId;
using engine::WaitRealSeconds;
using engine::WaitSeconds;
using engine::WaitUntil;

// Notes its release in the journal, so a test sees when the coroutine frame holding it went away.
class Guard {
 public:
  Guard(Journal& journal, std::string name) : journal_(&journal), name_(std::move(name)) {}
  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;
  ~Guard() { journal_->Add(name_ + ".released"); }

 private:
  Journal* journal_;
  std::string name_;
};

// A component that only owns tasks and notes its own destruction.
class Owner : public Component {
 public:
  explicit Owner(Journal& journal) : journal_(journal) {}
  ~Owner() override { journal_.Add("~Owner"); }
  void OnDestroy() override { journal_.Add("OnDestroy"); }
  std::function<void(Owner&)> onUpdate;
  void Update() override {
    if (onUpdate) onUpdate(*this);
  }

 private:
  Journal& journal_;
};

Task Steps(Journal& j, std::string name, int count) {
  Guard guard(j, name);
  for (int i = 0; i < count; ++i) {
    j.Add(name + std::to_string(i));
    co_await NextFrame();
  }
  j.Add(name + ".end");
}

Task AfterSeconds(Journal& j, double seconds) {
  Guard guard(j, "wait");
  co_await WaitSeconds(seconds);
  j.Add("done");
}

Task AfterRealSeconds(Journal& j, double seconds) {
  co_await WaitRealSeconds(seconds);
  j.Add("done");
}

class TaskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    node = te.engine().CreateNode("n");
    owner = node->AddComponent<Owner>(journal);
  }
  engine::Engine& engine() { return te.engine(); }
  size_t running() { return engine().tasks().size(); }

  // The journal outlives the engine: components note their destruction at shutdown.
  Journal journal;
  test::TestEngine te;
  Node* node = nullptr;
  Owner* owner = nullptr;
};

TEST_F(TaskTest, RunsAtOnceToItsFirstWaitThenOneStepPerFrame) {
  owner->StartTask(Steps(journal, "s", 3));
  EXPECT_EQ(journal.Take(), "s0");
  te.Frame();
  EXPECT_EQ(journal.Take(), "s1");
  te.Frame();
  EXPECT_EQ(journal.Take(), "s2");
  te.Frame();
  EXPECT_EQ(journal.Take(), "s.end s.released");
  EXPECT_EQ(running(), 0u);
  te.Frame();
  EXPECT_EQ(journal.Take(), "");
}

TEST_F(TaskTest, TaskStartedDuringAFrameResumesOnALaterFrame) {
  owner->onUpdate = [&](Owner& self) {
    self.onUpdate = {};
    self.StartTask(Steps(journal, "s", 2));
  };
  te.Frame();
  EXPECT_EQ(journal.Take(), "s0") << "the next frame has not come yet";
  te.Frame();
  EXPECT_EQ(journal.Take(), "s1");
  te.Frame();
  EXPECT_EQ(journal.Take(), "s.end s.released");
}

TEST_F(TaskTest, ZeroSecondWaitStartedDuringAFrameStillWaitsForTheNextFrame) {
  owner->onUpdate = [&](Owner& self) {
    self.onUpdate = {};
    self.StartTask(AfterSeconds(journal, 0));
  };
  te.Advance(0.1);
  EXPECT_EQ(journal.Take(), "");
  te.Advance(0.1);
  EXPECT_EQ(journal.Take(), "done wait.released");
}

// WaitSeconds runs on scaled frame time: a table of time scales and the real steps taken.
struct ScaledCase {
  const char* name;
  double scale;
  double wait;
  std::vector<double> steps;  // real seconds per frame
  size_t doneAfterFrame;      // 1-based frame at which the task resumes; 0 = never within the steps
};

class ScaledWaitTable : public TaskTest, public ::testing::WithParamInterface<ScaledCase> {};

TEST_P(ScaledWaitTable, ResumesWhenScaledTimeReachesTheWait) {
  const auto& c = GetParam();
  engine().clock().SetTimeScale(c.scale);
  owner->StartTask(AfterSeconds(journal, c.wait));
  size_t doneAt = 0;
  for (size_t i = 0; i < c.steps.size(); ++i) {
    te.Advance(c.steps[i]);
    if (doneAt == 0 && journal.Count("done") > 0) doneAt = i + 1;
  }
  EXPECT_EQ(doneAt, c.doneAfterFrame);
}

INSTANTIATE_TEST_SUITE_P(
    Scales, ScaledWaitTable,
    ::testing::Values(ScaledCase{"NormalJustBefore", 1, 30, {29.99}, 0},
                      ScaledCase{"NormalJustAfter", 1, 30, {29.99, 0.02}, 2},
                      ScaledCase{"NormalExactly", 1, 2, {1, 1}, 2},
                      ScaledCase{"DoubleSpeed", 2, 2, {0.5, 0.5, 0.5}, 2},
                      ScaledCase{"HalfSpeed", 0.5, 1, {1, 0.5, 0.5}, 3},
                      ScaledCase{"PausedNeverFinishes", 0, 1, {5, 5, 5}, 0}),
    test::RowName());

TEST_F(TaskTest, ScaledWaitPausesAtTimeScaleZeroAndGoesOnAfterwards) {
  owner->StartTask(AfterSeconds(journal, 1));
  te.Advance(0.5);
  engine().clock().SetTimeScale(0);
  te.Run(10, 1);
  EXPECT_EQ(journal.Count("done"), 0u);
  engine().clock().SetTimeScale(1);
  te.Advance(0.4);
  EXPECT_EQ(journal.Count("done"), 0u);
  te.Advance(0.2);
  EXPECT_EQ(journal.Count("done"), 1u);
}

TEST_F(TaskTest, RealTimeWaitIgnoresTheTimeScale) {
  engine().clock().SetTimeScale(0);
  owner->StartTask(AfterRealSeconds(journal, 1));
  te.Advance(0.99);
  EXPECT_EQ(journal.Count("done"), 0u);
  te.Advance(0.02);
  EXPECT_EQ(journal.Count("done"), 1u);
}

TEST_F(TaskTest, WaitUntilChecksItsConditionEveryFrame) {
  int checks = 0;
  bool ready = false;
  auto task = [&]() -> Task {
    co_await WaitUntil([&] {
      ++checks;
      return ready;
    });
    journal.Add("done");
  };
  owner->StartTask(task());
  te.Frame();
  te.Frame();
  EXPECT_EQ(checks, 2);
  EXPECT_EQ(journal.Count("done"), 0u);
  ready = true;
  te.Frame();
  EXPECT_EQ(journal.Count("done"), 1u);
  te.Frame();
  EXPECT_EQ(checks, 3) << "no checks after the task ended";
}

TEST_F(TaskTest, StoppedTaskReleasesWhatItHeldAndNeverContinues) {
  const TaskId id = owner->StartTask(Steps(journal, "s", 5));
  owner->StartTask(Steps(journal, "t", 5));
  te.Frame();
  journal.Clear();
  owner->StopTask(id);
  EXPECT_EQ(journal.Take(), "s.released");
  te.Frame();
  EXPECT_EQ(journal.Take(), "t2") << "the other task goes on";
  owner->StopTask(id);  // stopping again is harmless
  owner->StopTask(12345);
  EXPECT_EQ(running(), 1u);
}

TEST_F(TaskTest, TaskCanStopItselfById) {
  TaskId id = 0;
  auto task = [&]() -> Task {
    Guard guard(journal, "g");
    co_await NextFrame();
    owner->StopTask(id);
    journal.Add("after stop");
    co_await NextFrame();
    journal.Add("never");
  };
  id = owner->StartTask(task());
  te.Frame();
  EXPECT_EQ(journal.Take(), "after stop g.released");
  te.Frame();
  EXPECT_EQ(journal.Take(), "");
  EXPECT_EQ(running(), 0u);
}

TEST_F(TaskTest, TaskEndsWithItsOwnerBeforeTheOwnerIsGone) {
  owner->StartTask(Steps(journal, "s", 100));
  journal.Clear();
  engine().Destroy(node);
  te.Frame();
  // An owner on its way out no longer resumes its tasks; the destroy at the end of the frame then
  // releases them while the owner still exists.
  EXPECT_EQ(journal.Take(), "OnDestroy s.released ~Owner");
  EXPECT_EQ(running(), 0u);
}

TEST_F(TaskTest, TaskEndsWhenItsOwnComponentAloneIsDestroyed) {
  owner->StartTask(Steps(journal, "s", 100));
  journal.Clear();
  engine().Destroy(owner);
  te.Frame();
  EXPECT_EQ(journal.Take(), "OnDestroy s.released ~Owner");
  EXPECT_EQ(running(), 0u);
}

TEST_F(TaskTest, StopAllTasksEndsOnlyThisOwnersTasks) {
  Owner* other = node->AddComponent<Owner>(journal);
  owner->StartTask(Steps(journal, "a", 100));
  owner->StartTask(Steps(journal, "b", 100));
  other->StartTask(Steps(journal, "c", 100));
  journal.Clear();
  owner->StopAllTasks();
  EXPECT_EQ(journal.Take(), "a.released b.released");
  te.Frame();
  EXPECT_EQ(journal.Take(), "c1");
}

TEST_F(TaskTest, TaskCanStartAnotherTask) {
  auto outer = [&]() -> Task {
    journal.Add("outer0");
    owner->StartTask(Steps(journal, "inner", 2));
    journal.Add("outer1");
    co_await NextFrame();
    journal.Add("outer2");
  };
  owner->StartTask(outer());
  EXPECT_EQ(journal.Take(), "outer0 inner0 outer1");
  te.Frame();
  EXPECT_EQ(journal.Take(), "outer2 inner1");
  te.Frame();
  EXPECT_EQ(journal.Take(), "inner.end inner.released");
}

TEST_F(TaskTest, ManyTasksStartedFromTasksAllRun) {
  int finished = 0;
  std::function<Task(int)> spawn = [&](int depth) -> Task {
    if (depth < 6) {
      owner->StartTask(spawn(depth + 1));
      owner->StartTask(spawn(depth + 1));
    }
    co_await NextFrame();
    ++finished;
  };
  owner->StartTask(spawn(0));
  te.Frame();
  EXPECT_EQ(finished, 127);
  EXPECT_EQ(running(), 0u);
}

TEST_F(TaskTest, TaskThatDestroysItsOwnOwnerEndsAtTheEndOfTheFrame) {
  auto task = [&]() -> Task {
    Guard guard(journal, "g");
    co_await NextFrame();
    owner->engine().Destroy(node);
    journal.Add("asked");
    co_await NextFrame();
    journal.Add("never");
  };
  Handle<Node> handle(node);
  owner->StartTask(task());
  te.Frame();
  EXPECT_EQ(journal.Take(), "asked OnDestroy g.released ~Owner");
  EXPECT_FALSE(handle);
  te.Frame();
  EXPECT_EQ(journal.Take(), "");
}

TEST_F(TaskTest, TaskThatDestroysItsOwnerAtOnceStopsAtItsNextWait) {
  auto task = [&]() -> Task {
    Guard guard(journal, "g");
    co_await NextFrame();
    owner->engine().DestroyImmediate(node);
    journal.Add("still running");
    co_await NextFrame();
    journal.Add("never");
  };
  owner->StartTask(task());
  te.Frame();
  EXPECT_EQ(journal.Take(), "OnDestroy ~Owner still running g.released");
  EXPECT_EQ(running(), 0u);
  te.Frame();
  EXPECT_EQ(journal.Take(), "");
}

TEST_F(TaskTest, ReleasingATaskMayStartAndStopOthers) {
  // A guard whose release starts a task: stopping or destroying must cope with tasks added meanwhile.
  struct Restarter {
    std::function<void()> onRelease;
    ~Restarter() { onRelease(); }
  };
  Owner* other = node->AddComponent<Owner>(journal);
  auto holder = [&]() -> Task {
    Restarter r{[&] {
      for (int i = 0; i < 64; ++i) other->StartTask(Steps(journal, "x", 1));
    }};
    co_await WaitSeconds(1000);
  };
  for (int i = 0; i < 8; ++i) owner->StartTask(holder());
  journal.Clear();
  owner->StopAllTasks();
  EXPECT_EQ(running(), 8u * 64u);
  te.Frame();
  EXPECT_EQ(running(), 0u);
  EXPECT_EQ(journal.Count("x.end"), 8u * 64u);
}

TEST_F(TaskTest, ExceptionInATaskIsLoggedAndEndsOnlyThatTask) {
  test::LogCapture log;
  auto failing = [&]() -> Task {
    Guard guard(journal, "g");
    co_await NextFrame();
    throw std::runtime_error("boom");
  };
  owner->StartTask(failing());
  owner->StartTask(Steps(journal, "s", 3));
  journal.Clear();
  te.Frame();
  EXPECT_EQ(journal.Take(), "g.released s1");
  EXPECT_EQ(log.Count("[error] frame task failed: boom"), 1u);
  EXPECT_EQ(running(), 1u);
  te.Frame();
  EXPECT_EQ(journal.Take(), "s2");
}

TEST_F(TaskTest, ExceptionBeforeTheFirstWaitIsLoggedAtStart) {
  test::LogCapture log;
  auto failing = []() -> Task {
    throw 42;
    co_return;
  };
  EXPECT_NO_THROW(owner->StartTask(failing()));
  EXPECT_EQ(log.Count("[error] frame task failed"), 1u);
  EXPECT_EQ(running(), 0u);
}

TEST_F(TaskTest, TaskOnANodeAskedToGoCannotStart) {
  Owner* second = node->AddComponent<Owner>(journal);
  engine().Destroy(second);
  EXPECT_EQ(second->StartTask(Steps(journal, "s", 1)), 0u);
  Owner loose(journal);
  EXPECT_EQ(loose.StartTask(Steps(journal, "t", 1)), 0u);
  EXPECT_EQ(journal.Take(), "") << "a refused task never runs";
  EXPECT_EQ(running(), 0u);
}

}  // namespace
