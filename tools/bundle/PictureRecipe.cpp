/*
 * Turns a recipe into 8-bit RGBA pixels by running a fixed series of drawing steps over one float
 * canvas. Run renders a base recipe first, through a nested Recipe, then applies the steps its own
 * file names to that canvas, so a later step works on what earlier ones left. Faulty values end in
 * a throw, so no half-drawn picture comes back. Render starts the chain at depth 0 and rounds the
 * finished canvas to bytes.
 */
#include "PictureRecipe.h"

#include <algorithm>
#include <array>
#include <boost/json.hpp>
#include <cmath>
#include <filesystem>

#include "BuildError.h"
#include "SourceFile.h"

namespace bundle {

namespace json = boost::json;

namespace {

using Color = std::array<float, 4>;

// Pixels as floats while a recipe is applied; rounded to bytes once at the end.
struct Canvas {
  uint32_t width = 0, height = 0;
  std::vector<Color> pixels;
  // Rows lie one after another from the top; there is no bounds check, so callers keep x below
  // width and y below height.
  Color& at(uint32_t x, uint32_t y) { return pixels[static_cast<size_t>(y) * width + x]; }
};

// One object per recipe file in the chain; the drawing methods change the canvas in place and hold
// no state of their own.
class Recipe {
 public:
  Recipe(const std::string& path, int depth) : path_(path), depth_(depth) {}

  Canvas Run(std::string& name) {
    // Depths 0 to 8 pass, so a chain may hold nine files; this is also what ends a recipe that
    // names itself as its base.
    if (depth_ > 8) Fail("bases other recipes more than 8 deep (or in a cycle)");
    const json::object root = SourceFile::ReadObject(path_);
    // A base needs a name too, although the caller drops it and keeps the outermost one.
    name = String(root, "name");
    Canvas canvas;
    if (const json::value* base = root.if_contains("base")) {
      if (!base->is_string()) Fail("\"base\" is not a file name");
      std::string ignored;
      // A base is looked up beside the recipe that names it, not in the working directory.
      const auto basePath = (std::filesystem::path(path_).parent_path() / std::string(base->get_string())).string();
      canvas = Recipe(basePath, depth_ + 1).Run(ignored);
    }
    const bool sized = root.contains("width") || root.contains("height");
    if (sized || canvas.pixels.empty()) {
      const uint32_t width = Side(root, "width"), height = Side(root, "height");
      if (!canvas.pixels.empty() && (width != canvas.width || height != canvas.height)) {
        Fail("has another size than its base");
      }
      canvas.width = width;
      canvas.height = height;
      canvas.pixels.assign(static_cast<size_t>(width) * height, Color{0, 0, 0, 0});
    }
    if (const json::value* fill = root.if_contains("fill")) {
      const Color c = ColorOf(*fill, "fill");
      std::fill(canvas.pixels.begin(), canvas.pixels.end(), c);
    }
    if (const json::value* gradient = root.if_contains("gradient")) Gradient(canvas, *gradient);
    if (const json::value* cells = root.if_contains("cells")) Cells(canvas, *cells);
    if (const json::value* spots = root.if_contains("spots")) Spots(canvas, *spots);
    // The fraction is dropped, so a blur of 0.5 becomes 0 and does nothing. Corners are cut after
    // the blur, which would otherwise smear their edge.
    if (root.contains("blur")) Blur(canvas, static_cast<int>(Number(root, "blur", 0, 256)));
    if (root.contains("cornerRadius")) Corners(canvas, Number(root, "cornerRadius", 0, kMaxSideF));
    return canvas;
  }

 private:
  static constexpr double kMaxSideF = PictureRecipe::kMaxSide;

  // The prefix is this object's own path, so a fault inside a base names the base file rather than
  // the recipe that uses it.
  [[noreturn]] void Fail(const std::string& fault) const { throw BuildError(path_ + ": " + fault); }

  std::string String(const json::object& o, const char* key) const {
    const json::value* v = o.if_contains(key);
    if (!v || !v->is_string() || v->get_string().empty()) Fail(std::string("\"") + key + "\" is not a text");
    return std::string(v->get_string());
  }

