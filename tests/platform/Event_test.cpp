// Events and subscriptions: raising, and handlers that change the list while a raise runs.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/Event.h"
#include "platform/Subscription.h"
#include "support/LogCapture.h"
#include "support/RowName.h"

namespace {

using engine::Event;
using engine::Subscription;

TEST(EventTest, RaiseWithoutSubscribersDoesNothing) {
  Event<void(int)> event;
  EXPECT_FALSE(event.HasSubscribers());
  event.Raise(1);
  event.Clear();
  event.Raise(2);
  EXPECT_FALSE(event.HasSubscribers());
}

TEST(EventTest, HandlersRunInSubscriptionOrderWithTheArguments) {
  Event<void(int, const std::string&)> event;
  std::vector<std::string> calls;
  // The returned subscriptions have to be kept in variables: a discarded one would be destroyed at
  // once and take its handler off the list before the raise.
  auto a = event.Subscribe([&](int n, const std::string& s) { calls.push_back("a" + std::to_string(n) + s); });
  auto b = event.Subscribe([&](int n, const std::string& s) { calls.push_back("b" + std::to_string(n) + s); });
  event.Raise(7, "x");
  EXPECT_EQ(calls, (std::vector<std::string>{"a7x", "b7x"}));
}

TEST(EventTest, EmptyHandlerGivesAnEmptySubscription) {
  Event<void()> event;
  Subscription s = event.Subscribe({});
  EXPECT_FALSE(s);
  EXPECT_FALSE(event.HasSubscribers());
  event.Raise();
}

TEST(EventTest, SubscriptionUnsubscribesWhenDestroyedResetOrReplaced) {
  Event<void()> event;
  int a = 0, b = 0, c = 0;
  {
    Subscription scoped = event.Subscribe([&] { ++a; });
    event.Raise();
  }
  Subscription reset = event.Subscribe([&] { ++b; });
  event.Raise();
  reset.Reset();
  reset.Reset();
  event.Raise();
  Subscription replaced = event.Subscribe([&] { ++c; });
  replaced = event.Subscribe([&] { c += 10; });
  // Only the second handler is left for `c`, so this raise and the one after the move add 10 each,
  // giving 20. A first handler that survived the assignment would make it 22, and a move that
  // cancelled the registration would leave 10.
  event.Raise();
  Subscription moved = std::move(replaced);
  event.Raise();
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 1);
  EXPECT_EQ(c, 20) << "the replaced subscription was cancelled, the moved one still counts";
  moved = Subscription();
  EXPECT_FALSE(event.HasSubscribers());
}

TEST(EventTest, SubscriptionOutlivingItsEventIsHarmless) {
  Subscription kept;
  int calls = 0;
  {
    Event<void()> event;
    kept = event.Subscribe([&] { ++calls; });
    event.Raise();
  }
  // A true value says only that the subscription has not been reset, not that its event still
  // exists. Reset must therefore cope with an event that is already gone.
  EXPECT_TRUE(kept);
  kept.Reset();
  EXPECT_FALSE(kept);
  EXPECT_EQ(calls, 1);
}

TEST(EventTest, ClearMakesSubscriptionsNoOpsButLaterOnesWork) {
  Event<void()> event;
  int old = 0, fresh = 0;
  // `first` stays alive across the Clear, so its later Reset must match its own registration and
  // not a position that `second` may have taken over.
  auto first = event.Subscribe([&] { ++old; });
  event.Clear();
  event.Raise();
  auto second = event.Subscribe([&] { ++fresh; });
  first.Reset();  // must not remove the new subscriber
  event.Raise();
  EXPECT_EQ(old, 0);
  EXPECT_EQ(fresh, 1);
}

// Handlers that change the event while it is being raised. Three handlers A, B, C are subscribed in
// that order; a case gives one of them an action, then the event is raised twice.
class Reentrancy {
 public:
  Event<void()> event;
  std::string calls;
  // Cases pick handlers by index: 0 is A, 1 is B, 2 is C. Being declared after `event`, the
  // subscriptions are destroyed before it.
  std::vector<Subscription> subs;  // A, B, C, then any added during a raise
  std::function<void(Reentrancy&, char)> action;
  // Raised by an action around a nested raise, so that it can tell the outer call of A from the
  // nested one and does not recurse without end.
  int depth = 0;

  void Handler(char name) {
    calls += name;
    if (action) action(*this, name);
  }
  void Add(char name) {
    subs.push_back(event.Subscribe([this, name] { Handler(name); }));
  }
  // Raises once and returns the handlers called, in order.
  std::string RaiseOnce() {
    // Cleared only here: a nested raise calls `event.Raise()` directly and so appends to the same
    // string as the outer one.
    calls.clear();
    event.Raise();
    return calls;
  }
};

struct ReentrancyCase {
  const char* name;
  std::function<void(Reentrancy&, char)> action;
  const char* firstRaise;
  const char* secondRaise;
};

class ReentrancyTable : public ::testing::TestWithParam<ReentrancyCase> {};

TEST_P(ReentrancyTable, FollowsTheRulesForChangesDuringARaise) {
  const auto& c = GetParam();
  Reentrancy r;
  r.Add('A');
  r.Add('B');
  r.Add('C');
  r.action = c.action;
  EXPECT_EQ(r.RaiseOnce(), c.firstRaise);
  r.action = {};
  EXPECT_EQ(r.RaiseOnce(), c.secondRaise);
}

