// A named countdown on a scene node of its own: it can be paused, continued, interrupted, restarted
// and retargeted, and reports completion (and optionally each frame's progress). Main thread only.
#pragma once

#include <functional>
#include <string>

#include "platform/Component.h"

namespace Tool::Util {

using CompleteEvent = std::function<void()>;
using UpdateEvent = std::function<void(float)>;

class ATimer : public engine::Component {
 public:
  UpdateEvent updateEvent;
  CompleteEvent onCompleted;
  bool isLog = true;
  float timeTarget = 0;
  float timeStart = 0;
  float offsetTime = 0;
  bool isTimer = false;
  bool isDestory = true;
  bool isEnd = false;
  bool isIgnoreTimeScale = true;
  bool isRepeate = false;
  float now = 0;
  float downNow = 0;
  bool isDownNow = false;
  float _pauseTime = 0;

  // A new scene node with this name carrying a (not yet running) countdown.
  static ATimer* createTimer(const std::string& name);

  void startTiming(float timeTarget, bool isDownNow = false, CompleteEvent onCompleted = nullptr,
                   UpdateEvent update = nullptr, bool isIgnoreTimeScale = true, bool isRepeate = false,
                   bool isDestory = true, float offsetTime = 0, bool isEnd = false, bool isTimer = true);
  void pauseTimer();
  void connitueTimer();
  void InterruptTimer();
  void StartReagainTimer();
  void reStartTimer();
  void changeTargetTime(float time);
  void destory();
  // The remaining time, clamped to 0 ... timeTarget.
  float GetTimeNow() const;

  void Update() override;

 private:
  float CurrentTime() const;
};

}  // namespace Tool::Util
