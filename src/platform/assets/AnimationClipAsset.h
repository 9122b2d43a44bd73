// An animation clip of a bundle: keyframe curves, each driving one property of the node at a path
// (from the animated root) over the clip's length. The clip only carries the data; the animation
// player samples it. Immutable once decoded; any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/assets/Asset.h"

namespace engine {

enum class AnimatedProperty : uint8_t {
  Position = 1,    // local position, 3 values a key
  Rotation = 2,    // local rotation x, y, z, w, 4 values a key
  Scale = 3,       // local scale, 3 values a key
  BlendShape = 4,  // the weight of the blend shape named by the curve, 1 value a key
};

struct AnimationCurve {
  std::string path;
  AnimatedProperty property = AnimatedProperty::Position;
  std::string blendShape;     // for AnimatedProperty::BlendShape
  std::vector<float> times;   // seconds, ascending
  std::vector<float> values;  // ValuesPerKey(property) for each key, key after key
};

class AnimationClipAsset : public Asset {
 public:
  AnimationClipAsset() = default;
  explicit AnimationClipAsset(std::string name) : Asset(std::move(name)) {}
  AssetKind kind() const override { return AssetKind::AnimationClip; }
  using Asset::SetAssetName;

  static size_t ValuesPerKey(AnimatedProperty property);
  // Length finite and not negative; each curve of a known property, with finite ascending key
  // times and ValuesPerKey values for each key.
  bool Valid(std::string* why = nullptr) const;

  static std::vector<uint8_t> Encode(const AnimationClipAsset& clip);
  // nullptr, with the fault in `why`, when the bytes are not a valid clip.
  static std::shared_ptr<const AnimationClipAsset> Decode(std::span<const uint8_t> bytes, std::string name,
                                                          std::string& why);

  float length = 0;
  std::vector<AnimationCurve> curves;
};

}  // namespace engine
