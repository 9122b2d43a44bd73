// The base of every resource a bundle holds: prefabs, meshes, audio clips, pictures, fonts,
// animation clips, texts. A resource never changes after it is decoded, so it is shared through
// std::shared_ptr<const T> and outlives the bundle it came from. Any thread.
#pragma once

#include <cstdint>
#include <string>

namespace engine {

// The kinds of resource a bundle file holds; the numbers are the file format's.
enum class AssetKind : uint8_t {
  Prefab = 1,         // a node tree with components, as JSON text
  Mesh = 2,           // vertices, skin weights, inverse bind matrices, blend shapes
  AudioClip = 3,      // 16-bit PCM
  Picture = 4,        // PNG bytes, decoded only when pixels are asked for
  Font = 5,           // a TrueType/OpenType file
  AnimationClip = 6,  // keyframe curves by node path
  Text = 7,           // UTF-8 text
  Manifest = 8,       // the dependency lists of a build's bundles
  StateMachine = 9,   // an animation state machine, as JSON text
};

const char* AssetKindName(AssetKind kind);

class Asset {
 public:
  virtual ~Asset() = default;
  virtual AssetKind kind() const = 0;
  const std::string& name() const { return name_; }

 protected:
  Asset() = default;
  explicit Asset(std::string name) : name_(std::move(name)) {}
  void SetAssetName(std::string name) { name_ = std::move(name); }

 private:
  std::string name_;
};

}  // namespace engine
