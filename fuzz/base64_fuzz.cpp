// Strict Base64 decoding of untrusted text (speech audio arrives this way): the decoder must never
// read or write out of bounds, and whatever it accepts must be the one canonical encoding of what
// it decoded, so nothing is accepted that the encoder would not have written.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/crypto/Base64.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<uint8_t> out;
  if (!engine::Base64::Decode(text, out)) return 0;
  if (engine::Base64::Encode(out) != text) std::abort();
  // Exactly the decoded size, so a write past it is caught by the address sanitizer.
  std::vector<uint8_t> exact(out.size());
  const auto written = engine::Base64::Decode(text, std::span(exact));
  if (!written || *written != out.size() || exact != out) std::abort();
  return 0;
}
