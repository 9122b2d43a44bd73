/*
 * Collects the characters a recipe asks for, finds the wanted face in the font file and has
 * HarfBuzz build a smaller font from it. The characters come from named sets and from literal
 * text, merged in one ordered set that drops repeats. HarfBuzz objects are held by owning
 * pointers, so a throw at any step releases what was made before it. The finished font is copied
 * out before those pointers let go.
 */
#include "FontSubset.h"

#include <hb-ot.h>
#include <hb-subset.h>
#include <hb.h>
#include <iconv.h>

#include <boost/json.hpp>
#include <filesystem>
#include <memory>
#include <set>

#include "BuildError.h"
#include "SourceFile.h"

namespace bundle {

namespace json = boost::json;

namespace {

// Makes a C destroy function part of the pointer's type, so each unique_ptr below releases its
// HarfBuzz reference without storing a function pointer.
template <class T, void (*Free)(T*)>
struct Deleter {
  void operator()(T* p) const { Free(p); }
};
using Blob = std::unique_ptr<hb_blob_t, Deleter<hb_blob_t, hb_blob_destroy>>;
using Face = std::unique_ptr<hb_face_t, Deleter<hb_face_t, hb_face_destroy>>;
using Input = std::unique_ptr<hb_subset_input_t, Deleter<hb_subset_input_t, hb_subset_input_destroy>>;

// Gives the English family name, or an empty text if the face has neither name. The legacy name is
// read only when the typographic one is missing, so a recipe must use the typographic name where
// there is one.
std::string FamilyOf(hb_face_t* face) {
  char text[256];
  unsigned size = sizeof text;
  // Typographic family first (collections name their faces there), then the legacy family.
  for (const hb_ot_name_id_t id : {HB_OT_NAME_ID_TYPOGRAPHIC_FAMILY, HB_OT_NAME_ID_FONT_FAMILY}) {
    // The call overwrites size with the length it wrote, so the full capacity is restored before
    // each try.
    size = sizeof text;
    if (hb_ot_name_get_utf8(face, id, hb_language_from_string("en", -1), &size, text) > 0) return text;
  }
  return "";
}

void AppendUtf8(std::set<uint32_t>& out, const std::string& text, const std::string& where) {
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    // The lead byte's high bits give the sequence length. A byte that cannot lead, such as 0x80,
    // gives 0 and is refused below, as is a sequence cut off by the end of the text.
    const int length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || i + static_cast<size_t>(length) > text.size()) throw BuildError(where + ": \"text\" is not UTF-8");
    // The mask keeps the lead byte's payload, and each further byte adds six bits. For E4 B8 AD
    // the length is 3 and the mask 0x0F, so cp goes 0x4, 0x138, 0x4E2D.
    uint32_t cp = length == 1 ? c : c & (0x7F >> length);
    for (int k = 1; k < length; ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[i + static_cast<size_t>(k)]) & 0x3F);
    out.insert(cp);
    i += static_cast<size_t>(length);
  }
}

}  // namespace

std::vector<uint32_t> FontSubset::CharacterSet(const std::string& name) {
  std::vector<uint32_t> out;
  if (name == "ascii") {
    for (uint32_t c = 0x20; c <= 0x7E; ++c) out.push_back(c);
    return out;
  }
  if (name != "gb2312") throw BuildError("unknown character set \"" + name + "\"");
  // UTF-32LE names its byte order, so no byte order mark is written and each character takes
  // exactly four bytes.
  iconv_t cd = iconv_open("UTF-32LE", "GB2312");
  if (cd == reinterpret_cast<iconv_t>(-1)) throw BuildError("the C library cannot convert GB2312");
  std::set<uint32_t> set;
  // Tries every two-byte code in the range; pairs that stand for no character fail to convert and
  // are skipped.
  for (int row = 0xA1; row <= 0xF7; ++row) {
    for (int cell = 0xA1; cell <= 0xFE; ++cell) {
      char in[2] = {static_cast<char>(row), static_cast<char>(cell)};
      char result[8];
      char* inp = in;
      char* outp = result;
      size_t inLeft = 2, outLeft = sizeof result;
      // Resets the converter, so that a failed pair cannot affect the next one.
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
      // Four of the eight bytes left means exactly one code point came out. B0 A1, for instance,
      // gives 4A 55 00 00, which is joined low byte first to U+554A.
      if (iconv(cd, &inp, &inLeft, &outp, &outLeft) != static_cast<size_t>(-1) && outLeft == 4) {
        const auto* b = reinterpret_cast<const unsigned char*>(result);
        set.insert(static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
                   static_cast<uint32_t>(b[3]) << 24);
      }
    }
  }
  iconv_close(cd);
  return {set.begin(), set.end()};
}

