// Renders a picture from a recipe file (JSON): its resource name, its size, and the steps below,
// applied in this order. Colours are [r, g, b] or [r, g, b, a], 0..255.
//   "base": "<recipe file>"     start from another recipe's picture (same size unless given)
//   "fill": colour              one colour everywhere
//   "gradient": [{"at": 0..1, "color": c}, ...]   vertical, top (0) to bottom (1)
//   "cells": {"columns": n, "colors": [{"name": "...", "color": c}, ...]}
//                               n x n colour cells, row after row from the top left
//   "spots": [{"x": 0..1, "y": 0..1, "radius": 0..1, "color": c, "alpha": 0..1}, ...]
//                               soft round glows; x, y and radius in parts of the width/height
//   "blur": px                  three box passes per axis, about a Gaussian of that radius
//   "cornerRadius": px          rounded corners (transparent outside, smoothed edge)
// Throws BuildError naming the file and the fault.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bundle {

struct Picture {
  std::string name;
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> rgba;  // rows from the top
};

class PictureRecipe {
 public:
  static constexpr uint32_t kMaxSide = 2048;

  static Picture Render(const std::string& path);
};

}  // namespace bundle
