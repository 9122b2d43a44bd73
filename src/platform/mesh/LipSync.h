// Lip-sync: opens the mouth with the sound of an audio source and carries the eye controller of
// the face. Each frame it reads the level (RMS) of the source's latest kWindow samples as heard
// (GetOutputData: volume applied, silence while muted, paused or stopped), maps it through a noise
// floor and a gain to a weight 0..1, and moves the "mouth_open" blend shape of the SkinnedMesh on
// its node towards it: fast while opening (kAttackSeconds), slower while closing
// (kReleaseSeconds), exponentially and so alike at any frame rate. Sound runs on real time, so
// the smoothing does too. Without a source, or while it is not playing, the mouth closes; a
// weight below kClosed counts as shut (0). OnDisable (the node deactivated) shuts it at once.
// Prefab fields: "eyes" (path of the node with the EyeController, "" for this node), "gain",
// "noiseFloor" (numbers). Main thread only.
#pragma once

#include <array>

#include "platform/Component.h"
#include "platform/Handle.h"
#include "platform/audio/AudioSource.h"
#include "platform/mesh/EyeController.h"

namespace engine {

class SkinnedMesh;

class LipSync : public CloneableComponent<LipSync> {
 public:
  static constexpr size_t kWindow = 512;
  static constexpr double kAttackSeconds = 0.03;
  static constexpr double kReleaseSeconds = 0.12;
  static constexpr float kClosed = 1e-3f;

  Handle<AudioSource> audioSource;
  Handle<EyeController> eyes;
  // weight = (rms - noiseFloor) * gain, clamped to 0..1.
  float gain = 6;
  float noiseFloor = 0.02f;

  // The mouth weight as last set (0..1).
  float mouthOpen() const { return mouth_; }
  // The weight the latest samples ask for, before smoothing.
  float TargetWeight() const;

  void Update() override;
  void OnDisable() override;

  void VisitReferences(ReferenceMap& refs) override;
  static void RegisterType();

 private:
  SkinnedMesh* Skin() const;
  void Apply() const;

  float mouth_ = 0;
  // Scratch for the samples read each frame, kept so a frame allocates nothing.
  mutable std::array<float, kWindow> window_{};
};

}  // namespace engine