// Runs `f` only the first time handler `who` is called.
std::function<void(Reentrancy&, char)> Once(char who, std::function<void(Reentrancy&)> f) {
  // Copying the returned function object copies `done` with it, so a test that copies its action
  // from the const parameter starts with the flag unset. The flag is set before `f` runs, which
  // keeps a nested raise from firing `f` again: in HandlerRaisesAgain, A raises, the nested run
  // adds ABC and the outer run goes on with BC, giving AABCBC.
  return [who, f, done = false](Reentrancy& r, char name) mutable {
    if (name != who || done) return;
    done = true;
    f(r);
  };
}

// The strings fix two rules: a handler removed before its turn is skipped in the running raise,
// and one added during a raise waits for the next. Removing C from A gives AB; adding D from A
// gives ABC, then ABCD.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReentrancyTable,
    ::testing::Values(
        ReentrancyCase{"NoChange", {}, "ABC", "ABC"},
        ReentrancyCase{"HandlerUnsubscribesItself", Once('A', [](Reentrancy& r) { r.subs[0].Reset(); }), "ABC",
                       "BC"},
        ReentrancyCase{"HandlerUnsubscribesALaterOne", Once('A', [](Reentrancy& r) { r.subs[2].Reset(); }), "AB",
                       "AB"},
        ReentrancyCase{"HandlerUnsubscribesAnEarlierOne", Once('C', [](Reentrancy& r) { r.subs[0].Reset(); }),
                       "ABC", "BC"},
        ReentrancyCase{"HandlerUnsubscribesEveryone",
                       Once('B',
                            [](Reentrancy& r) {
                              for (auto& s : r.subs) s.Reset();
                            }),
                       "AB", ""},
        ReentrancyCase{"HandlerSubscribesANewOne", Once('A', [](Reentrancy& r) { r.Add('D'); }), "ABC", "ABCD"},
        ReentrancyCase{"HandlerSubscribesAndUnsubscribesTheNewOne",
                       Once('A',
                            [](Reentrancy& r) {
                              r.Add('D');
                              r.subs.back().Reset();
                            }),
                       "ABC", "ABC"},
        ReentrancyCase{"HandlerClears", Once('B', [](Reentrancy& r) { r.event.Clear(); }), "AB", ""},
        ReentrancyCase{"HandlerClearsThenSubscribes",
                       Once('B',
                            [](Reentrancy& r) {
                              r.event.Clear();
                              r.Add('D');
                            }),
                       "AB", "D"},
        ReentrancyCase{"HandlerRaisesAgain", Once('A', [](Reentrancy& r) { r.event.Raise(); }), "AABCBC", "ABC"},
        ReentrancyCase{"NestedRaiseUnsubscribes",
                       [](Reentrancy& r, char name) {
                         // The outer A raises again at depth 1. The nested A does nothing, the
                         // nested B removes C, and the nested raise ends after AB. Back at depth 0
                         // the outer raise calls B and finds C gone, so the whole string is AABB.
                         if (name == 'A' && r.depth == 0) {
                           ++r.depth;
                           r.event.Raise();
                           --r.depth;
                         } else if (name == 'B' && r.depth == 1) {
                           r.subs[2].Reset();
                         }
                       },
                       "AABB", "AB"},
        ReentrancyCase{"NestedRaiseSeesOneAddedInTheOuterRaise",
                       [](Reentrancy& r, char name) {
                         // D was added after the outer raise began but before the nested one. The
                         // nested raise therefore calls ABCD, while the outer one goes on with B
                         // and C only: A, ABCD, BC.
                         if (name == 'A' && r.depth == 0) {
                           r.Add('D');
                           ++r.depth;
                           r.event.Raise();
                           --r.depth;
                         }
                       },
                       "AABCDBC", "ABCD"}),
    test::RowName());

TEST(EventTest, UnsubscribingDuringARaiseLeavesNoSlotBehind) {
  Event<void()> event;
  std::vector<Subscription> subs;
  int calls = 0;
  for (int i = 0; i < 100; ++i) {
    // `i` is captured by value because each handler needs its own index after the loop has moved
    // on; `subs` is captured by reference because it is still being filled.
    subs.push_back(event.Subscribe([&, i] {
      ++calls;
      subs[static_cast<size_t>(i)].Reset();
    }));
  }
  event.Raise();
  EXPECT_EQ(calls, 100);
  EXPECT_FALSE(event.HasSubscribers());
  event.Raise();
  EXPECT_EQ(calls, 100);
}

TEST(EventTest, HandlerThatThrowsIsLoggedAndTheOthersStillRun) {
  test::LogCapture log;
  Event<void()> event;
  int after = 0;
  // Subscribed before `good`, so `after` reaches 1 only if the raise goes on past the exception.
  auto bad = event.Subscribe([] { throw std::runtime_error("bad handler"); });
  auto good = event.Subscribe([&] { ++after; });
  EXPECT_NO_THROW(event.Raise());
  EXPECT_EQ(after, 1);
  EXPECT_EQ(log.Count("bad handler"), 1u);
  // The raise is over: unsubscribing removes the slot at once, as outside any raise.
  bad.Reset();
  EXPECT_NO_THROW(event.Raise());
  EXPECT_EQ(after, 2);
  EXPECT_EQ(log.Count("bad handler"), 1u);
}

TEST(EventTest, EventDestroyedByItsOwnHandlerEndsSafely) {
  auto event = std::make_unique<Event<void()>>();
  int calls = 0;
  auto killer = event->Subscribe([&] {
    ++calls;
    // Destroys the event while its Raise is still on the call stack. What the raise needs to reach
    // `other` must outlive the Event object, and both subscriptions are reset later with no event
    // left.
    event.reset();
  });
  auto other = event->Subscribe([&] { ++calls; });
  event->Raise();
  EXPECT_FALSE(event);
  EXPECT_EQ(calls, 2) << "the raise that was running completes";
  killer.Reset();
  other.Reset();
}

}  // namespace
