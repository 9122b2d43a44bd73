/*
 * Checks which characters a font recipe keeps, and that the font made from it can draw the text of
 * the voice lines. The expected characters come from the voice lists and from the GB 2312 set, and
 * HarfBuzz looks them up in the font bytes that Make returns. CodePoints turns UTF-8 text into the
 * numbers needed for those lookups. Recipes that cannot be fulfilled have to throw a BuildError
 * that begins with the recipe's path.
 */
#include "FontSubset.h"

#include <gtest/gtest.h>
#include <hb.h>

#include <boost/json.hpp>
#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#include "BuildError.h"
#include "SourceFile.h"

namespace {

using bundle::BuildError;
using bundle::FontSubset;

const std::string kAssets = std::string(VESSA_SOURCE_DIR) + "/assets";

// The HarfBuzz buffer serves only as a UTF-8 decoder. Its codepoint field holds Unicode values
// because the buffer is never shaped; after shaping it would hold glyph indices. The length -1
// means up to the end of the text.
std::vector<uint32_t> CodePoints(const std::string& text) {
  std::vector<uint32_t> out;
  hb_buffer_t* buffer = hb_buffer_create();
  hb_buffer_add_utf8(buffer, text.data(), static_cast<int>(text.size()), 0, -1);
  unsigned count = 0;
  const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
  for (unsigned i = 0; i < count; ++i) out.push_back(info[i].codepoint);
  hb_buffer_destroy(buffer);
  return out;
}

TEST(FontSubset, Gb2312HoldsItsCharactersAndPunctuation) {
  const auto set = FontSubset::CharacterSet("gb2312");
  // 6,763 characters and 682 symbols.
  EXPECT_EQ(set.size(), 7445u);
  const std::set<uint32_t> lookup(set.begin(), set.end());
  for (const uint32_t c : CodePoints("健康管理师，。“”～")) EXPECT_TRUE(lookup.count(c)) << std::hex << c;
  // The set has no ASCII letters, so a font that needs them has to ask for them separately, as the
  // recipes below do with "ascii".
  EXPECT_FALSE(lookup.count(U'A'));
  EXPECT_THROW(FontSubset::CharacterSet("big5"), BuildError);
}

TEST(FontSubset, TheBundledFontDrawsEveryVoiceLineAndLeavesOutTheRest) {
  const auto font = FontSubset::Make(kAssets + "/fonts/SourceHanSansCN-Regular.json");
  EXPECT_EQ(font.name, "SourceHanSansCN-Regular");
  // In read-only mode the blob points into font.bytes without copying, so `font` has to outlive
  // the blob, the face and the HarfBuzz font.
  hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(font.bytes.data()), static_cast<unsigned>(font.bytes.size()),
                                   HB_MEMORY_MODE_READONLY, nullptr, nullptr);
  hb_face_t* face = hb_face_create(blob, 0);
  hb_font_t* hb = hb_font_create(face);
  size_t checked = 0;
  for (const char* list : {"commonsounds", "firstguidesounds", "languagestyle"}) {
    const auto voice = bundle::SourceFile::ReadObject(kAssets + "/voice/" + list + ".json");
    for (const auto& clip : voice.at("clips").as_array()) {
      for (const uint32_t c : CodePoints(std::string(clip.as_object().at("text").as_string()))) {
        hb_codepoint_t glyph = 0;
        EXPECT_TRUE(hb_font_get_nominal_glyph(hb, c, &glyph)) << list << " U+" << std::hex << c;
        ++checked;
      }
    }
  }
  // Repeated characters count each time. The minimum keeps the test from passing on empty or
  // nearly empty voice lists.
  EXPECT_GT(checked, 300u);
  // Ideographs outside GB 2312 are left out (the source face has them all).
  const auto gb = FontSubset::CharacterSet("gb2312");
  const std::set<uint32_t> kept(gb.begin(), gb.end());
  size_t outside = 0;
  hb_codepoint_t glyph = 0;
  // The range covers 512 code points, of which those in GB 2312 are skipped. The count afterwards
  // proves that some were left to test.
  for (uint32_t c = 0x4E00; c < 0x5000; ++c) {
    if (kept.count(c)) continue;
    ++outside;
    EXPECT_FALSE(hb_font_get_nominal_glyph(hb, c, &glyph)) << std::hex << c;
  }
  EXPECT_GT(outside, 0u);
  EXPECT_FALSE(hb_font_get_nominal_glyph(hb, 0x1F600, &glyph));  // nor an emoji
  hb_font_destroy(hb);
  hb_face_destroy(face);
  hb_blob_destroy(blob);
}

TEST(FontSubset, AMissingFaceOrFileIsRefusedWithTheRecipe) {
  const std::string dir = ::testing::TempDir();
  const std::string path = dir + "/font-recipe-" + std::to_string(::getpid()) + ".json";
  // In turn: a family the file does not hold, a file that does not exist, and a recipe without
  // "characters".
  for (const char* recipe :
       {R"({"name": "f", "file": "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", "family": "No Such Family", "characters": ["ascii"]})",
        R"({"name": "f", "file": "/nonexistent/font.otf", "family": "X", "characters": ["ascii"]})",
        R"({"name": "f", "file": "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", "family": "Noto Sans CJK SC"})"}) {
    std::ofstream(path) << recipe;
    try {
      FontSubset::Make(path);
      ADD_FAILURE() << "made " << recipe;
    } catch (const BuildError& e) {
      // rfind with start 0 can match only at the beginning, so this is a test that the message
      // starts with the recipe's path.
      EXPECT_EQ(std::string(e.what()).rfind(path, 0), 0u) << e.what();
    }
  }
  std::remove(path.c_str());
}

}  // namespace
