// A scheduled callback kept by TimerMgr: fires `Frequency` seconds (scaled frame time) after the
// previous firing, `Repeats` times (negative: without end). Main thread only.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/Event.h"

namespace Tool::Util {

using TimerHandler = std::function<void()>;
using TimerArgsHandler = std::function<void(const std::vector<std::any>&)>;

class Timer : public std::enable_shared_from_this<Timer> {
 public:
  Timer() = default;
  Timer(TimerHandler handler, TimerArgsHandler argsHandler, float frequency, int32_t repeats,
        std::vector<std::any> args);

  TimerHandler Handler;
  TimerArgsHandler ArgsHandler;
  float Frequency = 0;
  int32_t Repeats = 0;
  std::vector<std::any> Args;
  float LastTickTime = 0;

  engine::Event<void()> OnComplete;
  engine::Event<void()> OnDestroy;
  engine::Event<void()> OnFinsh;

  // Handler, then ArgsHandler(Args), then OnComplete, each only if present.
  void Notify();
  // One firing; a failing callback is logged and the firing still counts.
  void AwakeNow(float time, bool isBreak);
  void Update(float time);
  void CleanUp();

  engine::Subscription SubscribeOnComplete(std::function<void()> fn) { return OnComplete.Subscribe(std::move(fn)); }
  engine::Subscription SubscribeOnDestroy(std::function<void()> fn) { return OnDestroy.Subscribe(std::move(fn)); }
  engine::Subscription SubscribeOnFinsh(std::function<void()> fn) { return OnFinsh.Subscribe(std::move(fn)); }
};

}  // namespace Tool::Util
