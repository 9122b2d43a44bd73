// The main-thread queue: posts from real threads, order per thread, draining and clearing.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/MainThreadQueue.h"
#include "platform/Node.h"
#include "support/LogCapture.h"
#include "support/TestEngine.h"

namespace {

using engine::MainThreadQueue;

constexpr int kThreads = 6;
constexpr int kPostsPerThread = 2000;

// Checks that every thread's posts ran exactly once and in the order each thread posted them.
void ExpectInOrderPerThread(const std::vector<std::pair<int, int>>& ran, int threads, int perThread) {
  std::vector<int> next(static_cast<size_t>(threads), 0);
  for (const auto& [thread, seq] : ran) {
    ASSERT_EQ(seq, next[static_cast<size_t>(thread)]) << "thread " << thread;
    ++next[static_cast<size_t>(thread)];
  }
  for (int t = 0; t < threads; ++t) EXPECT_EQ(next[static_cast<size_t>(t)], perThread) << "thread " << t;
}

TEST(MainThreadQueueTest, PostsFromSeveralThreadsRunInOrderPerThreadAtDrain) {
  MainThreadQueue queue;
  std::vector<std::pair<int, int>> ran;  // touched only by the draining (this) thread
  std::vector<std::thread> threads;
  std::atomic<int> ready{0};
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      ++ready;
      while (ready.load() < kThreads) std::this_thread::yield();
      for (int i = 0; i < kPostsPerThread; ++i) queue.Post([&ran, t, i] { ran.emplace_back(t, i); });
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_TRUE(ran.empty()) << "nothing runs before the drain";
  EXPECT_EQ(queue.pending(), static_cast<size_t>(kThreads * kPostsPerThread));
  queue.Drain();
  EXPECT_EQ(queue.pending(), 0u);
  ExpectInOrderPerThread(ran, kThreads, kPostsPerThread);
}

TEST(MainThreadQueueTest, DrainingWhileThreadsPostLosesNothingAndKeepsOrder) {
  MainThreadQueue queue;
  std::vector<std::pair<int, int>> ran;
  std::atomic<int> done{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kPostsPerThread; ++i) queue.Post([&ran, t, i] { ran.emplace_back(t, i); });
      ++done;
    });
  }
  while (done.load() < kThreads) queue.Drain();
  for (auto& th : threads) th.join();
  queue.Drain();
  ExpectInOrderPerThread(ran, kThreads, kPostsPerThread);
}

TEST(MainThreadQueueTest, WorkPostedDuringADrainRunsAtTheNextDrain) {
  MainThreadQueue queue;
  std::string ran;
  queue.Post([&] {
    ran += "a";
    queue.Post([&] {
      ran += "c";
      queue.Post([&] { ran += "d"; });
    });
  });
  queue.Post([&] { ran += "b"; });
  queue.Drain();
  EXPECT_EQ(ran, "ab");
  EXPECT_EQ(queue.pending(), 1u);
  queue.Drain();
  EXPECT_EQ(ran, "abc");
  queue.Drain();
  EXPECT_EQ(ran, "abcd");
  queue.Drain();
  EXPECT_EQ(ran, "abcd");
}

TEST(MainThreadQueueTest, ClearDropsPendingWorkWithoutRunningIt) {
  MainThreadQueue queue;
  int ran = 0;
  for (int i = 0; i < 5; ++i) queue.Post([&] { ++ran; });
  queue.Post({});  // an empty closure is not queued
  EXPECT_EQ(queue.pending(), 5u);
  queue.Clear();
  EXPECT_EQ(queue.pending(), 0u);
  queue.Drain();
  EXPECT_EQ(ran, 0);
  queue.Post([&] { ++ran; });
  queue.Drain();
  EXPECT_EQ(ran, 1) << "the queue works after a clear";
}

TEST(MainThreadQueueTest, FailingWorkIsLoggedAndTheRestStillRuns) {
  test::LogCapture log;
  MainThreadQueue queue;
  std::string ran;
  queue.Post([&] { ran += "a"; });
  queue.Post([] { throw std::runtime_error("socket gone"); });
  queue.Post([] { throw 5; });
  queue.Post([&] { ran += "b"; });
  EXPECT_NO_THROW(queue.Drain());
  EXPECT_EQ(ran, "ab");
  EXPECT_EQ(log.Count("[error] main-thread work failed: socket gone"), 1u);
  EXPECT_EQ(log.Count("[error] main-thread work failed"), 2u);
}

class Counter : public engine::Component {
 public:
  explicit Counter(std::string& log) : log_(log) {}
  void Update() override { log_ += "U"; }

 private:
  std::string& log_;
};

TEST(MainThreadQueueTest, EngineRunsPostedWorkAtTheStartOfTheNextFrame) {
  std::string log;
  test::TestEngine te;
  te.engine().CreateNode("n")->AddComponent<Counter>(log);
  std::thread poster([&] { te.engine().queue().Post([&] { log += "P"; }); });
  poster.join();
  EXPECT_EQ(log, "");
  te.Frame();
  EXPECT_EQ(log, "PU");
  te.Frame();
  EXPECT_EQ(log, "PUU");
}

TEST(MainThreadQueueTest, ShutdownDropsPendingWork) {
  bool ran = false;
  {
    test::TestEngine te;
    te.engine().queue().Post([&] { ran = true; });
    te.engine().Shutdown();
    EXPECT_EQ(te.engine().queue().pending(), 0u);
    te.Frame();
  }
  EXPECT_FALSE(ran);
}

}  // namespace
