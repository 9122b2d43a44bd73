#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "foundation/ComponentSingleton.h"
#include "foundation/Singleton.h"
#include "platform/ResetList.h"
#include "support/LogCapture.h"
#include "support/TestEngine.h"

namespace {

class Registry : public Tool::Util::ComponentSingleton<Registry> {};

std::atomic<int> g_constructed{0};
class SlowPlain : public Tool::Util::Singleton<SlowPlain> {
 public:
  SlowPlain() {
    ++g_constructed;
    std::this_thread::yield();
  }
  int value = 7;
};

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
  EXPECT_EQ(t.engine().rootCount(), 1u);
}

TEST(ComponentSingleton, DuplicateOnAnotherNodeIsRefusedAndItsNodeDestroyed) {
  test::TestEngine t;
  test::LogCapture log;
  auto* a = t.engine().CreateNode("a")->AddComponent<Registry>();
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
  auto sub = Registry::SubscribeDeleteSingle([&] { ++deleted; });
  t.engine().Destroy(node);
  EXPECT_NE(Registry::Instance(), nullptr) << "destroy is deferred to the end of the frame";
  t.Frame();
  EXPECT_EQ(Registry::Instance(), nullptr);
  EXPECT_EQ(deleted, 1);
}

TEST(ComponentSingleton, RejectedDuplicateRaisesNothingButDropsInitSubscribers) {
  test::TestEngine t;
  test::LogCapture log;
  int deleted = 0;
  auto* a = t.engine().CreateNode("a")->AddComponent<Registry>();
  auto delSub = Registry::SubscribeDeleteSingle([&] { ++deleted; });
  t.engine().CreateNode("b")->AddComponent<Registry>();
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
  EXPECT_EQ(inits, 1);
  t.engine().Destroy(node);
  t.Frame();
  EXPECT_EQ(deleted, 0);
}

TEST(ComponentSingleton, NewRuntimeStartsWithoutInstance) {
  { test::TestEngine t; Registry::ForceInstance(); }
  test::TestEngine t;
  EXPECT_EQ(Registry::Instance(), nullptr);
}

TEST(Singleton, ThreadsTouchingItFirstAtOnceGetOneObject) {
  engine::ResetList::RunAll();
  g_constructed = 0;
  std::atomic<bool> go{false};
  std::vector<SlowPlain*> seen(8, nullptr);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < seen.size(); ++i) {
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
  EXPECT_EQ(SlowPlain::Instance().value, 7);
  EXPECT_EQ(g_constructed, 2);
}

TEST(Singleton, FailedConstructionLeavesItEmptyAndNextAccessRetries) {
  engine::ResetList::RunAll();
  g_failuresLeft = 1;
  EXPECT_THROW(Fragile::Instance(), std::runtime_error);
  EXPECT_FALSE(Fragile::Exists());
  EXPECT_NO_THROW(Fragile::Instance());
  EXPECT_TRUE(Fragile::Exists());
}

}  // namespace
