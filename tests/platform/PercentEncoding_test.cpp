/*
 * Checks PercentEncoding::Encode in two ways: a table of whole strings with their encodings
 * written out, and a sweep over the 256 byte values whose expected text is worked out from a list
 * of unreserved characters.
 */
#include "platform/crypto/PercentEncoding.h"
#include "support/RowName.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>

namespace {

using engine::PercentEncoding;

struct Row {
  const char* name;
  std::string value;
  std::string encoded;
};

void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

class PercentEncodingRows : public ::testing::TestWithParam<Row> {};

TEST_P(PercentEncodingRows, Encodes) { EXPECT_EQ(PercentEncoding::Encode(GetParam().value), GetParam().encoded); }

// The last row gives the length 2, because a string built from the bare literal would end before
// its leading zero byte.
INSTANTIATE_TEST_SUITE_P(
    Values, PercentEncodingRows,
    ::testing::Values(
        Row{"Empty", "", ""}, Row{"Unreserved", "AZaz09-._~", "AZaz09-._~"},
        Row{"HttpDate", "Wed, 10 Jul 2019 07:35:43 GMT", "Wed%2C%2010%20Jul%202019%2007%3A35%3A43%20GMT"},
        Row{"Base64Signs", "a+b/c==", "a%2Bb%2Fc%3D%3D"},
        Row{"QueryDelimiters", "&?#%", "%26%3F%23%25"}, Row{"Utf8", "中", "%E4%B8%AD"},
        Row{"ZeroAndHighBytes", std::string("\0\xff", 2), "%00%FF"}),
    test::RowName());

// Each of the 256 bytes on its own: kept exactly when unreserved, else %XX in upper case.
TEST(PercentEncoding, EscapesEveryByteOutsideTheUnreservedSet) {
  const std::string unreserved = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~";
  for (int b = 0; b < 256; ++b) {
    const std::string one(1, static_cast<char>(b));
    // Room for three characters and the closing zero: b = 10 prints as %0A.
    char escaped[4];
    std::snprintf(escaped, sizeof escaped, "%%%02X", b);
    // Searching for a char, not a C string, lets byte 0 be looked up like the others.
    const bool keep = unreserved.find(static_cast<char>(b)) != std::string::npos;
    EXPECT_EQ(PercentEncoding::Encode(one), keep ? one : std::string(escaped)) << "byte " << b;
  }
}

}  // namespace
