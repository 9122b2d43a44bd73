#include "Rasteriser.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace preview {

namespace {

constexpr float kFar = std::numeric_limits<float>::infinity();

// Twice the signed area of (a, b, p): positive when p lies to one side of the edge a->b.
float Edge(const ScreenPoint& a, const ScreenPoint& b, float px, float py) {
  return (b.x - a.x) * (py - a.y) - (b.y - a.y) * (px - a.x);
}

bool Finite(const ScreenPoint& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.depth); }

}  // namespace

Rasteriser::Rasteriser(int width, int height, Colour background)
    : width_(std::max(width, 1)),
      height_(std::max(height, 1)),
      rgba_(static_cast<size_t>(width_) * height_ * 4),
      depth_(static_cast<size_t>(width_) * height_, kFar) {
  for (size_t i = 0; i < depth_.size(); ++i) {
    rgba_[i * 4 + 0] = background.r;
    rgba_[i * 4 + 1] = background.g;
    rgba_[i * 4 + 2] = background.b;
    rgba_[i * 4 + 3] = 255;
  }
}

void Rasteriser::Plot(int x, int y, Colour colour) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  const size_t i = (static_cast<size_t>(y) * width_ + x) * 4;
  rgba_[i + 0] = colour.r;
  rgba_[i + 1] = colour.g;
  rgba_[i + 2] = colour.b;
}

void Rasteriser::DrawTriangle(const ScreenPoint& a, const ScreenPoint& b, const ScreenPoint& c, Colour colour) {
  if (!Finite(a) || !Finite(b) || !Finite(c)) return;
  const float area = Edge(a, b, c.x, c.y);
  if (std::fabs(area) < 1e-12f) return;
  // The bounding box, clamped to the picture in floats first (a far-off corner would overflow an
  // int); a triangle wholly outside gives an empty range.
  const auto clampX = [this](float v) { return std::clamp(v, -1.0f, static_cast<float>(width_)); };
  const auto clampY = [this](float v) { return std::clamp(v, -1.0f, static_cast<float>(height_)); };
  const int x0 = std::max(0, static_cast<int>(std::floor(clampX(std::min({a.x, b.x, c.x})))));
  const int y0 = std::max(0, static_cast<int>(std::floor(clampY(std::min({a.y, b.y, c.y})))));
  const int x1 = std::min(width_ - 1, static_cast<int>(std::ceil(clampX(std::max({a.x, b.x, c.x})))));
  const int y1 = std::min(height_ - 1, static_cast<int>(std::ceil(clampY(std::max({a.y, b.y, c.y})))));
  const float inv = 1.0f / area;
  for (int y = y0; y <= y1; ++y) {
    const float py = y + 0.5f;
    for (int x = x0; x <= x1; ++x) {
      const float px = x + 0.5f;
      // Barycentric weights, made positive inside for either winding by dividing by the area.
      const float wa = Edge(b, c, px, py) * inv;
      const float wb = Edge(c, a, px, py) * inv;
      const float wc = Edge(a, b, px, py) * inv;
      if (wa < 0 || wb < 0 || wc < 0) continue;
      const float depth = wa * a.depth + wb * b.depth + wc * c.depth;
      float& stored = depth_[static_cast<size_t>(y) * width_ + x];
      if (depth >= stored) continue;
      stored = depth;
      Plot(x, y, colour);
    }
  }
}

void Rasteriser::DrawLine(float x0, float y0, float x1, float y1, Colour colour) {
  if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1)) return;
  const float span = std::max(std::fabs(x1 - x0), std::fabs(y1 - y0));
  // A line is only ever a guide inside the picture; a longer one is clipped by Plot.
  const int steps = static_cast<int>(std::min(span, 4.0f * (width_ + height_))) + 1;
  for (int i = 0; i <= steps; ++i) {
    const float t = static_cast<float>(i) / steps;
    Plot(static_cast<int>(std::floor(x0 + (x1 - x0) * t)), static_cast<int>(std::floor(y0 + (y1 - y0) * t)), colour);
  }
}

size_t Rasteriser::coveredPixels() const {
  return static_cast<size_t>(std::count_if(depth_.begin(), depth_.end(), [](float d) { return d != kFar; }));
}

}  // namespace preview
