// UTF-8 by code point: decoding of valid and malformed input, lengths, offsets, white space and
// sanitising.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Utf8.h"
#include "support/RowName.h"

namespace {

using engine::Utf8;
constexpr char32_t R = Utf8::kReplacement;

std::vector<char32_t> Decode(std::string_view text) {
  std::vector<char32_t> out;
  for (size_t pos = 0; pos < text.size();) {
    const size_t before = pos;
    out.push_back(Utf8::Next(text, pos));
    if (pos <= before) {
      ADD_FAILURE() << "Next did not advance at " << before;
      break;
    }
  }
  return out;
}

struct DecodeCase {
  const char* name;
  std::string bytes;
  std::vector<char32_t> codePoints;
};

class DecodeTable : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTable, ReadsEachCodePointOrOneReplacementPerBadByte) {
  const auto& c = GetParam();
  EXPECT_EQ(Decode(c.bytes), c.codePoints);
  EXPECT_EQ(Utf8::Length(c.bytes), c.codePoints.size());
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, DecodeTable,
    ::testing::Values(
        // Valid sequences of each length, at the edges of their ranges.
        DecodeCase{"Empty", "", {}},
        DecodeCase{"Ascii", "Az\x7f", {U'A', U'z', 0x7F}},
        DecodeCase{"Nul", std::string("a\0b", 3), {U'a', 0, U'b'}},
        DecodeCase{"TwoByteLowest", "\xC2\x80", {0x80}},
        DecodeCase{"TwoByte", "\xC3\xA9", {0xE9}},
        DecodeCase{"TwoByteHighest", "\xDF\xBF", {0x7FF}},
        DecodeCase{"ThreeByteLowest", "\xE0\xA0\x80", {0x800}},
        DecodeCase{"ThreeByteCjk", "\xE4\xBD\xA0\xE5\xA5\xBD", {0x4F60, 0x597D}},
        DecodeCase{"ThreeByteBeforeSurrogates", "\xED\x9F\xBF", {0xD7FF}},
        DecodeCase{"ThreeByteAfterSurrogates", "\xEE\x80\x80", {0xE000}},
        DecodeCase{"ThreeByteReplacementItself", "\xEF\xBF\xBD", {0xFFFD}},
        DecodeCase{"ThreeByteHighest", "\xEF\xBF\xBF", {0xFFFF}},
        DecodeCase{"FourByteLowest", "\xF0\x90\x80\x80", {0x10000}},
        DecodeCase{"FourByteEmoji", "\xF0\x9F\x98\x80!", {0x1F600, U'!'}},
        DecodeCase{"FourByteHighest", "\xF4\x8F\xBF\xBF", {0x10FFFF}},
        // Overlong forms.
        DecodeCase{"OverlongNul", "\xC0\x80", {R, R}},
        DecodeCase{"OverlongSlash", "\xC1\xAF", {R, R}},
        DecodeCase{"OverlongThreeByte", "\xE0\x80\xAF", {R, R, R}},
        DecodeCase{"OverlongFourByte", "\xF0\x80\x80\xAF", {R, R, R, R}},
        DecodeCase{"OverlongFourByteHighest", "\xF0\x8F\xBF\xBF", {R, R, R, R}},
        // Surrogates and values past U+10FFFF.
        DecodeCase{"HighSurrogate", "\xED\xA0\x80", {R, R, R}},
        DecodeCase{"LowSurrogate", "\xED\xBF\xBF", {R, R, R}},
        DecodeCase{"SurrogatePair", "\xED\xA0\xBD\xED\xB8\x80", {R, R, R, R, R, R}},
        DecodeCase{"PastLastCodePoint", "\xF4\x90\x80\x80", {R, R, R, R}},
        DecodeCase{"LeadF5", "\xF5\x80\x80\x80", {R, R, R, R}},
        DecodeCase{"LeadFF", "\xFFx", {R, U'x'}},
        // Truncated sequences and stray continuation bytes.
        DecodeCase{"LoneContinuation", "\x80", {R}},
        DecodeCase{"ContinuationsAfterAscii", "a\xBF\x80", {U'a', R, R}},
        DecodeCase{"TwoByteTruncatedAtEnd", "a\xC3", {U'a', R}},
        DecodeCase{"ThreeByteTruncatedAtEnd", "\xE4\xBD", {R, R}},
        DecodeCase{"FourByteTruncatedAtEnd", "\xF0\x9F\x98", {R, R, R}},
        DecodeCase{"TruncatedBeforeAscii", "\xE4\xBDx", {R, R, U'x'}},
        DecodeCase{"TruncatedBeforeValid", "\xF0\x9F\xC3\xA9", {R, R, 0xE9}},
        DecodeCase{"LeadFollowedByLead", "\xC3\xC3\xA9", {R, 0xE9}}),
    test::RowName());

TEST(Utf8Test, NextAtOrPastTheEndReadsAReplacementAndStaysAtTheEnd) {
  const std::string text = "ab";
  size_t pos = 2;
  EXPECT_EQ(Utf8::Next(text, pos), R);
  EXPECT_EQ(pos, 2u);
  pos = 10;
  EXPECT_EQ(Utf8::Next(text, pos), R);
  EXPECT_EQ(pos, 2u);
  pos = 0;
  EXPECT_EQ(Utf8::Next(std::string_view(), pos), R);
  EXPECT_EQ(pos, 0u);
}

