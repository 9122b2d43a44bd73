#include "platform/assets/TextAsset.h"

#include "platform/Utf8.h"

namespace engine {

size_t TextAsset::FirstInvalidByte(std::string_view text) {
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t start = pos;
    // A malformed byte reads as U+FFFD one byte long; U+FFFD written out takes three.
    if (Utf8::Next(text, pos) == Utf8::kReplacement && pos - start != 3) return start;
  }
  return text.size();
}

std::shared_ptr<const TextAsset> TextAsset::Decode(std::span<const uint8_t> bytes, std::string name, std::string& why) {
  std::string text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  const size_t bad = FirstInvalidByte(text);
  if (bad != text.size()) {
    why = "invalid UTF-8 at byte " + std::to_string(bad);
    return nullptr;
  }
  return std::make_shared<TextAsset>(std::move(name), std::move(text));
}

}  // namespace engine
