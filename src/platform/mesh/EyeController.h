// The avatar's eyes: blinks at random intervals on the "blink" blend shape of its skinned mesh
// while blinking is on. Prefab fields: "blinking" (bool). Main thread only.
#pragma once

#include <cstdint>

#include "platform/Component.h"

namespace engine {

class EyeController : public CloneableComponent<EyeController> {
 public:
  bool blinking() const { return blinking_; }
  void SetBlinking(bool on);
  // How many times the switch was changed (lets a caller's "only when it differs" be seen).
  uint64_t switchCount() const { return switchCount_; }

  static void RegisterType();

 private:
  bool blinking_ = true;
  uint64_t switchCount_ = 0;
};

}  // namespace engine
