#include "foundation/Timer.h"

#include <exception>
#include <string>

#include "foundation/TimerMgr.h"
#include "platform/Engine.h"
#include "platform/Log.h"

namespace Tool::Util {

Timer::Timer(TimerHandler handler, TimerArgsHandler argsHandler, float frequency, int32_t repeats,
             std::vector<std::any> args)
    : Handler(std::move(handler)),
      ArgsHandler(std::move(argsHandler)),
      Frequency(frequency),
      Repeats(repeats == 0 ? 1 : repeats),
      Args(std::move(args)),
      LastTickTime(engine::Engine::Current() ? static_cast<float>(engine::Engine::Current()->clock().time()) : 0.0f) {}

void Timer::Notify() {
  if (Handler) Handler();
  if (ArgsHandler) ArgsHandler(Args);
  OnComplete.Raise();
}

void Timer::AwakeNow(float time, bool isBreak) {
  // Keeps this timer alive while its own callbacks may drop the last outside reference.
  auto self = weak_from_this().lock();
  try {
    Notify();
  } catch (const std::exception& ex) {
    engine::Log::Error(std::string("Timer callback failed: ") + ex.what());
  } catch (...) {
    engine::Log::Error("Timer callback failed: unknown error");
  }
  if (isBreak) {
    OnFinsh.Raise();
    if (auto* mgr = TimerMgr::Instance(); mgr && self) mgr->DestroyTimer(self);
    return;
  }
  --Repeats;
  if (Repeats == 0) {
    OnFinsh.Raise();
    if (auto* mgr = TimerMgr::Instance(); mgr && self) mgr->DestroyTimer(self);
  } else {
    LastTickTime = time;
  }
}

void Timer::Update(float time) {
  if (time >= Frequency + LastTickTime) AwakeNow(time, false);
}

void Timer::CleanUp() {
  Handler = nullptr;
  ArgsHandler = nullptr;
  Frequency = 0;
  Repeats = 1;
  OnDestroy.Raise();
  OnFinsh.Raise();
  OnComplete.Clear();
  OnDestroy.Clear();
}

}  // namespace Tool::Util
