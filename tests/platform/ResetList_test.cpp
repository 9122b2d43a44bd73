// The reset list: static events lose their subscribers and static values return to their defaults
// when a new runtime starts.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/Device.h"
#include "platform/Event.h"
#include "platform/Log.h"
#include "platform/ResetList.h"
#include "support/LogCapture.h"

namespace {

using engine::ResetList;
using engine::Resettable;
using engine::StaticEvent;

StaticEvent<void(int)> g_changed;
Resettable<int> g_count{5};
Resettable<std::string> g_name{std::string("initial")};
Resettable<bool> g_flag;
Resettable<std::vector<int>> g_list{std::vector<int>{1, 2}};

TEST(ResetListTest, RunAllClearsStaticEventsAndTheirSubscriptionsBecomeNoOps) {
  int calls = 0;
  auto sub = g_changed.Subscribe([&](int) { ++calls; });
  g_changed.Raise(1);
  ResetList::RunAll();
  EXPECT_FALSE(g_changed.HasSubscribers());
  g_changed.Raise(2);
  EXPECT_EQ(calls, 1);
  auto fresh = g_changed.Subscribe([&](int n) { calls += n; });
  sub.Reset();  // the old subscription must not touch the new one
  g_changed.Raise(10);
  EXPECT_EQ(calls, 11);
  fresh.Reset();
}

TEST(ResetListTest, RunAllBringsEveryResettableBackToItsInitialValue) {
  g_count = 42;
  g_name = "changed";
  g_flag = true;
  g_list->push_back(3);
  EXPECT_EQ(g_count.get(), 42);
  ResetList::RunAll();
  EXPECT_EQ(g_count.get(), 5);
  EXPECT_EQ(g_name.get(), "initial");
  EXPECT_FALSE(g_flag.get());
  EXPECT_EQ(g_list.get(), (std::vector<int>{1, 2}));
  // Reset again after a second round of changes: the default itself was not changed by the first.
  g_count = 7;
  g_list->clear();
  ResetList::RunAll();
  EXPECT_EQ(g_count.get(), 5);
  EXPECT_EQ(g_list.get(), (std::vector<int>{1, 2}));
}

TEST(ResetListTest, RunAllResetsTheEngineCoresOwnStatics) {
  engine::Device::SetReachable(false);
  engine::Device::SetModel("phone");
  engine::Log::SetEnabled(false);
  engine::Log::AddSecret("hunter2");
  ResetList::RunAll();
  EXPECT_TRUE(engine::Device::IsReachable());
  EXPECT_EQ(engine::Device::Model(), "");
  EXPECT_TRUE(engine::Log::Enabled());
  EXPECT_EQ(engine::Log::Redact("hunter2"), "hunter2");
}

TEST(ResetListTest, ResetsRunInReverseOrderOfRegistration) {
  static std::string order;
  static const bool registered = [] {
    ResetList::Add([] { order += "first "; });
    ResetList::Add([] { order += "second "; });
    return true;
  }();
  ASSERT_TRUE(registered);
  order.clear();
  ResetList::RunAll();
  EXPECT_EQ(order, "second first ");
}

TEST(ResetListTest, ResettablesAndStaticEventsThatAreGoneAreNoLongerReset) {
  // A reset registered by an object that has been destroyed must not run on its memory.
  for (int i = 0; i < 3; ++i) {
    auto value = std::make_unique<Resettable<std::string>>(std::string(64, 'x'));
    auto event = std::make_unique<StaticEvent<void()>>();
    auto sub = event->Subscribe([] {});
    *value = std::string(64, 'y');
    ResetList::RunAll();
    EXPECT_EQ(value->get(), std::string(64, 'x'));
    EXPECT_FALSE(event->HasSubscribers());
  }
  ResetList::RunAll();
  SUCCEED() << "no reset touched a destroyed object";
}

}  // namespace
