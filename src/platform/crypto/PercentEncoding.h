// Percent-encoding of URL query values: every byte outside the unreserved set of RFC 3986
// (ALPHA, DIGIT, "-", ".", "_", "~") becomes "%" and two upper-case hex digits, so UTF-8 text
// goes byte by byte and "+", "/", "=", "," and spaces reach a server unchanged in value.
// Stateless; any thread.
#pragma once

#include <string>
#include <string_view>

namespace engine {

class PercentEncoding {
 public:
  static std::string Encode(std::string_view value);
  static bool IsUnreserved(unsigned char c);
};

}  // namespace engine
