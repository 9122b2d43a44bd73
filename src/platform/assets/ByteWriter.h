// Little-endian writes into a growing byte vector, the counterpart of ByteReader for the bundle
// writer and the resource encoders. Any thread.
#pragma once

#include <bit>
#include <cstdint>
#include <string_view>
#include <vector>

namespace engine {

class ByteWriter {
 public:
  void U8(uint8_t v) { Little(v); }
  void U16(uint16_t v) { Little(v); }
  void U32(uint32_t v) { Little(v); }
  void U64(uint64_t v) { Little(v); }
  void F32(float v) { Little(std::bit_cast<uint32_t>(v)); }
  void Bytes(const uint8_t* data, size_t size) { bytes_.insert(bytes_.end(), data, data + size); }
  void Text(std::string_view text) {
    Bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  }
  void Reserve(size_t size) { bytes_.reserve(size); }
  std::vector<uint8_t>& bytes() { return bytes_; }

 private:
  template <class T>
  void Little(T v) {
    for (size_t i = 0; i < sizeof(T); ++i) bytes_.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }

  std::vector<uint8_t> bytes_;
};

}  // namespace engine
