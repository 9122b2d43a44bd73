#include "platform/TaskRunner.h"

#include <exception>

#include "platform/Component.h"
#include "platform/Engine.h"
#include "platform/FrameClock.h"
#include "platform/Log.h"

namespace engine {
namespace {

long CurrentFrame() { return Engine::Current() ? Engine::Current()->clock().frameCount() : 0; }

}  // namespace

TaskAwaiter NextFrame() { return TaskAwaiter(TaskWait{TaskWait::Kind::NextFrame, 0, {}}); }

TaskAwaiter WaitSeconds(double seconds) {
  const double now = Engine::Current() ? Engine::Current()->clock().time() : 0;
  return TaskAwaiter(TaskWait{TaskWait::Kind::ScaledUntil, now + seconds, {}});
}

TaskAwaiter WaitRealSeconds(double seconds) {
  const double now = Engine::Current() ? Engine::Current()->clock().realtimeSinceStartup() : 0;
  return TaskAwaiter(TaskWait{TaskWait::Kind::RealUntil, now + seconds, {}});
}

TaskAwaiter WaitUntil(std::function<bool()> predicate) {
  return TaskAwaiter(TaskWait{TaskWait::Kind::Until, 0, std::move(predicate)});
}

TaskRunner::~TaskRunner() {
  ++busy_;
  for (size_t i = 0; i < entries_.size(); ++i) Finish(entries_[i]);
}

TaskId TaskRunner::Start(Component* owner, Task task) {
  auto handle = task.Release();
  if (!handle) return 0;
  const TaskId id = nextId_++;
  entries_.push_back(Entry{id, owner, handle});
  Resume(entries_.size() - 1);
  return id;
}

// Destroying a coroutine frame runs the destructors of what it held, and those may start or stop
// tasks: the entries are indexed afresh after each one and erased only once the walk is over.
template <class Match>
void TaskRunner::StopWhere(Match match) {
  ++busy_;
  for (size_t i = 0; i < entries_.size(); ++i) {
    Entry& e = entries_[i];
    if (!e.handle || !match(e)) continue;
    if (e.running) {
      e.stopRequested = true;
    } else {
      Finish(e);
    }
  }
  --busy_;
  Compact();
}

void TaskRunner::Stop(TaskId id) {
  StopWhere([id](const Entry& e) { return e.id == id; });
}

void TaskRunner::StopOwner(const Component* owner) {
  StopWhere([owner](const Entry& e) { return e.owner == owner; });
}

size_t TaskRunner::size() const {
  size_t n = 0;
  for (const auto& e : entries_) n += e.handle ? 1 : 0;
  return n;
}

void TaskRunner::Tick(const FrameClock& clock) {
  ++busy_;
  const size_t count = entries_.size();
  for (size_t i = 0; i < count && i < entries_.size(); ++i) {
    Entry& e = entries_[i];
    if (!e.handle || e.running || e.lastFrame == clock.frameCount()) continue;
    // An owner on its way out has stopped; its tasks end with its teardown at the end of the frame.
    if (e.owner && e.owner->IsDestroyQueued()) continue;
    const TaskWait& wait = e.handle.promise().wait;
    bool due = false;
    switch (wait.kind) {
      case TaskWait::Kind::Ready:
      case TaskWait::Kind::NextFrame: due = true; break;
      case TaskWait::Kind::ScaledUntil: due = clock.time() >= wait.until; break;
      case TaskWait::Kind::RealUntil: due = clock.realtimeSinceStartup() >= wait.until; break;
      case TaskWait::Kind::Until: due = !wait.predicate || wait.predicate(); break;
    }
    if (due) Resume(i);
  }
  --busy_;
  Compact();
}

void TaskRunner::Resume(size_t index) {
  auto handle = entries_[index].handle;
  const TaskId id = entries_[index].id;
  entries_[index].running = true;
  entries_[index].lastFrame = CurrentFrame();
  handle.promise().wait = TaskWait{};
  handle.resume();
  // The vector may have grown while the task ran; find the entry again by id.
  for (auto& e : entries_) {
    if (e.id != id) continue;
    e.running = false;
    if (auto error = e.handle.promise().error) {
      try {
        std::rethrow_exception(error);
      } catch (const std::exception& ex) {
        Log::Error(std::string("frame task failed: ") + ex.what());
      } catch (...) {
        Log::Error("frame task failed");
      }
      Finish(e);
    } else if (e.stopRequested || e.handle.done()) {
      Finish(e);
    }
    break;
  }
}

void TaskRunner::Finish(Entry& entry) {
  auto handle = std::exchange(entry.handle, {});
  if (handle) handle.destroy();
}

void TaskRunner::Compact() {
  if (busy_ > 0) return;
  for (const auto& e : entries_) {
    if (e.running) return;
  }
  std::erase_if(entries_, [](const Entry& e) { return !e.handle; });
}

}  // namespace engine
