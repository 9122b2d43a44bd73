/*
 * Checks a keyed SHA-256 signature against published digests, one documented signing example and
 * its own two input forms. The table rows carry key, message and expected hex text; one
 * parameterized test computes each digest, turns it into lower-case hex and compares. The separate
 * tests cover the Base64 form of a signature and inputs that contain zero bytes.
 */
#include "platform/crypto/HmacSha256.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/crypto/Base64.h"
#include "support/RowName.h"

namespace {

// Writes the high half of each byte first and keeps leading zeros, so 0x0b becomes "0b" and a
// 32-byte digest gives 64 characters.
std::string Hex(std::span<const uint8_t> bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (const uint8_t b : bytes) {
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 0x0F]);
  }
  return out;
}

std::string Bytes(size_t count, uint8_t value) { return std::string(count, static_cast<char>(value)); }

std::string Counting(uint8_t from, uint8_t to) {
  std::string out;
  // The counter is an int, so the loop also ends when `to` is 255, where a uint8_t would wrap to
  // 0. Both ends are included: 0x01 to 0x19 gives 25 bytes.
  for (int b = from; b <= to; ++b) out.push_back(static_cast<char>(b));
  return out;
}

struct Vector {
  const char* name;
  std::string key;
  std::string message;
  std::string hexDigest;  // a prefix when the vector is truncated
};

// GoogleTest finds this by its name and signature and prints the row's name in place of its raw
// contents.
void PrintTo(const Vector& row, std::ostream* os) { *os << row.name; }

class HmacSha256Vectors : public ::testing::TestWithParam<Vector> {};

TEST_P(HmacSha256Vectors, MatchesPublishedDigest) {
  const auto& v = GetParam();
  const auto digest = engine::HmacSha256::Compute(v.key, v.message);
  ASSERT_TRUE(digest.has_value());
  // The computed text is cut to the expected length: the truncated case compares 32 hex digits
  // (128 bits), the others all 64.
  EXPECT_EQ(Hex(*digest).substr(0, v.hexDigest.size()), v.hexDigest);
}

// RFC 4231 section 4 (case 5 is published truncated to 128 bits), and the empty key and message.
INSTANTIATE_TEST_SUITE_P(
    Rfc4231, HmacSha256Vectors,
    ::testing::Values(
        Vector{"Case1", Bytes(20, 0x0b), "Hi There",
               "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        Vector{"Case2ShortKey", "Jefe", "what do ya want for nothing?",
               "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        Vector{"Case3", Bytes(20, 0xaa), Bytes(50, 0xdd),
               "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
        Vector{"Case4", Counting(0x01, 0x19), Bytes(50, 0xcd),
               "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
        Vector{"Case5Truncated", Bytes(20, 0x0c), "Test With Truncation", "a3b6167473100ee06e0c796c2955552b"},
        Vector{"Case6KeyLongerThanBlock", Bytes(131, 0xaa), "Test Using Larger Than Block-Size Key - Hash Key First",
               "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
        Vector{"Case7KeyAndDataLongerThanBlock", Bytes(131, 0xaa),
               "This is a test using a larger than block-size key and a larger than block-size data. The key needs "
               "to be hashed before being used by the HMAC algorithm.",
               "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
        Vector{"EmptyKeyAndMessage", "", "", "b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad"}),
    test::RowName());

TEST(HmacSha256, SignsTheSpeechServiceDocumentedExample) {
  // The signature covers these exact bytes: three lines joined by single line feeds, with none
  // after the last.
  const std::string origin =
      "host: iat-api.xfyun.cn\ndate: Wed, 10 Jul 2019 07:35:43 GMT\nGET /v2/iat HTTP/1.1";
  const auto digest = engine::HmacSha256::Compute("secretxxxxxxxx2df7900c09xxxxxxxx", origin);
  ASSERT_TRUE(digest.has_value());
  EXPECT_EQ(engine::Base64::Encode(*digest), "Hp3Ty4ZkSBmL8jKyOLpQiv9Sr5nvmeYEH7WsL/ZO2Jg=");
}

TEST(HmacSha256, ByteAndTextFormsAgreeIncludingZeroBytes) {
  // The explicit length keeps the zero byte, at which a plain literal would end. The `y` after it
  // matters: HMAC pads short keys with zeros, so "k" and "k" plus a zero byte would sign alike.
  const std::string key("k\0y", 3);
  const std::string message("a\0b\xff", 4);
  const std::vector<uint8_t> keyBytes(key.begin(), key.end());
  const std::vector<uint8_t> messageBytes(message.begin(), message.end());
  const auto fromText = engine::HmacSha256::Compute(key, message);
  const auto fromBytes = engine::HmacSha256::Compute(keyBytes, messageBytes);
  ASSERT_TRUE(fromText && fromBytes);
  EXPECT_EQ(*fromText, *fromBytes);
  // The bytes after a zero count: a key cut at its zero byte signs differently.
  EXPECT_NE(*fromText, *engine::HmacSha256::Compute("k", message));
}

}  // namespace
