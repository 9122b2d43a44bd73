/*
 * Renders small JSON picture recipes and checks chosen pixels of the result, then checks the PNG
 * encoder by decoding its output again. A recipe test writes its text into a folder of its own,
 * passes the returned path to the renderer and reads single pixels back from the RGBA buffer. The
 * encoder test needs no folder, since it builds its pixels in memory and compares bytes.
 */
#include "PictureRecipe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "BuildError.h"
#include "PngWriter.h"
#include "platform/assets/PictureAsset.h"

namespace {

namespace fs = std::filesystem;
using bundle::BuildError;
using bundle::PictureRecipe;
using bundle::PngWriter;

class PictureRecipeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep tests that run side by side out of each other's
    // folder. SetUp still empties it, because an aborted run skips TearDown and a process id can
    // come round again.
    dir_ = fs::path(::testing::TempDir()) /
           ("vessa-picture-" + std::to_string(getpid()) + "-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Write(const std::string& file, const std::string& text) {
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // a caller can open the returned path.
    std::ofstream(dir_ / file) << text;
    return (dir_ / file).string();
  }
  fs::path dir_;
};

// Rows are stored top down, four bytes to a pixel: in a picture 3 wide, (2, 5) starts at byte (5 *
// 3 + 2) * 4 = 68. There is no range check, so callers must stay inside the picture.
const uint8_t* Pixel(const bundle::Picture& p, uint32_t x, uint32_t y) { return &p.rgba[(size_t{y} * p.width + x) * 4]; }

TEST_F(PictureRecipeTest, AGradientRunsFromTheTopColourToTheBottomColour) {
  const auto p = PictureRecipe::Render(Write("g.json", R"({"name": "g", "width": 3, "height": 11,
      "gradient": [{"at": 0, "color": [0, 100, 200]}, {"at": 1, "color": [100, 100, 0, 55]}]})"));
  EXPECT_EQ(p.name, "g");
  ASSERT_EQ(p.rgba.size(), 3u * 11 * 4);
  EXPECT_EQ(std::vector<uint8_t>(Pixel(p, 0, 0), Pixel(p, 0, 0) + 4), (std::vector<uint8_t>{0, 100, 200, 255}));
  // Row 5 of rows 0 to 10 is exactly halfway: red 0 to 100 gives 50, blue 200 to 0 gives 100, and
  // alpha 255 to 55 gives 155. The first stop has no alpha, which counts as 255.
  EXPECT_EQ(std::vector<uint8_t>(Pixel(p, 2, 5), Pixel(p, 2, 5) + 4), (std::vector<uint8_t>{50, 100, 100, 155}));
  EXPECT_EQ(std::vector<uint8_t>(Pixel(p, 1, 10), Pixel(p, 1, 10) + 4), (std::vector<uint8_t>{100, 100, 0, 55}));
}

TEST_F(PictureRecipeTest, ABlurredBaseKeepsItsSizeAndSoftensAnEdge) {
  Write("base.json", R"({"name": "base", "width": 40, "height": 4,
      "gradient": [{"at": 0, "color": [0, 0, 0]}, {"at": 1, "color": [0, 0, 0]}],
      "spots": [{"x": 1.5, "y": 0.5, "radius": 1.0, "color": [255, 255, 255], "alpha": 1}]})");
  const auto sharp = PictureRecipe::Render((dir_ / "base.json").string());
  // The base is named without its folder, so it has to be found next to the recipe that names it.
  const auto soft = PictureRecipe::Render(Write("soft.json", R"({"name": "soft", "base": "base.json", "blur": 6})"));
  ASSERT_EQ(soft.width, 40u);
  ASSERT_EQ(soft.height, 4u);
  // Far from the glow both are black; next to it, the blur spreads light where there was none.
  EXPECT_EQ(Pixel(sharp, 0, 2)[0], 0);
  EXPECT_EQ(Pixel(soft, 0, 2)[0], 0);
  int sharpSteps = 0, softSteps = 0;
  for (uint32_t x = 1; x < 40; ++x) {
    sharpSteps = std::max(sharpSteps, std::abs(Pixel(sharp, x, 2)[0] - Pixel(sharp, x - 1, 2)[0]));
    softSteps = std::max(softSteps, std::abs(Pixel(soft, x, 2)[0] - Pixel(soft, x - 1, 2)[0]));
  }
  EXPECT_LT(softSteps, sharpSteps);
}

TEST_F(PictureRecipeTest, RoundedCornersAreTransparentAndTheMiddleOpaque) {
  const auto p = PictureRecipe::Render(Write("r.json", R"({"name": "r", "width": 32, "height": 32,
      "fill": [255, 255, 255], "cornerRadius": 8})"));
  EXPECT_EQ(Pixel(p, 0, 0)[3], 0);
  EXPECT_EQ(Pixel(p, 31, 31)[3], 0);
  EXPECT_EQ(Pixel(p, 16, 16)[3], 255);
  // The left edge is cut only within 8 rows of a corner, so row 16 of 32 stays opaque right up to
  // column 0.
  EXPECT_EQ(Pixel(p, 0, 16)[3], 255);
}

TEST_F(PictureRecipeTest, FaultsNameTheFile) {
  // The faults are a zero width, a colour of two numbers, a missing name, and a recipe that is its
  // own base, which would never finish rendering if the loop went unnoticed.
  for (const char* text : {R"({"name": "x", "width": 0, "height": 4})", R"({"name": "x", "width": 4, "height": 4, "fill": [1, 2]})",
                           R"({"width": 4, "height": 4})", R"({"name": "x", "base": "x.json"})"}) {
    const std::string path = Write("x.json", text);
    try {
      PictureRecipe::Render(path);
      ADD_FAILURE() << "rendered " << text;
    } catch (const BuildError& e) {
      // A reverse search from position 0 can match only at the start, so the message has to begin
      // with the full path.
      EXPECT_EQ(std::string(e.what()).rfind(path, 0), 0u) << e.what();
    }
  }
}

TEST(PngWriter, WritesNoTimeOrTextAndDecodesToTheSamePixels) {
  std::vector<uint8_t> rgba;
  // Red runs from 0 to 14 * 17 = 238 and alpha from 0 to 14. The first pixel is fully transparent
  // yet has colour, so the round trip also proves that colour under zero alpha is kept.
  for (uint32_t i = 0; i < 5 * 3; ++i) rgba.insert(rgba.end(), {static_cast<uint8_t>(i * 17), 3, 250, static_cast<uint8_t>(i)});
  const auto png = PngWriter::Encode(5, 3, rgba);
  const std::string bytes(png.begin(), png.end());
  for (const char* chunk : {"tIME", "tEXt", "zTXt", "iTXt"}) EXPECT_EQ(bytes.find(chunk), std::string::npos) << chunk;
  EXPECT_EQ(PngWriter::Encode(5, 3, rgba), png);
  std::string why;
  const auto picture = engine::PictureAsset::Decode(png, "p", why);
  ASSERT_NE(picture, nullptr) << why;
  std::vector<uint8_t> decoded;
  ASSERT_TRUE(picture->DecodePixels(decoded));
  EXPECT_EQ(decoded, rgba);
}

}  // namespace
