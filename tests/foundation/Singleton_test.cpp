/*
 * Exercises two kinds of single instance: a component that lives on an engine node, and a plain
 * object built at first access. For the component, Instance only looks while ForceInstance
 * creates, a second one is refused, and a destroy empties Instance at once although the teardown
 * waits for the end of the frame. The plain kind is checked for simultaneous first access and for
 * a constructor that throws. Its objects are held statically, so those tests first clear them with
 * ResetList::RunAll.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "foundation/ComponentSingleton.h"
#include "foundation/Singleton.h"
#include "platform/ResetList.h"
#include "platform/Task.h"
#include "support/LogCapture.h"
#include "support/TestEngine.h"

namespace {

class Registry : public Tool::Util::ComponentSingleton<Registry> {};

// Atomic because the constructor may run on whichever thread gets there first.
std::atomic<int> g_constructed{0};
class SlowPlain : public Tool::Util::Singleton<SlowPlain> {
 public:
  SlowPlain() {
    ++g_constructed;
    // Gives other threads a chance to ask for the instance while this constructor is still
    // running.
    std::this_thread::yield();
  }
  int value = 7;
};

// How many more constructions of Fragile throw; each failure uses one up.
int g_failuresLeft = 0;
class Fragile : public Tool::Util::Singleton<Fragile> {
 public:
  Fragile() {
    if (g_failuresLeft > 0) {
      --g_failuresLeft;
      throw std::runtime_error("not yet");
    }
  }
};

TEST(ComponentSingleton, InstanceIsEmptyUntilForcedAndForceCreatesOnce) {
  test::TestEngine t;
  EXPECT_EQ(Registry::Instance(), nullptr);
  EXPECT_FALSE(Registry::IsInitialized());
  Registry* first = Registry::ForceInstance();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(Registry::ForceInstance(), first);
  EXPECT_TRUE(Registry::IsInitialized());
  EXPECT_EQ(first->node()->name(), "");
  // One root node shows that the second ForceInstance did not create another.
  EXPECT_EQ(t.engine().rootCount(), 1u);
}

TEST(ComponentSingleton, DuplicateOnAnotherNodeIsRefusedAndItsNodeDestroyed) {
  test::TestEngine t;
  test::LogCapture log;
  auto* a = t.engine().CreateNode("a")->AddComponent<Registry>();
  // Held through a handle so that the node can still be asked about after the frame has destroyed
  // it.
  engine::Handle<engine::Node> bNode = t.engine().CreateNode("b");
  bNode->AddComponent<Registry>();
  EXPECT_EQ(Registry::Instance(), a);
  EXPECT_EQ(log.Count("Registry为单例对象，但是场景中存在多个Registry，已删除本对象"), 1u);
  t.Frame();
  EXPECT_FALSE(bNode);
  EXPECT_EQ(Registry::Instance(), a);
}

TEST(ComponentSingleton, DestroyEmptiesInstanceAndRaisesDeleteSingleOnce) {
  test::TestEngine t;
  int deleted = 0;
  auto* node = t.engine().CreateNode("a");
  node->AddComponent<Registry>();
  // Subscribed after the component is registered, because registration drops delete subscribers
  // that were added earlier.
  auto sub = Registry::SubscribeDeleteSingle([&] { ++deleted; });
  t.engine().Destroy(node);
  EXPECT_EQ(Registry::Instance(), nullptr) << "an instance on its way out is not handed out";
  EXPECT_FALSE(Registry::IsInitialized());
  EXPECT_EQ(deleted, 0) << "the destruction hook runs with the deferred teardown";
  t.Frame();
  EXPECT_EQ(Registry::Instance(), nullptr);
  EXPECT_EQ(deleted, 1);
}

// The registered instance is asked to go; until the end of the frame ForceInstance makes a new one
// rather than handing out the old, and the old one's teardown leaves the new one registered.
TEST(ComponentSingleton, ForceInstanceAfterAQueuedDestroyMakesANewInstanceThatStays) {
  test::TestEngine t;
  engine::Node* oldNode = t.engine().CreateNode("old");
  Registry* old = oldNode->AddComponent<Registry>();
  t.engine().Destroy(oldNode);
  Registry* fresh = Registry::ForceInstance();
  ASSERT_NE(fresh, nullptr);
  EXPECT_NE(fresh, old);
  EXPECT_NE(fresh->node(), oldNode);
  // Runs the old instance's teardown, which must not clear the registration that now belongs to
  // the new one.
  t.Frame();
  EXPECT_EQ(Registry::Instance(), fresh);
  EXPECT_EQ(Registry::ForceInstance(), fresh);
  EXPECT_EQ(t.engine().rootCount(), 1u);
}

// Notes the callbacks each instance gets, by node name, in a list that outlives the components.
std::vector<std::string> g_calls;
class Background : public Tool::Util::ComponentSingleton<Background> {
 public:
  void Start() override { Note("Start"); }
  void Update() override { Note("Update"); }
  void OnApplicationPause(bool paused) override { Note(paused ? "Pause" : "Resume"); }
  void OnApplicationQuit() override { Note("Quit"); }

 private:
  // The node name in front tells the instances apart, giving entries such as "first.Start" or
  // "dup.Update".
  void Note(const char* what) { g_calls.push_back(node()->name() + "." + what); }
};

// A refused duplicate stops at once: whether it is refused before the first frame or inside one,
// it never gets Start, Update, pause or quit, though its node's destruction waits for the frame end.
TEST(ComponentSingleton, RefusedDuplicateGetsNoStartUpdateOrPause) {
  for (const bool insideAFrame : {false, true}) {
    SCOPED_TRACE(insideAFrame ? "refused inside a frame" : "refused before a frame");
    test::TestEngine t;
    test::LogCapture log;
    // The list is global and would otherwise carry the calls of the first pass into the second.
    g_calls.clear();
    Background* first = t.engine().CreateNode("first")->AddComponent<Background>();
    engine::Handle<engine::Node> dupNode;
    auto makeDuplicate = [&] {
      dupNode = t.engine().CreateNode("dup");
      dupNode->AddComponent<Background>();
      // The app goes to the background in the same frame, before the destroy has run.
      t.engine().SetPaused(true);
    };
    if (insideAFrame) {
      // A task of the first instance makes the duplicate while the next frame runs.
      first->StartTask([](std::function<void()> make) -> engine::Task {
        // make is a parameter and not a capture: parameters are copied into the coroutine's own
        // frame, while captures belong to the temporary lambda, which is gone by the time the task
        // resumes.
        co_await engine::NextFrame();
        make();
      }(makeDuplicate));
      t.Frame();
    } else {
      makeDuplicate();
    }
    EXPECT_FALSE(dupNode) << "the duplicate's node reads as gone at once";
    t.Frame();
    // Comes before the checks so that calls made during shutdown are in the list too.
    t.engine().Shutdown();
    // A search backwards from position 0 can match only at the start, so this rejects entries that
    // begin with "dup.".
    for (const auto& call : g_calls) EXPECT_NE(call.rfind("dup.", 0), 0u) << call;
    EXPECT_EQ(std::count(g_calls.begin(), g_calls.end(), "first.Pause"), 1);
    EXPECT_EQ(std::count(g_calls.begin(), g_calls.end(), "first.Start"), 1);
    EXPECT_EQ(log.Count("Background为单例对象，但是场景中存在多个Background，已删除本对象"), 1u);
  }
}

TEST(ComponentSingleton, RejectedDuplicateRaisesNothingButDropsInitSubscribers) {
  test::TestEngine t;
  test::LogCapture log;
  int deleted = 0;
  auto* a = t.engine().CreateNode("a")->AddComponent<Registry>();
  auto delSub = Registry::SubscribeDeleteSingle([&] { ++deleted; });
  t.engine().CreateNode("b")->AddComponent<Registry>();
  // Added after the duplicate was refused but before its teardown. That teardown clears the init
  // subscribers, yet raises no delete event and leaves the registered instance alone.
  auto initSub = Registry::SubscribeInitComplte([] {});
  t.Frame();  // the duplicate's destruction runs here
  EXPECT_EQ(deleted, 0);
  EXPECT_EQ(Registry::Instance(), a);
  EXPECT_FALSE(Registry::InitComplte.HasSubscribers());
}

TEST(ComponentSingleton, DeleteSubscriberAddedBeforeRegistrationIsDropped) {
  test::TestEngine t;
  int deleted = 0, inits = 0;
  auto delSub = Registry::SubscribeDeleteSingle([&] { ++deleted; });
  auto initSub = Registry::SubscribeInitComplte([&] { ++inits; });
  auto* node = t.engine().CreateNode("a");
  node->AddComponent<Registry>();
  // Unlike delete subscribers, an init subscriber added beforehand is kept and called once at
  // registration.
  EXPECT_EQ(inits, 1);
  t.engine().Destroy(node);
  t.Frame();
  EXPECT_EQ(deleted, 0);
}

TEST(ComponentSingleton, NewRuntimeStartsWithoutInstance) {
  { test::TestEngine t; Registry::ForceInstance(); }
  // The first engine has ended with its scope, and the instance it forced must not show up in this
  // one.
  test::TestEngine t;
  EXPECT_EQ(Registry::Instance(), nullptr);
}

TEST(Singleton, ThreadsTouchingItFirstAtOnceGetOneObject) {
  // An object left from earlier use would be handed out again, and the count would stay at 0.
  engine::ResetList::RunAll();
  g_constructed = 0;
  std::atomic<bool> go{false};
  std::vector<SlowPlain*> seen(8, nullptr);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < seen.size(); ++i) {
    // i is captured by value because the loop goes on changing it. Each thread writes its own
    // element of seen, so no lock is needed, and the threads spin on go so that their first
    // accesses fall close together.
    threads.emplace_back([&, i] {
      while (!go) std::this_thread::yield();
      seen[i] = &SlowPlain::Instance();
    });
  }
  go = true;
  for (auto& th : threads) th.join();
  EXPECT_EQ(g_constructed, 1);
  for (auto* p : seen) EXPECT_EQ(p, seen[0]);
  engine::ResetList::RunAll();
  EXPECT_FALSE(SlowPlain::Exists());
  // After the reset the next access builds a second object, which takes the count to 2.
  EXPECT_EQ(SlowPlain::Instance().value, 7);
  EXPECT_EQ(g_constructed, 2);
}

TEST(Singleton, FailedConstructionLeavesItEmptyAndNextAccessRetries) {
  engine::ResetList::RunAll();
  // Exactly one construction fails: the first access throws and stores nothing, so the second runs
  // the constructor again and succeeds.
  g_failuresLeft = 1;
  EXPECT_THROW(Fragile::Instance(), std::runtime_error);
  EXPECT_FALSE(Fragile::Exists());
  EXPECT_NO_THROW(Fragile::Instance());
  EXPECT_TRUE(Fragile::Exists());
}

}  // namespace
