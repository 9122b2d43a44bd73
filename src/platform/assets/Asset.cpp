/*
 * Gives each resource kind the short lower-case word that the bundle code puts in its log lines.
 */
#include "platform/assets/Asset.h"

namespace engine {

const char* AssetKindName(AssetKind kind) {
  switch (kind) {
    case AssetKind::Prefab: return "prefab";
    case AssetKind::Mesh: return "mesh";
    case AssetKind::AudioClip: return "audio";
    case AssetKind::Picture: return "picture";
    case AssetKind::Font: return "font";
    case AssetKind::AnimationClip: return "animation";
    case AssetKind::Text: return "text";
    case AssetKind::Manifest: return "manifest";
    case AssetKind::StateMachine: return "statemachine";
  }
  // The switch has no default, so a number outside the enum ends up here.
  return "unknown";
}

}  // namespace engine
