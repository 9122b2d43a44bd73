// A picture resource of a bundle: a PNG file kept compressed, with its size read from the header at
// decode; the pixels are decoded only when asked for. Immutable; any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/assets/Asset.h"

namespace engine {

class PictureAsset : public Asset {
 public:
  // The largest picture taken: a side of 8192 pixels, and 16 M pixels in all (64 MiB of RGBA).
  static constexpr uint32_t kMaxSide = 8192;
  static constexpr uint64_t kMaxPixels = 16ull << 20;

  PictureAsset(std::string name, std::vector<uint8_t> png, uint32_t width, uint32_t height)
      : Asset(std::move(name)), png_(std::move(png)), width_(width), height_(height) {}
  AssetKind kind() const override { return AssetKind::Picture; }
  uint32_t width() const { return width_; }
  uint32_t height() const { return height_; }
  const std::vector<uint8_t>& png() const { return png_; }

  // nullptr, with the fault in `why`, when the bytes are not a PNG file or its size is zero or
  // larger than the limits above.
  static std::shared_ptr<const PictureAsset> Decode(std::span<const uint8_t> bytes, std::string name, std::string& why);

  // The pixels as 8-bit RGBA, row after row from the top (width * height * 4 bytes). False, with a
  // log line and `rgba` unchanged, when the compressed data is damaged.
  bool DecodePixels(std::vector<uint8_t>& rgba) const;

 private:
  std::vector<uint8_t> png_;
  uint32_t width_;
  uint32_t height_;
};

}  // namespace engine
