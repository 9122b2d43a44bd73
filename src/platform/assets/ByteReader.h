// Bounds-checked little-endian reads from a span of bytes, for the decoders of bundle resources.
// Every read is false (and leaves the output unchanged) when too few bytes are left, so a decoder
// checks a count with Fits before it allocates anything for it. Any thread.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>

namespace engine {

class ByteReader {
 public:
  explicit ByteReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  size_t left() const { return bytes_.size() - pos_; }
  size_t position() const { return pos_; }
  // Whether `count` items of `unitBytes` each are still there (no product overflows).
  bool Fits(uint64_t count, uint64_t unitBytes) const { return unitBytes == 0 || count <= left() / unitBytes; }

  bool U8(uint8_t& out) { return Little(out); }
  bool U16(uint16_t& out) { return Little(out); }
  bool U32(uint32_t& out) { return Little(out); }
  bool U64(uint64_t& out) { return Little(out); }
  bool F32(float& out) {
    uint32_t bits;
    if (!Little(bits)) return false;
    out = std::bit_cast<float>(bits);
    return true;
  }
  bool Bytes(size_t count, std::span<const uint8_t>& out) {
    if (count > left()) return false;
    out = bytes_.subspan(pos_, count);
    pos_ += count;
    return true;
  }
  bool String(size_t count, std::string& out) {
    if (count > left()) return false;
    out.assign(reinterpret_cast<const char*>(bytes_.data() + pos_), count);
    pos_ += count;
    return true;
  }

 private:
  template <class T>
  bool Little(T& out) {
    if (sizeof(T) > left()) return false;
    T value = 0;
    for (size_t i = 0; i < sizeof(T); ++i) value |= static_cast<T>(static_cast<T>(bytes_[pos_ + i]) << (8 * i));
    pos_ += sizeof(T);
    out = value;
    return true;
  }

  std::span<const uint8_t> bytes_;
  size_t pos_ = 0;
};

}  // namespace engine