FontFile FontSubset::Make(const std::string& recipePath) {
  const json::object recipe = SourceFile::ReadObject(recipePath);
  // Fetches a required text: a missing, non-text or empty value throws. Optional keys must
  // therefore be tested before calling it.
  const auto text = [&](const char* key) {
    const json::value* v = recipe.if_contains(key);
    if (!v || !v->is_string() || v->get_string().empty()) {
      throw BuildError(recipePath + ": \"" + key + "\" is not a text");
    }
    return std::string(v->get_string());
  };
  FontFile out;
  out.name = text("name");
  std::filesystem::path file = text("file");
  // Relative to the recipe's folder, not the working directory.
  if (file.is_relative()) file = std::filesystem::path(recipePath).parent_path() / file;
  const std::string family = text("family");

  std::set<uint32_t> characters;
  if (const json::value* sets = recipe.if_contains("characters")) {
    if (!sets->is_array()) throw BuildError(recipePath + ": \"characters\" is not a list of set names");
    for (const json::value& s : sets->get_array()) {
      if (!s.is_string()) throw BuildError(recipePath + ": \"characters\" is not a list of set names");
      try {
        for (const uint32_t c : CharacterSet(std::string(s.get_string()))) characters.insert(c);
      } catch (const BuildError& e) {
        // CharacterSet does not know the recipe, so its message gets the path added here.
        throw BuildError(recipePath + ": " + e.what());
      }
    }
  }
  if (recipe.contains("text")) AppendUtf8(characters, text("text"), recipePath);
  if (characters.empty()) throw BuildError(recipePath + ": no characters to keep");

  if (!std::filesystem::is_regular_file(file)) {
    throw BuildError(recipePath + ": font file " + file.string() +
                     " is missing: install fonts-noto-cjk with `make setup` (scripts/setup.sh)");
  }
  Blob blob(hb_blob_create_from_file_or_fail(file.c_str()));
  if (!blob) throw BuildError(recipePath + ": font file " + file.string() + " cannot be read");
  const unsigned faces = hb_face_count(blob.get());
  Face face;
  // A collection file holds several faces; the first whose family equals the recipe's text exactly
  // is taken, and the others are released as the loop goes on.
  for (unsigned i = 0; i < faces && !face; ++i) {
    Face candidate(hb_face_create(blob.get(), i));
    if (FamilyOf(candidate.get()) == family) face = std::move(candidate);
  }
  if (!face) throw BuildError(recipePath + ": " + file.string() + " has no face of the family \"" + family + "\"");

  Input input(hb_subset_input_create_or_fail());
  if (!input) throw BuildError(recipePath + ": HarfBuzz cannot start a subset");
  // This set belongs to input, so it is filled but not destroyed here.
  hb_set_t* unicodes = hb_subset_input_unicode_set(input.get());
  for (const uint32_t c : characters) hb_set_add(unicodes, c);
  // Leaves out the hinting instructions, which makes the font smaller.
  hb_subset_input_set_flags(input.get(), HB_SUBSET_FLAGS_NO_HINTING);
  Face subset(hb_subset_or_fail(face.get(), input.get()));
  if (!subset) throw BuildError(recipePath + ": HarfBuzz cannot subset " + file.string());
  Blob result(hb_face_reference_blob(subset.get()));
  unsigned length = 0;
  const char* data = hb_blob_get_data(result.get(), &length);
  if (!data || length == 0) throw BuildError(recipePath + ": HarfBuzz made an empty subset");
  // data points into result's blob, so the bytes are copied before it is released.
  out.bytes.assign(data, data + length);
  return out;
}

}  // namespace bundle