  double Number(const json::object& o, const char* key, double min, double max) const {
    const json::value* v = o.if_contains(key);
    if (!v || !v->is_number()) Fail(std::string("\"") + key + "\" is not a number");
    const double d = v->to_number<double>();
    // Written as a negated range test so that NaN, which fails both comparisons, is refused as
    // well.
    if (!(d >= min && d <= max)) {
      Fail(std::string("\"") + key + "\" is outside " + std::to_string(min) + ".." + std::to_string(max));
    }
    return d;
  }

  uint32_t Side(const json::object& o, const char* key) const {
    // Fractions are cut off after the range check, so 10.7 gives 10; the minimum of 1 rules out an
    // empty side.
    return static_cast<uint32_t>(Number(o, key, 1, PictureRecipe::kMaxSide));
  }

  Color ColorOf(const json::value& v, const std::string& what) const {
    const json::array* a = v.if_array();
    if (!a || (a->size() != 3 && a->size() != 4)) Fail(what + " is not a colour [r, g, b] or [r, g, b, a]");
    // With three parts the loop leaves alpha at 255, which makes the colour opaque.
    Color c{0, 0, 0, 255};
    for (size_t i = 0; i < a->size(); ++i) {
      if (!(*a)[i].is_number()) Fail(what + " is not a colour of numbers");
      const double d = (*a)[i].to_number<double>();
      if (!(d >= 0 && d <= 255)) Fail(what + " has a part outside 0..255");
      c[i] = static_cast<float>(d);
    }
    return c;
  }

  // Like Object, returns a reference into the parsed document, which Run keeps alive while the
  // steps are applied.
  const json::array& Array(const json::value& v, const std::string& what) const {
    if (!v.is_array()) Fail(what + " is not an array");
    return v.get_array();
  }

  const json::object& Object(const json::value& v, const std::string& what) const {
    if (!v.is_object()) Fail(what + " is not an object");
    return v.get_object();
  }

  void Gradient(Canvas& canvas, const json::value& value) const {
    std::vector<std::pair<float, Color>> stops;
    for (const json::value& stop : Array(value, "\"gradient\"")) {
      const json::object& s = Object(stop, "a gradient stop");
      const float at = static_cast<float>(Number(s, "at", 0, 1));
      // Equal positions are allowed and give a hard edge: with stops at 0, 0.5, 0.5 and 1, the
      // colour jumps just below the middle.
      if (!stops.empty() && at < stops.back().first) Fail("gradient stops are not in order");
      const json::value* color = s.if_contains("color");
      if (!color) Fail("a gradient stop has no \"color\"");
      stops.emplace_back(at, ColorOf(*color, "a gradient colour"));
    }
    if (stops.empty()) Fail("\"gradient\" has no stops");
    for (uint32_t y = 0; y < canvas.height; ++y) {
      // Dividing by height - 1 puts the last row exactly at 1; a single row would divide by zero
      // and takes 0 instead.
      const float t = canvas.height > 1 ? static_cast<float>(y) / static_cast<float>(canvas.height - 1) : 0.0f;
      Color c = stops.front().second;
      for (size_t i = 0; i + 1 < stops.size(); ++i) {
        if (t >= stops[i].first && t <= stops[i + 1].first) {
          const float span = stops[i + 1].first - stops[i].first;
          // For two stops at 0 and 1 on a canvas 5 high, row 1 has t = 0.25, so a channel going
          // from 0 to 200 becomes 50. Two stops at the same place have no span, and the first
          // one's colour is taken.
          const float k = span > 0 ? (t - stops[i].first) / span : 0.0f;
          for (size_t ch = 0; ch < 4; ++ch) c[ch] = stops[i].second[ch] + (stops[i + 1].second[ch] - stops[i].second[ch]) * k;
          break;
        }
        c = stops[i + 1].second;
      }
      // Replaces all four channels, so nothing of a fill or base shows through, even where the
      // gradient is translucent.
      for (uint32_t x = 0; x < canvas.width; ++x) canvas.at(x, y) = c;
    }
  }

