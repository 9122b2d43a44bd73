// Writes a bundle file: resources are added with their name, kind and encoded bytes, and the file
// is laid out in the order they were added, so the same input always gives the same bytes.
// The encoders give the format of each kind, for the bundle tool and for tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/assets/Asset.h"

namespace engine {

class AnimationClipAsset;
class AudioClip;
class Mesh;

class BundleWriter {
 public:
  void Add(std::string name, AssetKind kind, std::vector<uint8_t> bytes);
  void AddText(std::string name, AssetKind kind, const std::string& text);
  std::vector<uint8_t> Bytes() const;
  // False with a log line when the file cannot be written.
  bool Write(const std::string& path) const;

  static std::vector<uint8_t> EncodeMesh(const Mesh& mesh);
  static std::vector<uint8_t> EncodeAudio(const AudioClip& clip);
  static std::vector<uint8_t> EncodeAnimationClip(const AnimationClipAsset& clip);

 private:
  struct Item {
    std::string name;
    AssetKind kind;
    std::vector<uint8_t> bytes;
  };
  std::vector<Item> items_;
};

}  // namespace engine
