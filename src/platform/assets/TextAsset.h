// A text resource of a bundle: valid UTF-8, kept as it is. Immutable; any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/assets/Asset.h"

namespace engine {

class TextAsset : public Asset {
 public:
  TextAsset(std::string name, std::string text) : Asset(std::move(name)), text_(std::move(text)) {}
  AssetKind kind() const override { return AssetKind::Text; }
  const std::string& text() const { return text_; }

  // nullptr, with the fault in `why`, when the bytes are not valid UTF-8.
  static std::shared_ptr<const TextAsset> Decode(std::span<const uint8_t> bytes, std::string name, std::string& why);
  // The byte offset of the first malformed sequence, or text.size() when the text is valid UTF-8.
  static size_t FirstInvalidByte(std::string_view text);

 private:
  std::string text_;
};

}  // namespace engine
