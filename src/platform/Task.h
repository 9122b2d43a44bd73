// Frame tasks: C++20 coroutines that a component starts and that resume on later frames of the main
// thread. A task waits with `co_await NextFrame()`, `co_await WaitSeconds(s)` (scaled frame time),
// `co_await WaitRealSeconds(s)` (real time) or `co_await WaitUntil(predicate)` (checked every frame,
// for operations that complete later). Stopping a task or destroying its owner destroys the coroutine
// frame, so whatever it holds is released.
#pragma once

#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <utility>

namespace engine {

using TaskId = uint64_t;

struct TaskWait {
  enum class Kind { Ready, NextFrame, ScaledUntil, RealUntil, Until };
  Kind kind = Kind::Ready;
  double until = 0;
  std::function<bool()> predicate;
};

class Task {
 public:
  struct promise_type {
    TaskWait wait;
    std::exception_ptr error;

    Task get_return_object() { return Task(std::coroutine_handle<promise_type>::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { error = std::current_exception(); }
  };
  using CoroutineHandle = std::coroutine_handle<promise_type>;

  Task() = default;
  Task(Task&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
  Task& operator=(Task&& other) noexcept {
    if (this != &other) {
      if (handle_) handle_.destroy();
      handle_ = std::exchange(other.handle_, {});
    }
    return *this;
  }
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;
  ~Task() {
    if (handle_) handle_.destroy();
  }

  CoroutineHandle Release() { return std::exchange(handle_, {}); }

 private:
  explicit Task(CoroutineHandle handle) : handle_(handle) {}
  CoroutineHandle handle_;
};

// The awaitable every wait returns: it records the wake-up condition on the task's promise.
class TaskAwaiter {
 public:
  explicit TaskAwaiter(TaskWait wait) : wait_(std::move(wait)) {}
  bool await_ready() const noexcept { return false; }
  void await_suspend(Task::CoroutineHandle handle) { handle.promise().wait = std::move(wait_); }
  void await_resume() const noexcept {}

 private:
  TaskWait wait_;
};

TaskAwaiter NextFrame();
TaskAwaiter WaitSeconds(double seconds);
TaskAwaiter WaitRealSeconds(double seconds);
TaskAwaiter WaitUntil(std::function<bool()> predicate);

}  // namespace engine
