// The body's animation clips: small gestures of arms, head and spine (and a bob or step of the
// pelvis), one clip per avatar state, added to the body's glTF as animations on its skeleton.
// Every clip starts and ends at the rest pose, so cross-fades between any two are clean; only the
// bones that move get a track, with a few linear keys each.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "GltfModelBuilder.h"

namespace avatar_gen {

class AvatarAnimations {
 public:
  // A pose of one bone at a time inside the clip: Euler degrees (z, then x, then y) for a
  // rotation, or an offset in metres from the rest translation for the pelvis.
  struct Key {
    float time;
    float x, y, z;
  };
  struct BoneTrack {
    std::string bone;
    bool offset;  // true: translation offset; false: rotation
    std::vector<Key> keys;  // inner keys only; the rest keys at 0 and at the length are added
  };
  struct Clip {
    const char* name;
    float length;  // seconds
    std::vector<BoneTrack> tracks;
  };

  static const std::vector<Clip>& Clips();
  // Adds every clip as a glTF animation; `bones` maps bone names to their nodes.
  static void AddTo(GltfModelBuilder& gltf, const std::map<std::string, int>& bones);
};

}  // namespace avatar_gen