  void Cells(Canvas& canvas, const json::value& value) const {
    const json::object& cells = Object(value, "\"cells\"");
    const uint32_t columns = static_cast<uint32_t>(Number(cells, "columns", 1, 64));
    const json::value* colors = cells.if_contains("colors");
    if (!colors) Fail("\"cells\" has no \"colors\"");
    const json::array& list = Array(*colors, "\"cells\" \"colors\"");
    // Fewer colours than cells is fine: the cells left over keep the pixels they had.
    if (list.size() > static_cast<size_t>(columns) * columns) Fail("\"cells\" has more colours than cells");
    for (size_t i = 0; i < list.size(); ++i) {
      const json::object& cell = Object(list[i], "a cell");
      const json::value* color = cell.if_contains("color");
      if (!color) Fail("a cell has no \"color\"");
      const Color c = ColorOf(*color, "a cell colour");
      const uint32_t cx = static_cast<uint32_t>(i % columns), cy = static_cast<uint32_t>(i / columns);
      // A cell ends where its neighbour starts, so integer division leaves neither gaps nor
      // overlaps: width 10 in 3 columns gives 0..3, 3..6 and 6..10, end excluded. With more
      // columns than pixels some cells are empty.
      for (uint32_t y = cy * canvas.height / columns; y < (cy + 1) * canvas.height / columns; ++y) {
        for (uint32_t x = cx * canvas.width / columns; x < (cx + 1) * canvas.width / columns; ++x) canvas.at(x, y) = c;
      }
    }
  }

  void Spots(Canvas& canvas, const json::value& value) const {
    for (const json::value& item : Array(value, "\"spots\"")) {
      const json::object& spot = Object(item, "a spot");
      // The centre may lie outside the picture, so that only part of a glow reaches in.
      const float cx = static_cast<float>(Number(spot, "x", -1, 2)) * static_cast<float>(canvas.width);
      const float cy = static_cast<float>(Number(spot, "y", -1, 2)) * static_cast<float>(canvas.height);
      // The radius is scaled by the width on both axes, which keeps spots round on a canvas that
      // is not square.
      const float radius = static_cast<float>(Number(spot, "radius", 0.001, 4)) * static_cast<float>(canvas.width);
      const float alpha = static_cast<float>(Number(spot, "alpha", 0, 1));
      const json::value* color = spot.if_contains("color");
      if (!color) Fail("a spot has no \"color\"");
      const Color c = ColorOf(*color, "a spot colour");
      for (uint32_t y = 0; y < canvas.height; ++y) {
        for (uint32_t x = 0; x < canvas.width; ++x) {
          const float dx = static_cast<float>(x) + 0.5f - cx, dy = static_cast<float>(y) + 0.5f - cy;
          const float d = std::sqrt(dx * dx + dy * dy) / radius;
          if (d >= 1) continue;
          // At half the radius this is 0.75 * 0.75 = 0.5625, so an alpha of 0.8 mixes in 45% of
          // the spot's colour.
          const float k = alpha * (1 - d * d) * (1 - d * d);  // smooth fall to the rim
          Color& p = canvas.at(x, y);
          // Only red, green and blue are mixed; the pixel keeps its own alpha, and an alpha given
          // in the spot's colour has no effect.
          for (size_t ch = 0; ch < 3; ++ch) p[ch] += (c[ch] - p[ch]) * k;
        }
      }
    }
  }

