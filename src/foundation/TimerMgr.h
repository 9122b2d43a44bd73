// The timer service: keeps the live Timer records and fires the due ones once per frame, walking
// the list from last to first without copying it. Survives scene unloads. Main thread only.
#pragma once

#include <memory>
#include <vector>

#include "foundation/ComponentSingleton.h"
#include "foundation/Timer.h"

namespace Tool::Util {

class TimerMgr : public ComponentSingleton<TimerMgr> {
 public:
  std::shared_ptr<Timer> CreateTimer(TimerHandler callBack, float time, int32_t repeats);
  std::shared_ptr<Timer> CreateTimer(TimerArgsHandler callBack, float time, int32_t repeats,
                                     std::vector<std::any> args);
  // Always returns empty, so a caller can clear its reference in the same statement.
  std::shared_ptr<Timer> DestroyTimer(const std::shared_ptr<Timer>& timer);
  void ClearAll();

  const std::vector<std::shared_ptr<Timer>>& timers() const { return _Timers; }

  void Awake() override;
  void Update() override;

 private:
  std::vector<std::shared_ptr<Timer>> _Timers;
};

}  // namespace Tool::Util
