// UTF-8 reading and writing by code point. Malformed input never fails: each byte that does not
// start a valid sequence reads as U+FFFD and advances by one byte.
#pragma once

#include <string>
#include <string_view>

namespace engine {

class Utf8 {
 public:
  static constexpr char32_t kReplacement = 0xFFFD;

  // The code point at `pos`, advancing `pos` past it. At or past the end: U+FFFD, `pos` at the end.
  static char32_t Next(std::string_view text, size_t& pos);
  static void Append(std::string& out, char32_t codePoint);
  static size_t Length(std::string_view text);
  // The byte offset of the code point with this index (text.size() when past the end).
  static size_t OffsetOf(std::string_view text, size_t index);
  // Unicode white space, as .NET's char.IsWhiteSpace classifies it.
  static bool IsWhiteSpace(char32_t c);
  // Replaces every malformed byte by U+FFFD, so the result is valid UTF-8.
  static std::string Sanitize(std::string_view text);
};

}  // namespace engine