  // Averages 2 * radius + 1 neighbours with a running sum, so the cost per pixel does not grow
  // with the radius. Needs a line of at least one pixel, since the clamp uses n - 1.
  static void BoxPass(std::vector<Color>& line, int radius) {
    const int n = static_cast<int>(line.size());
    // The result goes to a second buffer because the sum still has to subtract original values to
    // the left of i.
    std::vector<Color> out(line.size());
    const auto at = [&](int i) -> const Color& { return line[static_cast<size_t>(std::clamp(i, 0, n - 1))]; };
    Color sum{0, 0, 0, 0};
    for (int i = -radius; i <= radius; ++i) {
      for (size_t ch = 0; ch < 4; ++ch) sum[ch] += at(i)[ch];
    }
    const float scale = 1.0f / static_cast<float>(2 * radius + 1);
    for (int i = 0; i < n; ++i) {
      for (size_t ch = 0; ch < 4; ++ch) out[static_cast<size_t>(i)][ch] = sum[ch] * scale;
      // Slides the window by one pixel. With radius 1 and the values 0, 0, 9 the sums are 0, 9 and
      // 18, giving 0, 3 and 6; the last 9 counts twice as the repeated border.
      for (size_t ch = 0; ch < 4; ++ch) sum[ch] += at(i + radius + 1)[ch] - at(i - radius)[ch];
    }
    line = std::move(out);
  }

  static void Blur(Canvas& canvas, int radius) {
    if (radius <= 0) return;
    // Three box passes of radius r/sqrt(3)-ish approach a Gaussian; edges repeat the border pixel.
    const int box = std::max(1, static_cast<int>(std::lround(radius / 1.7320508)));
    std::vector<Color> line;
    for (uint32_t y = 0; y < canvas.height; ++y) {
      line.assign(canvas.pixels.begin() + static_cast<long>(y) * canvas.width,
                  canvas.pixels.begin() + static_cast<long>(y + 1) * canvas.width);
      for (int pass = 0; pass < 3; ++pass) BoxPass(line, box);
      std::copy(line.begin(), line.end(), canvas.pixels.begin() + static_cast<long>(y) * canvas.width);
    }
    // The columns are blurred from the result of the rows, which together spread each pixel in
    // both directions.
    for (uint32_t x = 0; x < canvas.width; ++x) {
      line.resize(canvas.height);
      for (uint32_t y = 0; y < canvas.height; ++y) line[y] = canvas.at(x, y);
      for (int pass = 0; pass < 3; ++pass) BoxPass(line, box);
      for (uint32_t y = 0; y < canvas.height; ++y) canvas.at(x, y) = line[y];
    }
  }

  static void Corners(Canvas& canvas, double radiusD) {
    const float r = static_cast<float>(radiusD);
    const float w = static_cast<float>(canvas.width), h = static_cast<float>(canvas.height);
    for (uint32_t y = 0; y < canvas.height; ++y) {
      for (uint32_t x = 0; x < canvas.width; ++x) {
        const float px = static_cast<float>(x) + 0.5f, py = static_cast<float>(y) + 0.5f;
        // How far the pixel centre lies beyond the straight part of the side, towards the nearer
        // edge; 0 between the corners.
        const float qx = std::max(std::max(r - px, px - (w - r)), 0.0f);
        const float qy = std::max(std::max(r - py, py - (h - r)), 0.0f);
        const float outside = std::sqrt(qx * qx + qy * qy) - r;  // > 0 beyond the rounded edge
        // With r = 4 on a canvas at least 8 wide and high, pixel (1, 0) has q = (2.5, 3.5), a
        // distance of 4.30, so it is 0.30 outside and keeps about 0.2 of its alpha. Pixel (0, 0)
        // is 0.95 outside and becomes fully transparent.
        const float coverage = std::clamp(0.5f - outside, 0.0f, 1.0f);
        canvas.at(x, y)[3] *= coverage;
      }
    }
  }

  std::string path_;
  int depth_;
};

}  // namespace

Picture PictureRecipe::Render(const std::string& path) {
  Picture picture;
  Canvas canvas = Recipe(path, 0).Run(picture.name);
  picture.width = canvas.width;
  picture.height = canvas.height;
  picture.rgba.reserve(canvas.pixels.size() * 4);
  for (const Color& c : canvas.pixels) {
    // Clamped before the cast, as a value past 255 would wrap in a byte; halves round up, so 127.5
    // becomes 128.
    for (const float v : c) picture.rgba.push_back(static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 255.0f))));
  }
  return picture;
}

}  // namespace bundle
