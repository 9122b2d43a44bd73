// Lip-sync: follows the sound of an audio source (the mouth motion comes with the animation) and
// carries the eye controller of the face. Prefab fields: "eyes" (path of the node with the
// EyeController, "" for this node). Main thread only.
#pragma once

#include "platform/Component.h"
#include "platform/Handle.h"
#include "platform/audio/AudioSource.h"
#include "platform/mesh/EyeController.h"

namespace engine {

class LipSync : public CloneableComponent<LipSync> {
 public:
  Handle<AudioSource> audioSource;
  Handle<EyeController> eyes;

  void VisitReferences(ReferenceMap& refs) override;
  static void RegisterType();
};

}  // namespace engine
