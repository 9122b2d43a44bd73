// Base64 with the standard alphabet and "=" padding. Encoding never fails; decoding is strict: a
// length that is not a multiple of four, a character outside the alphabet (white space included),
// padding anywhere but at the end, or non-zero bits under the padding make the whole text invalid.
// The decoder is table-driven and writes into a buffer the caller owns, because speech audio
// arrives as Base64 on a hot path. Stateless; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Base64 {
 public:
  static std::string Encode(std::span<const uint8_t> bytes);
  static std::string Encode(std::string_view bytes);

  // The decoded size of a text of valid shape (length a multiple of four, padding counted),
  // nullopt otherwise. The characters themselves are checked only by Decode.
  static std::optional<size_t> DecodedSize(std::string_view text);
  // Decodes into `out`, which must hold at least DecodedSize(text) bytes; returns the number of
  // bytes written, or nullopt when the text is invalid or `out` is too small (then the content of
  // `out` is unspecified).
  static std::optional<size_t> Decode(std::string_view text, std::span<uint8_t> out);
  // Decodes into `out`, resized to the decoded size (its capacity is reused); false and an empty
  // `out` when the text is invalid.
  static bool Decode(std::string_view text, std::vector<uint8_t>& out);

  // How far DecodeGroups got: characters read (a multiple of four) and bytes written.
  struct Run {
    size_t chars = 0;
    size_t bytes = 0;
  };
  // Decodes whole groups of four alphabet characters from the start of `text` into `out` (at most
  // out.size() / 3 groups) and stops before the first group that holds anything else (padding, the
  // end of the text, a character that ends a Base64 text inside a larger one). For a reader that
  // finds where Base64 ends by decoding it, instead of looking for the end first. The byte of
  // `out` right after the decoded ones, when there is one, may be overwritten.
  static Run DecodeGroups(std::string_view text, std::span<uint8_t> out);
};

}  // namespace engine
