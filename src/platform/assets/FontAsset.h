// A font resource of a bundle: the bytes of a TrueType, OpenType or TrueType collection file, for
// the text renderer to open. Decoding only checks the file's tag. Immutable; any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/assets/Asset.h"

namespace engine {

class FontAsset : public Asset {
 public:
  FontAsset(std::string name, std::vector<uint8_t> bytes) : Asset(std::move(name)), bytes_(std::move(bytes)) {}
  AssetKind kind() const override { return AssetKind::Font; }
  const std::vector<uint8_t>& bytes() const { return bytes_; }

  // nullptr, with the fault in `why`, when the bytes are too short for a font's table directory or
  // do not start with a TrueType, OpenType or collection tag.
  static std::shared_ptr<const FontAsset> Decode(std::span<const uint8_t> bytes, std::string name, std::string& why);

 private:
  std::vector<uint8_t> bytes_;
};

}  // namespace engine
