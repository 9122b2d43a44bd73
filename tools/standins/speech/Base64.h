// Standard Base64 (RFC 4648 alphabet, "=" padding) for the speech stand-in, through OpenSSL's
// block coder. Decoding is strict, as the service's parser is: no white space, whole groups of four,
// padding only at the end. Stateless; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace standins::speech {

class Base64 {
 public:
  static std::string Encode(std::string_view bytes);
  // The bytes, or nullopt when `text` is not strict Base64.
  static std::optional<std::string> Decode(std::string_view text);
};

}  // namespace standins::speech
