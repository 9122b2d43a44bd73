// Keeps the running frame tasks of one engine and resumes those whose wait is over, once per frame
// after the components' Update. A task never resumes in the frame it last ran in, so one started
// during a frame first resumes on the next, and the tasks of an owner whose destroy is queued no
// longer resume (they end with its teardown). Main thread only.
#pragma once

#include <vector>

#include "platform/Task.h"

namespace engine {

class Component;
class FrameClock;

class TaskRunner {
 public:
  TaskRunner() = default;
  TaskRunner(const TaskRunner&) = delete;
  TaskRunner& operator=(const TaskRunner&) = delete;
  ~TaskRunner();

  TaskId Start(Component* owner, Task task);
  void Stop(TaskId id);
  void StopOwner(const Component* owner);
  void Tick(const FrameClock& clock);
  size_t size() const;

 private:
  struct Entry {
    TaskId id;
    const Component* owner;
    Task::CoroutineHandle handle;
    bool running = false;
    bool stopRequested = false;
    long lastFrame = 0;  // the frame count when it last ran
  };
  template <class Match>
  void StopWhere(Match match);
  void Resume(size_t index);
  void Finish(Entry& entry);
  void Compact();

  std::vector<Entry> entries_;
  TaskId nextId_ = 1;
  // Above zero while entries are walked (a tick or a stop): entries are then only emptied, not erased.
  int busy_ = 0;
};

}  // namespace engine
