// A small software rasteriser for the avatar preview: flat-coloured triangles into an RGBA picture
// with a depth buffer. Coordinates are pixels (x right, y down, pixel centres at +0.5); depth is any
// float where smaller is nearer. A triangle outside the picture, degenerate or with a non-finite
// corner draws nothing. Either winding is drawn; the caller decides what a back face looks like.
// One thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace preview {

struct Colour {
  uint8_t r = 0, g = 0, b = 0;
};

struct ScreenPoint {
  float x = 0, y = 0, depth = 0;
};

class Rasteriser {
 public:
  Rasteriser(int width, int height, Colour background);

  int width() const { return width_; }
  int height() const { return height_; }

  void DrawTriangle(const ScreenPoint& a, const ScreenPoint& b, const ScreenPoint& c, Colour colour);
  // A one-pixel line that ignores and leaves the depth buffer (guides such as the floor).
  void DrawLine(float x0, float y0, float x1, float y1, Colour colour);

  // width * height * 4 bytes, rows from the top, alpha 255.
  const std::vector<uint8_t>& rgba() const { return rgba_; }
  // Pixels written by triangles so far.
  size_t coveredPixels() const;

 private:
  void Plot(int x, int y, Colour colour);

  int width_, height_;
  std::vector<uint8_t> rgba_;
  std::vector<float> depth_;
};

}  // namespace preview
