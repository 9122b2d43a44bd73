// The avatar's eyes: blinks at random intervals on the "blink" blend shape of the skinned mesh on
// its node while blinking is on. A blink closes and opens the eyes over kBlinkSeconds (the weight
// rises to 1 and falls back to 0 in equal halves); the pause before each blink is drawn between
// kMinInterval and kMaxInterval seconds from a fixed pseudo-random sequence, on the engine's
// scaled clock, so a run is the same every time. The first pause starts at the first frame with
// blinking on (or when it is switched on). Switching off sets the weight to 0 at once, and so does
// disabling the component. Without a skinned mesh or a "blink" shape nothing moves.
// Prefab fields: "blinking" (bool). Main thread only.
#pragma once

#include <cstdint>

#include "platform/Component.h"

namespace engine {

class SkinnedMesh;

class EyeController : public CloneableComponent<EyeController> {
 public:
  static constexpr double kBlinkSeconds = 0.15;
  static constexpr double kMinInterval = 2.0;
  static constexpr double kMaxInterval = 6.0;

  bool blinking() const { return blinking_; }
  void SetBlinking(bool on);
  // How many times the switch was changed (lets a caller's "only when it differs" be seen).
  uint64_t switchCount() const { return switchCount_; }

  void Update() override;
  void OnDisable() override;

  static void RegisterType();

 private:
  SkinnedMesh* Skin() const;
  void SetWeight(float weight) const;
  // The next pause from the sequence.
  double NextInterval();

  bool blinking_ = true;
  uint64_t switchCount_ = 0;
  bool scheduled_ = false;
  // When the next (or current) blink starts, in scaled seconds.
  double blinkAt_ = 0;
  uint32_t random_ = 0x9E3779B9u;
};

}  // namespace engine