TEST(Utf8Test, AppendEncodesEveryLengthAndReplacesWhatIsNoCodePoint) {
  struct Row {
    char32_t cp;
    std::string bytes;
  };
  const Row rows[] = {{0x41, "A"},
                      {0x7F, "\x7F"},
                      {0x80, "\xC2\x80"},
                      {0x7FF, "\xDF\xBF"},
                      {0x800, "\xE0\xA0\x80"},
                      {0xFFFF, "\xEF\xBF\xBF"},
                      {0x10000, "\xF0\x90\x80\x80"},
                      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
                      {0xD800, "\xEF\xBF\xBD"},
                      {0xDFFF, "\xEF\xBF\xBD"},
                      {0x110000, "\xEF\xBF\xBD"},
                      {0xFFFFFFFF, "\xEF\xBF\xBD"}};
  for (const auto& row : rows) {
    std::string out;
    Utf8::Append(out, row.cp);
    EXPECT_EQ(out, row.bytes) << std::hex << static_cast<uint32_t>(row.cp);
    size_t pos = 0;
    const bool valid = row.cp <= 0x10FFFF && (row.cp < 0xD800 || row.cp > 0xDFFF);
    EXPECT_EQ(Utf8::Next(out, pos), valid ? row.cp : R);
    EXPECT_EQ(pos, out.size());
  }
}

TEST(Utf8Test, LengthAndOffsetCountCodePoints) {
  // "a", "é" (2 bytes), "你" (3 bytes), "😀" (4 bytes), a bad byte, "z".
  const std::string text = "a\xC3\xA9\xE4\xBD\xA0\xF0\x9F\x98\x80\xFFz";
  EXPECT_EQ(Utf8::Length(text), 6u);
  struct Row {
    size_t index;
    size_t offset;
  };
  const Row rows[] = {{0, 0}, {1, 1}, {2, 3}, {3, 6}, {4, 10}, {5, 11}, {6, 12}, {7, 12}, {1000, 12}};
  for (const auto& row : rows) EXPECT_EQ(Utf8::OffsetOf(text, row.index), row.offset) << row.index;
  EXPECT_EQ(Utf8::OffsetOf("", 3), 0u);
}

TEST(Utf8Test, WhiteSpaceIsTheUnicodeSpaceSetAndNothingElse) {
  const char32_t spaces[] = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0x85,   0xA0,   0x1680, 0x2000,
                             0x2001, 0x2005, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
  for (char32_t c : spaces) EXPECT_TRUE(Utf8::IsWhiteSpace(c)) << std::hex << static_cast<uint32_t>(c);
  const char32_t others[] = {0x00, 0x08, 0x0E, 0x1F, U'a', 0x7F, 0x84, 0x86, 0x9F, 0xA1, 0x180E, 0x1FFF,
                             0x200B, 0x200C, 0x200D, 0x2027, 0x202A, 0x2060, 0x2FFF, 0x3001, 0xFEFF, R};
  for (char32_t c : others) EXPECT_FALSE(Utf8::IsWhiteSpace(c)) << std::hex << static_cast<uint32_t>(c);
}

struct SanitizeCase {
  const char* name;
  std::string input;
  std::string output;
};

class SanitizeTable : public ::testing::TestWithParam<SanitizeCase> {};

const std::string kR = "\xEF\xBF\xBD";

TEST_P(SanitizeTable, KeepsValidTextAndReplacesEachBadByte) {
  const auto& c = GetParam();
  const std::string out = Utf8::Sanitize(c.input);
  EXPECT_EQ(out, c.output);
  // The result is valid: decoding it again gives back exactly its bytes.
  std::string again;
  for (char32_t cp : Decode(out)) Utf8::Append(again, cp);
  EXPECT_EQ(again, out);
  EXPECT_EQ(Utf8::Sanitize(out), out);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, SanitizeTable,
    ::testing::Values(SanitizeCase{"Empty", "", ""}, SanitizeCase{"Ascii", "hello", "hello"},
                      SanitizeCase{"Mixed", "h\xC3\xA9 \xE4\xBD\xA0 \xF0\x9F\x98\x80", "h\xC3\xA9 \xE4\xBD\xA0 \xF0\x9F\x98\x80"},
                      SanitizeCase{"KeepsAnEncodedReplacement", "x" + kR, "x" + kR},
                      SanitizeCase{"LoneContinuation", "a\x80z", "a" + kR + "z"},
                      SanitizeCase{"Overlong", "\xC0\xAF", kR + kR},
                      SanitizeCase{"Surrogate", "\xED\xA0\x80", kR + kR + kR},
                      SanitizeCase{"TruncatedAtEnd", "ok\xE4\xBD", "ok" + kR + kR},
                      SanitizeCase{"TruncatedInTheMiddle", "\xF0\x9F\x98" "a", kR + kR + kR + "a"},
                      SanitizeCase{"InvalidLeads", "\xF8\xFE\xFF", kR + kR + kR},
                      SanitizeCase{"Nul", std::string("a\0b", 3), std::string("a\0b", 3)}),
    test::RowName());

}  // namespace
