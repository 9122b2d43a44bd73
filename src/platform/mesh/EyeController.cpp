#include "platform/mesh/EyeController.h"

#include "platform/Engine.h"
#include "platform/Node.h"
#include "platform/assets/ComponentRegistry.h"
#include "platform/mesh/SkinnedMesh.h"

namespace engine {

SkinnedMesh* EyeController::Skin() const { return node() ? node()->GetComponent<SkinnedMesh>() : nullptr; }

void EyeController::SetWeight(float weight) const {
  if (SkinnedMesh* skin = Skin()) skin->SetBlendShapeWeight(skin->BlendShapeIndex("blink"), weight);
}

double EyeController::NextInterval() {
  // xorshift32: a fixed sequence, the same on every run and platform.
  random_ ^= random_ << 13;
  random_ ^= random_ >> 17;
  random_ ^= random_ << 5;
  const double unit = static_cast<double>(random_) / 4294967296.0;
  return kMinInterval + (kMaxInterval - kMinInterval) * unit;
}

void EyeController::SetBlinking(bool on) {
  if (on == blinking_) return;
  blinking_ = on;
  ++switchCount_;
  scheduled_ = false;
  if (!on) SetWeight(0);
}

void EyeController::Update() {
  if (!blinking_) return;
  const double now = engine().clock().time();
  if (!scheduled_) {
    blinkAt_ = now + NextInterval();
    scheduled_ = true;
  }
  if (now < blinkAt_) return;
  const double into = now - blinkAt_;
  if (into >= kBlinkSeconds) {
    // The blink is over (or a long frame passed it by): eyes open, next pause from here.
    SetWeight(0);
    blinkAt_ = now + NextInterval();
    return;
  }
  const double half = kBlinkSeconds / 2;
  SetWeight(static_cast<float>(into < half ? into / half : (kBlinkSeconds - into) / half));
}

void EyeController::OnDisable() {
  SetWeight(0);
  scheduled_ = false;
}

void EyeController::RegisterType() {
  // The prefab gives the starting state: not a switch, so switchCount stays 0.
  ComponentRegistry::Register<EyeController>("EyeController", [](EyeController& eyes, const PrefabFields& fields) {
    fields.Bool("blinking", eyes.blinking_);
  });
}

}  // namespace engine
