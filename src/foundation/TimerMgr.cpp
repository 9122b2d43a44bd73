#include "foundation/TimerMgr.h"

#include <algorithm>

namespace Tool::Util {

void TimerMgr::Awake() {
  node()->dontDestroyOnLoad = true;
  _Timers.reserve(64);
  ComponentSingleton<TimerMgr>::Awake();
}

std::shared_ptr<Timer> TimerMgr::CreateTimer(TimerHandler callBack, float time, int32_t repeats) {
  auto timer = std::make_shared<Timer>(std::move(callBack), nullptr, time, repeats, std::vector<std::any>{});
  _Timers.push_back(timer);
  return timer;
}

std::shared_ptr<Timer> TimerMgr::CreateTimer(TimerArgsHandler callBack, float time, int32_t repeats,
                                             std::vector<std::any> args) {
  auto timer = std::make_shared<Timer>(nullptr, std::move(callBack), time, repeats, std::move(args));
  _Timers.push_back(timer);
  return timer;
}

std::shared_ptr<Timer> TimerMgr::DestroyTimer(const std::shared_ptr<Timer>& timer) {
  if (!timer) return nullptr;
  auto keep = timer;
  auto it = std::find(_Timers.begin(), _Timers.end(), keep);
  if (it != _Timers.end()) _Timers.erase(it);
  keep->CleanUp();
  return nullptr;
}

void TimerMgr::ClearAll() {
  for (size_t i = 0; i < _Timers.size(); ++i) {
    auto timer = _Timers[i];
    timer->CleanUp();
  }
  _Timers.clear();
}

void TimerMgr::Update() {
  const float time = static_cast<float>(engine().clock().time());
  for (size_t i = _Timers.size(); i-- > 0;) {
    if (i >= _Timers.size()) break;
    Timer& timer = *_Timers[i];
    if (time >= timer.Frequency + timer.LastTickTime) timer.AwakeNow(time, false);
  }
}

}  // namespace Tool::Util
