#include "platform/assets/FontAsset.h"

#include <array>
#include <cstring>

namespace engine {

std::shared_ptr<const FontAsset> FontAsset::Decode(std::span<const uint8_t> bytes, std::string name, std::string& why) {
  // The offset table of a font file is 12 bytes; a font has at least one table after it.
  if (bytes.size() <= 12) {
    why = "font of " + std::to_string(bytes.size()) + " bytes";
    return nullptr;
  }
  static constexpr std::array<std::array<uint8_t, 4>, 4> kTags{{
      {0x00, 0x01, 0x00, 0x00},  // TrueType outlines
      {'O', 'T', 'T', 'O'},      // OpenType with CFF outlines
      {'t', 'r', 'u', 'e'},      // TrueType, Apple's tag
      {'t', 't', 'c', 'f'},      // TrueType collection
  }};
  for (const auto& tag : kTags) {
    if (std::memcmp(bytes.data(), tag.data(), tag.size()) == 0) {
      return std::make_shared<FontAsset>(std::move(name), std::vector<uint8_t>(bytes.begin(), bytes.end()));
    }
  }
  why = "not a TrueType or OpenType file";
  return nullptr;
}

}  // namespace engine
