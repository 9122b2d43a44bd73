// The one integer reader for JSON values: integers, integral doubles and (where text is taken)
// decimal texts, with the range checked before any conversion.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include <boost/json.hpp>

#include "platform/json/JsonInteger.h"

namespace {

using engine::JsonInteger;
using Outcome = JsonInteger::Outcome;

// One JSON value with the outcome for both ways of reading it. Rows that are refused in both ways
// leave `expected` at its default, which the test then does not use.
struct IntegerCase {
  const char* name;
  boost::json::value value;
  // What a 32-bit target reads with text taken, and without.
  Outcome withText;
  Outcome withoutText;
  int32_t expected = 0;  // when the outcome is Ok
};

// Boost.JSON throws on malformed text. As the table below is a namespace-scope constant, a bad
// literal there would fail at program start, before a test runs.
boost::json::value Parsed(const char* json) { return boost::json::parse(json); }

// The rows fix which refusal wins. A double that is not a whole number, NaN and the infinities
// included, is Fractional; a whole one outside the target is OutOfRange, so 1e300 is out of range
// but 1.5 is fractional. Text must be one optional sign followed by plain ASCII digits:
// well-formed but too large gives OutOfRange, anything else WrongType. With text refused, each
// string is WrongType whatever it holds.
const IntegerCase kCases[] = {
    {"Zero", Parsed("0"), Outcome::Ok, Outcome::Ok, 0},
    {"Int32Max", Parsed("2147483647"), Outcome::Ok, Outcome::Ok, INT32_MAX},
    {"Int32Min", Parsed("-2147483648"), Outcome::Ok, Outcome::Ok, INT32_MIN},
    {"JustAboveInt32Max", Parsed("2147483648"), Outcome::OutOfRange, Outcome::OutOfRange},
    {"JustBelowInt32Min", Parsed("-2147483649"), Outcome::OutOfRange, Outcome::OutOfRange},
    {"Uint64Max", Parsed("18446744073709551615"), Outcome::OutOfRange, Outcome::OutOfRange},
    {"IntegralDouble", Parsed("3.0"), Outcome::Ok, Outcome::Ok, 3},
    {"NegativeZeroDouble", Parsed("-0.0"), Outcome::Ok, Outcome::Ok, 0},
    {"ExponentInRange", Parsed("1e3"), Outcome::Ok, Outcome::Ok, 1000},
    {"DoubleInt32Max", Parsed("2147483647.0"), Outcome::Ok, Outcome::Ok, INT32_MAX},
    {"DoubleInt32Min", Parsed("-2147483648.0"), Outcome::Ok, Outcome::Ok, INT32_MIN},
    {"DoubleTenBillion", Parsed("1e10"), Outcome::OutOfRange, Outcome::OutOfRange},
    {"DoubleMinusThreeBillion", Parsed("-3e9"), Outcome::OutOfRange, Outcome::OutOfRange},
    {"DoubleBeyondInt64", Parsed("1e19"), Outcome::OutOfRange, Outcome::OutOfRange},
    {"DoubleBeyondUint64", Parsed("1e300"), Outcome::OutOfRange, Outcome::OutOfRange},
    {"DoubleFarNegative", Parsed("-1e300"), Outcome::OutOfRange, Outcome::OutOfRange},
    {"Fraction", Parsed("1.5"), Outcome::Fractional, Outcome::Fractional},
    {"SmallFraction", Parsed("-0.5"), Outcome::Fractional, Outcome::Fractional},
    {"NaN", boost::json::value(std::numeric_limits<double>::quiet_NaN()), Outcome::Fractional, Outcome::Fractional},
    {"Infinity", boost::json::value(std::numeric_limits<double>::infinity()), Outcome::Fractional,
     Outcome::Fractional},
    {"MinusInfinity", boost::json::value(-std::numeric_limits<double>::infinity()), Outcome::Fractional,
     Outcome::Fractional},
    {"Text", Parsed(R"("12")"), Outcome::Ok, Outcome::WrongType, 12},
    {"TextNegative", Parsed(R"("-7")"), Outcome::Ok, Outcome::WrongType, -7},
    {"TextPlus", Parsed(R"("+1")"), Outcome::Ok, Outcome::WrongType, 1},
    {"TextInt32Min", Parsed(R"("-2147483648")"), Outcome::Ok, Outcome::WrongType, INT32_MIN},
    {"TextJustAboveInt32Max", Parsed(R"("2147483648")"), Outcome::OutOfRange, Outcome::WrongType},
    {"TextUint64Max", Parsed(R"("18446744073709551615")"), Outcome::OutOfRange, Outcome::WrongType},
    {"TextBeyondUint64", Parsed(R"("99999999999999999999999")"), Outcome::OutOfRange, Outcome::WrongType},
    {"TextInt64MinOverflow", Parsed(R"("-9223372036854775809")"), Outcome::OutOfRange, Outcome::WrongType},
    {"TextEmpty", Parsed(R"("")"), Outcome::WrongType, Outcome::WrongType},
    {"TextSignOnly", Parsed(R"("-")"), Outcome::WrongType, Outcome::WrongType},
    {"TextTwoSigns", Parsed(R"("+-1")"), Outcome::WrongType, Outcome::WrongType},
    {"TextLeadingSpace", Parsed(R"(" 12")"), Outcome::WrongType, Outcome::WrongType},
    {"TextTrailingSpace", Parsed(R"("12 ")"), Outcome::WrongType, Outcome::WrongType},
    {"TextFraction", Parsed(R"("3.0")"), Outcome::WrongType, Outcome::WrongType},
    {"TextExponent", Parsed(R"("1e3")"), Outcome::WrongType, Outcome::WrongType},
    {"TextHex", Parsed(R"("0x10")"), Outcome::WrongType, Outcome::WrongType},
    {"TextNaN", Parsed(R"("NaN")"), Outcome::WrongType, Outcome::WrongType},
    {"TextInfinity", Parsed(R"("Infinity")"), Outcome::WrongType, Outcome::WrongType},
    {"TextFullWidthDigit", Parsed(R"("１")"), Outcome::WrongType, Outcome::WrongType},
    {"Null", Parsed("null"), Outcome::WrongType, Outcome::WrongType},
    {"True", Parsed("true"), Outcome::WrongType, Outcome::WrongType},
    {"Array", Parsed("[1]"), Outcome::WrongType, Outcome::WrongType},
    {"Object", Parsed(R"({"n":1})"), Outcome::WrongType, Outcome::WrongType},
};

class IntegerTable : public ::testing::TestWithParam<IntegerCase> {};

TEST_P(IntegerTable, ReadsOrRefusesWithoutChangingTheTarget) {
  const auto& c = GetParam();
  for (const bool acceptText : {true, false}) {
    SCOPED_TRACE(acceptText ? "text taken" : "text refused");
    const Outcome expected = acceptText ? c.withText : c.withoutText;
    // No row expects 42, so finding it afterwards proves that a refused value left the target
    // alone.
    int32_t out = 42;
    EXPECT_EQ(JsonInteger::Read(c.value, out, acceptText), expected);
    EXPECT_EQ(out, expected == Outcome::Ok ? c.expected : 42);
    // The form returning an optional must agree with the one above: a value exactly when the
    // outcome is Ok, otherwise nothing, without the reason.
    const std::optional<int32_t> read = JsonInteger::Read<int32_t>(c.value, acceptText);
    EXPECT_EQ(read.has_value(), expected == Outcome::Ok);
    if (read) {
      EXPECT_EQ(*read, c.expected);
    }
  }
}

// The row name becomes part of the test name, so it has to be unique in the table and made of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(Int32, IntegerTable, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<IntegerCase>& info) { return info.param.name; });

// The range follows the target type, for the widest and the unsigned ones too.
TEST(JsonIntegerRange, FollowsTheTargetType) {
  // The magnitude of INT64_MIN is one more than INT64_MAX, so it cannot be read as a positive
  // int64_t and negated afterwards.
  EXPECT_EQ(JsonInteger::Read<int64_t>(Parsed(R"("-9223372036854775808")"), true), INT64_MIN);
  EXPECT_EQ(JsonInteger::Read<int64_t>(Parsed("-9223372036854775808"), false), INT64_MIN);
  // 2^63 is one above INT64_MAX. Boost.JSON holds it as an unsigned number, so the range check has
  // to cover that kind as well.
  EXPECT_EQ(JsonInteger::Read<int64_t>(Parsed("9223372036854775808"), false), std::nullopt);
  EXPECT_EQ(JsonInteger::Read<uint64_t>(Parsed("18446744073709551615"), false), UINT64_MAX);
  EXPECT_EQ(JsonInteger::Read<uint64_t>(Parsed(R"("18446744073709551615")"), true), UINT64_MAX);
  // 1e19 is above INT64_MAX (about 9.22e18) but below UINT64_MAX (about 1.84e19), and a double
  // holds it exactly. Going through int64_t would lose it.
  EXPECT_EQ(JsonInteger::Read<uint64_t>(Parsed("1e19"), false), uint64_t{10000000000000000000u});
  // A negative number must be refused and not wrap round to UINT64_MAX.
  EXPECT_EQ(JsonInteger::Read<uint64_t>(Parsed("-1"), false), std::nullopt);
  // A minus sign alone does not rule out an unsigned target: the value is zero, which fits.
  EXPECT_EQ(JsonInteger::Read<uint64_t>(Parsed(R"("-0")"), true), uint64_t{0});
  EXPECT_EQ(JsonInteger::Read<uint8_t>(Parsed("255"), false), uint8_t{255});
  // A whole double is held to the target's range too: 256 is one above the largest uint8_t.
  EXPECT_EQ(JsonInteger::Read<uint8_t>(Parsed("256.0"), false), std::nullopt);
  // One below the smallest int16_t, -32768, so text is checked against the narrow type and not cut
  // down to fit it.
  EXPECT_EQ(JsonInteger::Read<int16_t>(Parsed(R"("-32769")"), true), std::nullopt);
}

}  // namespace
