/*
 * Tests a Base64 encoder and decoder with known pairs, malformed texts, each byte value at each
 * position of a text, and OpenSSL's encoder as a second opinion. The decoder is used in two forms:
 * one fills a vector, sets its size and returns a bool, the other writes into a caller's span and
 * returns the byte count, or an empty optional when it refuses. Table rows feed the parameterised
 * tests, and the remaining tests build their input in loops or by hand.
 */
#include "platform/crypto/Base64.h"
#include "support/RowName.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <random>
#include <ostream>
#include <string>
#include <vector>

namespace {

using engine::Base64;

// The index of a character here is its six-bit value, so find() gives the expected bits: 'Q' is at
// 16.
constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string AsText(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

struct Pair {
  const char* name;
  std::string plain;
  std::string encoded;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the row's name instead of
// its raw bytes.
void PrintTo(const Pair& row, std::ostream* os) { *os << row.name; }

class Base64Rfc4648 : public ::testing::TestWithParam<Pair> {};

TEST_P(Base64Rfc4648, EncodesAndDecodes) {
  const auto& p = GetParam();
  EXPECT_EQ(Base64::Encode(p.plain), p.encoded);
  // Old content makes sure Decode replaces the vector rather than appending: the Empty row must
  // end with no bytes at all.
  std::vector<uint8_t> out{1, 2, 3};
  ASSERT_TRUE(Base64::Decode(p.encoded, out));
  EXPECT_EQ(AsText(out), p.plain);
  // Padding has to be taken off the size: "Zg==" is one full group of four characters but holds
  // one byte.
  EXPECT_EQ(Base64::DecodedSize(p.encoded), p.plain.size());
}

// RFC 4648 section 10, plus the characters at both ends of the alphabet.
INSTANTIATE_TEST_SUITE_P(Vectors, Base64Rfc4648,
                         ::testing::Values(Pair{"Empty", "", ""}, Pair{"f", "f", "Zg=="}, Pair{"fo", "fo", "Zm8="},
                                           Pair{"foo", "foo", "Zm9v"}, Pair{"foob", "foob", "Zm9vYg=="},
                                           Pair{"fooba", "fooba", "Zm9vYmE="}, Pair{"foobar", "foobar", "Zm9vYmFy"},
                                           Pair{"PlusAndSlash", "\xfb\xff\xbf", "+/+/"},
                                           Pair{"Zeros", std::string(3, '\0'), "AAAA"}),
                         test::RowName());

struct Invalid {
  const char* name;
  // A std::string rather than a char pointer, so the ZeroByte row keeps its full length of 4 with
  // a zero inside.
  std::string text;
};

void PrintTo(const Invalid& row, std::ostream* os) { *os << row.name; }

class Base64Invalid : public ::testing::TestWithParam<Invalid> {};

TEST_P(Base64Invalid, IsRejected) {
  const auto& p = GetParam();
  // Filled beforehand, because a refused text must leave the vector empty and not with its earlier
  // bytes.
  std::vector<uint8_t> out{9, 9};
  EXPECT_FALSE(Base64::Decode(p.text, out));
  EXPECT_TRUE(out.empty());
  // More room than the text could decode to, so a refusal here comes from the text and not from a
  // short buffer.
  std::vector<uint8_t> room(p.text.size() + 8);
  EXPECT_FALSE(Base64::Decode(p.text, std::span(room)).has_value());
}

INSTANTIATE_TEST_SUITE_P(
    Strict, Base64Invalid,
    ::testing::Values(Invalid{"LengthOne", "Z"}, Invalid{"LengthTwoUnpadded", "Zg"},
                      Invalid{"LengthThreeUnpadded", "Zm8"}, Invalid{"LengthFive", "Zm9vY"},
                      Invalid{"OnlyPadding", "===="}, Invalid{"ThreePads", "Z==="},
                      Invalid{"PadInFirstPlace", "=Zm9"}, Invalid{"PadThenData", "Zg=a"},
                      Invalid{"PaddedGroupInTheMiddle", "Zg==Zm9v"}, Invalid{"PadInMiddleGroup", "Zm9vZ=9vZm9v"},
                      Invalid{"TrailingNewline", "Zm9v\n"}, Invalid{"NewlineInside", "Zm9v\nZm9v"},
                      Invalid{"SpaceInside", "Zm 9v"}, Invalid{"UrlSafeMinus", "Zm9-"},
                      Invalid{"UrlSafeUnderscore", "Zm9_"}, Invalid{"ZeroByte", std::string("Zm\0v", 4)},
                      Invalid{"HighByte", "Zm9\xc3"}, Invalid{"NonZeroBitsUnderOnePad", "Zm9="},
                      Invalid{"NonZeroBitsUnderTwoPads", "Zh=="}, Invalid{"BadCharInLastGroup", "Zm9vZm9*"},
                      Invalid{"BadCharInFirstOfMany", "*m9vZm9vZm9v"}),
    test::RowName());

// Every byte at every position of a many-group text: accepted exactly when it is in the
// alphabet, and then decoded to the bits it stands for.
TEST(Base64Decode, AcceptsExactlyTheAlphabetAtEveryPosition) {
  // Sixteen characters without padding. '=' is outside kAlphabet and must fail everywhere, even in
  // last place: there it would follow 't', value 45, whose two low bits are not zero.
  const std::string base = "QUJDREVGR0hJSktM";  // "ABCDEFGHIJKL"
  std::vector<uint8_t> out;
  for (size_t pos = 0; pos < base.size(); ++pos) {
    for (int b = 0; b < 256; ++b) {
      std::string text = base;
      text[pos] = static_cast<char>(b);
      const size_t value = kAlphabet.find(static_cast<char>(b));
      const bool valid = value != std::string_view::npos;
      // An ASSERT, since the lines below index into out and need the twelve decoded bytes.
      ASSERT_EQ(Base64::Decode(text, out), valid) << "position " << pos << " byte " << b;
      if (!valid) continue;
      // The six bits of this character sit at bit offset 6 * pos of the decoded stream.
      const size_t bit = pos * 6;
      // Two neighbouring bytes form a 16-bit window, with 0 standing in after the last byte. For
      // pos 1 the bit offset is 6, so the shift is 4 and the value spans two bits of byte 0 and
      // four of byte 1.
      uint32_t window = (uint32_t{out[bit / 8]} << 8) | (bit / 8 + 1 < out.size() ? out[bit / 8 + 1] : 0);
      EXPECT_EQ((window >> (10 - bit % 8)) & 0x3F, value) << "position " << pos << " byte " << b;
    }
  }
}

// All lengths around the group boundaries against OpenSSL's encoder, both ways.
TEST(Base64, AgreesWithOpenSslForEveryLengthUpTo300) {
  // The fixed seed gives the same bytes on every run, so a failing length can be reproduced.
  std::mt19937 random(7);
  std::vector<uint8_t> out;
  for (size_t length = 0; length <= 300; ++length) {
    std::vector<uint8_t> plain(length);
    for (auto& b : plain) b = static_cast<uint8_t>(random());
    // EVP_EncodeBlock also writes a terminating zero, hence the extra byte: length 4 needs 8
    // characters plus 1. Its return value leaves that zero out, and the resize below cuts it off.
    std::string reference(4 * ((length + 2) / 3) + 1, '\0');
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(reference.data()), plain.data(),
                                        static_cast<int>(length));
    reference.resize(static_cast<size_t>(written));

    EXPECT_EQ(Base64::Encode(plain), reference) << "length " << length;
    // Exactly the decoded size, so writing past it is caught by the sanitizers.
    std::vector<uint8_t> exact(length);
    const auto decoded = Base64::Decode(reference, std::span(exact));
    ASSERT_TRUE(decoded.has_value()) << "length " << length;
    EXPECT_EQ(*decoded, length);
    EXPECT_EQ(exact, plain) << "length " << length;
  }
}

// The needed size counts real bytes, not three per group: both texts have eight characters, yet
// the padded one fits into 5 bytes.
TEST(Base64Decode, RefusesABufferShorterThanTheDecodedSize) {
  std::vector<uint8_t> small(5);
  EXPECT_FALSE(Base64::Decode("Zm9vYmFy", std::span(small)).has_value());
  std::vector<uint8_t> fits(6);
  EXPECT_EQ(Base64::Decode("Zm9vYmFy", std::span(fits)), 6u);
  std::vector<uint8_t> padded(5);
  EXPECT_EQ(Base64::Decode("Zm9vYmE=", std::span(padded)), 5u);
}

TEST(Base64Decode, ReusesTheOutputVectorAcrossCalls) {
  std::vector<uint8_t> out;
  ASSERT_TRUE(Base64::Decode("Zm9vYmFy", out));
  // Shrinking a vector keeps its allocation, so an equal pointer after the shorter second text
  // shows that the storage was reused.
  const auto* storage = out.data();
  ASSERT_TRUE(Base64::Decode("Zg==", out));
  EXPECT_EQ(AsText(out), "f");
  EXPECT_EQ(out.data(), storage);
}

}  // namespace
