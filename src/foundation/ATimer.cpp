#include "foundation/ATimer.h"

#include <algorithm>

#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Node.h"

namespace Tool::Util {

ATimer* ATimer::createTimer(const std::string& name) {
  engine::Engine* e = engine::Engine::Current();
  if (!e) return nullptr;
  return e->CreateNode(name)->AddComponent<ATimer>();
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
  if (!isTimer) return;
  now = CurrentTime() - offsetTime - timeStart;
  downNow = timeTarget - now;
  if (updateEvent) updateEvent(isDownNow ? downNow : now);
  if (now > timeTarget) {
    engine::Handle<ATimer> alive(this);
    if (onCompleted) onCompleted();
    if (!alive) return;
    if (isRepeate) {
      reStartTimer();
    } else {
      destory();
    }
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
