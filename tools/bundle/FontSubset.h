// Cuts a font down to the characters a build needs, with HarfBuzz's subsetter, from a recipe file
// (JSON):
//   {"name": "<resource name>", "file": "<font file, absolute or relative to the recipe>",
//    "family": "<family name of the face in a collection>",
//    "characters": ["ascii", "gb2312"], "text": "<further characters>"}
// "ascii" is U+0020..U+007E; "gb2312" every character of the GB 2312 set (the common simplified
// Chinese characters, punctuation and full-width forms), as the C library's iconv maps it. The
// subset keeps the layout tables for those characters; the same font file and recipe give the
// same bytes. Throws BuildError naming the recipe and the fault.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bundle {

struct FontFile {
  std::string name;
  std::vector<uint8_t> bytes;
};

class FontSubset {
 public:
  static FontFile Make(const std::string& recipePath);
  // The code points of a named character set, ascending; throws BuildError for an unknown name.
  static std::vector<uint32_t> CharacterSet(const std::string& name);
};

}  // namespace bundle
