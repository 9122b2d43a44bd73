#include "platform/assets/PictureAsset.h"

#include <png.h>

#include <cstring>

#include "platform/Log.h"

namespace engine {

namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

uint32_t BigEndian32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
}

}  // namespace

std::shared_ptr<const PictureAsset> PictureAsset::Decode(std::span<const uint8_t> bytes, std::string name,
                                                         std::string& why) {
  // Signature, then the IHDR chunk first: length 13, type, width, height.
  if (bytes.size() < 8 + 8 + 13 || std::memcmp(bytes.data(), kSignature, 8) != 0) {
    why = "not a PNG file";
    return nullptr;
  }
  if (BigEndian32(bytes.data() + 8) != 13 || std::memcmp(bytes.data() + 12, "IHDR", 4) != 0) {
    why = "PNG file without a header chunk";
    return nullptr;
  }
  const uint32_t width = BigEndian32(bytes.data() + 16);
  const uint32_t height = BigEndian32(bytes.data() + 20);
  if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide ||
      uint64_t{width} * height > kMaxPixels) {
    why = "picture of " + std::to_string(width) + "x" + std::to_string(height) + " pixels";
    return nullptr;
  }
  return std::make_shared<PictureAsset>(std::move(name), std::vector<uint8_t>(bytes.begin(), bytes.end()), width,
                                        height);
}

bool PictureAsset::DecodePixels(std::vector<uint8_t>& rgba) const {
  // The simplified libpng interface catches libpng's errors itself (with setjmp inside) and reports
  // them as a false return with a message, freeing what it allocated.
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, png_.data(), png_.size())) {
    Log::Error("Picture \"" + name() + "\" not decoded: " + image.message);
    return false;
  }
  if (image.width != width_ || image.height != height_) {
    png_image_free(&image);
    Log::Error("Picture \"" + name() + "\" not decoded: its size changed");
    return false;
  }
  image.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> pixels(size_t{width_} * height_ * 4);
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
    Log::Error("Picture \"" + name() + "\" not decoded: " + image.message);
    png_image_free(&image);
    return false;
  }
  rgba = std::move(pixels);
  return true;
}

}  // namespace engine
