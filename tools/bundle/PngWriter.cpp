/*
 * Encodes pixels into a PNG held in memory. Encode checks the buffer size, Write drives libpng,
 * and the callbacks collect bytes and the error text in one Output; a libpng fault jumps back to
 * Encode, which cleans up and throws.
 */
#include "PngWriter.h"

#include <png.h>

#include <string>

#include "BuildError.h"

namespace bundle {

namespace {

// Serves libpng as both its write target and its error target.
struct Output {
  std::vector<uint8_t> bytes;
  std::string error;
};

void Append(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<Output*>(png_get_io_ptr(png));
  out->bytes.insert(out->bytes.end(), data, data + length);
}

// Nothing to flush, as the bytes are already in memory.
void Flush(png_structp) {}

// libpng is C: a fault returns to the setjmp below rather than unwinding through its frames.
void OnError(png_structp png, png_const_charp message) {
  // Stored first, because the jump never returns here.
  if (auto* out = static_cast<Output*>(png_get_error_ptr(png))) out->error = message;
  png_longjmp(png, 1);
}

// Replaces libpng's default, which prints warnings to stderr.
void OnWarning(png_structp, png_const_charp) {}

void Write(png_structp png, png_infop info, uint32_t width, uint32_t height, const std::vector<uint8_t>& rgba) {
  png_set_compression_level(png, 9);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (uint32_t y = 0; y < height; ++y) {
    png_write_row(png, rgba.data() + static_cast<size_t>(y) * width * 4);
  }
  png_write_end(png, nullptr);
}

}  // namespace

std::vector<uint8_t> PngWriter::Encode(uint32_t width, uint32_t height, const std::vector<uint8_t>& rgba) {
  // Rows are read by pointer without further checks, so the size must match exactly: 2x2 needs 16
  // bytes.
  if (width == 0 || height == 0 || rgba.size() != static_cast<size_t>(width) * height * 4) {
    throw BuildError("a picture of " + std::to_string(width) + "x" + std::to_string(height) + " has " +
                     std::to_string(rgba.size()) + " bytes of pixels");
  }
  Output out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &out, OnError, OnWarning);
  if (!png) throw BuildError("libpng cannot start");
  png_infop info = png_create_info_struct(png);
  // Without volatile its value would be indeterminate after a jump.
  volatile bool ok = false;  // set between setjmp and a possible longjmp
  if (info && setjmp(png_jmpbuf(png)) == 0) {
    png_set_write_fn(png, &out, Append, Flush);
    Write(png, info, width, height, rgba);
    ok = true;
  }
  // Runs on success and failure alike, before any throw.
  png_destroy_write_struct(&png, &info);
  if (!ok) throw BuildError("libpng cannot encode a picture: " + (out.error.empty() ? std::string("no memory") : out.error));
  return std::move(out.bytes);
}

}  // namespace bundle
