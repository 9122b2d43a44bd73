// A named countdown on a scene node of its own: it can be paused, continued, interrupted, restarted
// and retargeted, and reports completion (and optionally each frame's progress). A countdown that
// a component starts is tied to it: its node goes when the component goes, and it never fires for
// a component that is gone. A run that has ended reads as absent at once (see Live), although its
// node is removed only at the end of the frame. Main thread only.
#pragma once

#include <functional>
#include <string>

#include "platform/Component.h"
#include "platform/Handle.h"
#include "platform/Task.h"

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

  // A new scene node with this name carrying a (not yet running) countdown, owned by nobody.
  static ATimer* createTimer(const std::string& name);
  // The same, owned by `owner`: the node is destroyed together with the owner (a frame task of the
  // owner holds it, and tasks end with their owner; StopAllTasks on the owner ends it too).
  // nullptr when the owner is itself being destroyed.
  static ATimer* createTimer(const std::string& name, engine::Component& owner);
  // The countdown in `slot` if it can still run: neither destroyed nor ended. A one-shot that has
  // completed counts as absent from its completion on.
  static ATimer* Live(const engine::Handle<ATimer>& slot);
  // Restarts the countdown in `slot` from zero (StartReagainTimer) if it is live; otherwise
  // creates one named `name` for `owner`, stores it in `slot` and starts it. The timer, or nullptr
  // when none could be created.
  static ATimer* StartOrRestart(engine::Handle<ATimer>& slot, const std::string& name, engine::Component& owner,
                                float seconds, bool repeat, bool destroyAtEnd, CompleteEvent onCompleted);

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
  static engine::Task HoldWhileOwnerLives(engine::Handle<engine::Node> node);

  bool owned_ = false;
  engine::Handle<engine::Component> owner_;
};

}  // namespace Tool::Util
