#include "foundation/ATimer.h"

#include <algorithm>
#include <utility>

#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Node.h"

namespace Tool::Util {

namespace {

// Destroys a timer's node when the frame task that holds it is ended before the node went by
// itself: that happens when the task's owner is destroyed (or stops all its tasks).
struct NodeReaper {
  explicit NodeReaper(engine::Handle<engine::Node> n) : node(std::move(n)) {}
  NodeReaper(const NodeReaper&) = delete;
  NodeReaper& operator=(const NodeReaper&) = delete;
  ~NodeReaper() {
    if (node) node->engine().Destroy(node.get());
  }
  engine::Handle<engine::Node> node;
};

}  // namespace

ATimer* ATimer::createTimer(const std::string& name) {
  engine::Engine* e = engine::Engine::Current();
  if (!e) return nullptr;
  return e->CreateNode(name)->AddComponent<ATimer>();
}

ATimer* ATimer::createTimer(const std::string& name, engine::Component& owner) {
  if (!owner.node()) return nullptr;
  engine::Engine& e = owner.engine();
  engine::Node* node = e.CreateNode(name);
  auto* timer = node->AddComponent<ATimer>();
  timer->owned_ = true;
  timer->owner_ = &owner;
  if (owner.StartTask(HoldWhileOwnerLives(node)) == 0) {
    // The owner is being destroyed: nothing it starts may outlive it.
    e.DestroyImmediate(node);
    return nullptr;
  }
  return timer;
}

engine::Task ATimer::HoldWhileOwnerLives(engine::Handle<engine::Node> node) {
  NodeReaper reaper{node};
  co_await engine::WaitUntil([node] { return !node; });
}

ATimer* ATimer::Live(const engine::Handle<ATimer>& slot) {
  ATimer* timer = slot.get();
  if (!timer || timer->isEnd || (timer->owned_ && !timer->owner_)) return nullptr;
  return timer;
}

ATimer* ATimer::StartOrRestart(engine::Handle<ATimer>& slot, const std::string& name, engine::Component& owner,
                               float seconds, bool repeat, bool destroyAtEnd, CompleteEvent onCompleted) {
  if (ATimer* live = Live(slot)) {
    live->StartReagainTimer();
    return live;
  }
  // An ended timer still in the scene (its node goes at the end of the frame, or is kept) is
  // replaced, never revived.
  if (ATimer* ended = slot.get(); ended && ended->node()) ended->engine().Destroy(ended->node());
  ATimer* timer = createTimer(name, owner);
  slot = timer;
  if (timer) timer->startTiming(seconds, false, std::move(onCompleted), nullptr, true, repeat, destroyAtEnd);
  return timer;
}

float ATimer::CurrentTime() const {
  const auto& clock = engine().clock();
  return static_cast<float>(isIgnoreTimeScale ? clock.realtimeSinceStartup() : clock.time());
}

void ATimer::startTiming(float timeTarget_, bool isDownNow_, CompleteEvent onCompleted_, UpdateEvent update,
                         bool isIgnoreTimeScale_, bool isRepeate_, bool isDestory_, float offsetTime_,
                         bool isEnd_, bool isTimer_) {
  timeTarget = timeTarget_;
  isDownNow = isDownNow_;
  isIgnoreTimeScale = isIgnoreTimeScale_;
  isRepeate = isRepeate_;
  isDestory = isDestory_;
  offsetTime = offsetTime_;
  isEnd = isEnd_;
  isTimer = isTimer_;
  if (onCompleted_) onCompleted = std::move(onCompleted_);
  if (update) updateEvent = std::move(update);
  timeStart = CurrentTime();
}

void ATimer::Update() {
  if (owned_ && !owner_) {
    // A countdown never fires for an owner that is gone, whatever the order of destruction.
    isTimer = false;
    isEnd = true;
    if (node()) engine().Destroy(node());
    return;
  }
  if (!isTimer) return;
  now = CurrentTime() - offsetTime - timeStart;
  downNow = timeTarget - now;
  if (updateEvent) updateEvent(isDownNow ? downNow : now);
  if (now > timeTarget) {
    // The callback runs from a copy: it may restart this timer with a new one.
    const CompleteEvent completed = onCompleted;
    if (!isRepeate) {
      // A one-shot has ended once it is past its target: it is ended (and its node's destroy
      // queued) before its completion runs, so the completion and whatever runs later in this
      // frame see it as absent and start a new one if they want one.
      destory();
      if (completed) completed();
      return;
    }
    engine::Handle<ATimer> alive(this);
    if (completed) completed();
    if (alive) reStartTimer();
  }
}

void ATimer::destory() {
  isTimer = false;
  isEnd = true;
  if (isDestory && node()) engine().Destroy(node());
}

void ATimer::reStartTimer() {
  timeStart = CurrentTime();
  offsetTime = 0;
}

void ATimer::StartReagainTimer() {
  isTimer = true;
  timeStart = CurrentTime();
  offsetTime = 0;
}

void ATimer::InterruptTimer() { isTimer = false; }

void ATimer::pauseTimer() {
  if (isEnd) {
    if (isLog) engine::Log::Warning("计时已经结束！");
  } else if (isTimer) {
    isTimer = false;
    _pauseTime = CurrentTime();
  }
}

void ATimer::connitueTimer() {
  if (isEnd) {
    if (isLog) engine::Log::Warning("计时已经结束！请从新计时！");
  } else if (!isTimer) {
    isTimer = true;
    offsetTime += CurrentTime() - _pauseTime;
  }
}

void ATimer::changeTargetTime(float time) {
  timeTarget = time;
  timeStart = CurrentTime();
}

float ATimer::GetTimeNow() const { return std::clamp(timeTarget - now, 0.0f, std::max(timeTarget, 0.0f)); }

}  // namespace Tool::Util
