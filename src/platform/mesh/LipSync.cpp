/*
 * Turns the loudness of a playing source into a mouth weight and writes it to a blend shape. Each
 * Update asks TargetWeight for the level wanted now, eases mouth_ towards it and has Apply write
 * it out; mouth_ is what carries over between frames.
 */
#include "platform/mesh/LipSync.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Node.h"
#include "platform/assets/ComponentRegistry.h"
#include "platform/mesh/PrefabFieldLists.h"
#include "platform/mesh/SkinnedMesh.h"

namespace engine {

SkinnedMesh* LipSync::Skin() const { return node() ? node()->GetComponent<SkinnedMesh>() : nullptr; }

void LipSync::Apply() const {
  if (SkinnedMesh* skin = Skin()) skin->SetBlendShapeWeight(skin->BlendShapeIndex("mouth_open"), mouth_);
}

float LipSync::TargetWeight() const {
  AudioSource* source = audioSource.get();
  if (!source || !source->isPlaying()) return 0;
  source->GetOutputData(window_);
  double sum = 0;
  for (const float s : window_) sum += static_cast<double>(s) * s;
  const double rms = std::sqrt(sum / static_cast<double>(window_.size()));
  // With the default gain and floor, an RMS of 0.1 gives (0.1 - 0.02) * 6 = 0.48, and the mouth is
  // fully open from about 0.187.
  const double weight = (rms - noiseFloor) * gain;
  // A NaN gain or floor closes the mouth rather than poisoning the weight.
  return weight > 0 ? static_cast<float>(std::min(weight, 1.0)) : 0.0f;
}

void LipSync::Update() {
  const float target = TargetWeight();
  const double dt = engine().clock().unscaledDeltaTime();
  const double tau = target > mouth_ ? kAttackSeconds : kReleaseSeconds;
  // At 60 frames a second, opening keeps about 0.57 of the gap, so a shut mouth with target 1
  // moves to about 0.43.
  const double keep = std::exp(-dt / tau);
  mouth_ = static_cast<float>(target + (mouth_ - target) * keep);
  // The easing only approaches 0, so without this cut a small weight would linger.
  if (mouth_ < kClosed) mouth_ = 0;
  Apply();
}

void LipSync::OnDisable() {
  mouth_ = 0;
  Apply();
}

void LipSync::VisitReferences(ReferenceMap& refs) {
  refs(audioSource);
  refs(eyes);
}

void LipSync::RegisterType() {
  ComponentRegistry::Register<LipSync>("LipSync", [](LipSync& lipSync, const PrefabFields& fields) {
    fields.Number("gain", lipSync.gain);
    fields.Number("noiseFloor", lipSync.noiseFloor);
    std::string path;
    // Read last, because a prefab without this field ends the callback here.
    if (!fields.String("eyes", path)) return;
    Node* holder = path.empty() ? &fields.node() : NodeAtPath(fields, "eyes", path);
    if (!holder) return;
    if (auto* found = holder->GetComponent<EyeController>()) {
      lipSync.eyes = found;
    } else {
      Log::Error("LipSync on \"" + fields.node().name() + "\": no EyeController on \"" + holder->name() + "\"");
    }
  });
}

}  // namespace engine
