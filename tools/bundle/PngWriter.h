// Encodes 8-bit RGBA pixels as PNG with libpng: maximum compression, no time or text chunks, so
// the same pixels always give the same bytes.
#pragma once

#include <cstdint>
#include <vector>

namespace bundle {

class PngWriter {
 public:
  // `rgba` holds width * height * 4 bytes, rows from the top. Throws BuildError when libpng fails.
  static std::vector<uint8_t> Encode(uint32_t width, uint32_t height, const std::vector<uint8_t>& rgba);
};

}  // namespace bundle
