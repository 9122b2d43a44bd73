/*
 * Checks that a clock time is written as a fixed-width English date in GMT. Each row pairs a time
 * point, mostly built by a helper from calendar parts, with its exact text, and one parameterized
 * test formats and compares them.
 */
#include "platform/crypto/HttpDate.h"
#include "support/RowName.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>

namespace {

using namespace std::chrono;

struct Row {
  const char* name;
  system_clock::time_point time;
  std::string text;
};

void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

system_clock::time_point At(year_month_day date, hours h, minutes m, seconds s, milliseconds ms = {}) {
  // `sys_days` is midnight UTC of the date, so the parts added to it are UTC as well and no local
  // time zone enters.
  return system_clock::time_point(sys_days(date) + h + m + s + ms);
}

class HttpDateRows : public ::testing::TestWithParam<Row> {};

TEST_P(HttpDateRows, FormatsInRfc1123Form) {
  const std::string text = engine::HttpDate::Format(GetParam().time);
  EXPECT_EQ(text, GetParam().text);
  // Day, hour, minute and second are padded to two digits, which keeps the length at 29 for each
  // row.
  EXPECT_EQ(text.size(), 29u);
}

// The rows cover all seven weekdays. Fractions round down, not towards zero: 500 ms before the
// epoch is 23:59:59 of the previous day, where cutting towards zero would give 00:00:00 on 1
// January 1970.
INSTANTIATE_TEST_SUITE_P(
    Dates, HttpDateRows,
    ::testing::Values(
        Row{"SpeechServiceExample", At(2019y / July / 10, 7h, 35min, 43s), "Wed, 10 Jul 2019 07:35:43 GMT"},
        Row{"Epoch", system_clock::time_point{}, "Thu, 01 Jan 1970 00:00:00 GMT"},
        Row{"FractionDropped", At(2019y / July / 10, 7h, 35min, 43s, 999ms), "Wed, 10 Jul 2019 07:35:43 GMT"},
        Row{"LeapDay", At(2024y / February / 29, 12h, 0min, 0s), "Thu, 29 Feb 2024 12:00:00 GMT"},
        Row{"CenturyLeapYear", At(2000y / March / 1, 0h, 0min, 0s), "Wed, 01 Mar 2000 00:00:00 GMT"},
        Row{"LastSecondOfYear", At(2023y / December / 31, 23h, 59min, 59s), "Sun, 31 Dec 2023 23:59:59 GMT"},
        Row{"SundayInJune", At(2026y / June / 7, 1h, 2min, 3s), "Sun, 07 Jun 2026 01:02:03 GMT"},
        Row{"MondayInSeptember", At(2025y / September / 1, 9h, 9min, 9s), "Mon, 01 Sep 2025 09:09:09 GMT"},
        Row{"TuesdayInOctober", At(2024y / October / 15, 18h, 30min, 0s), "Tue, 15 Oct 2024 18:30:00 GMT"},
        Row{"FridayInNovember", At(2024y / November / 8, 6h, 0min, 0s), "Fri, 08 Nov 2024 06:00:00 GMT"},
        Row{"SaturdayInApril", At(2023y / April / 1, 23h, 0min, 0s), "Sat, 01 Apr 2023 23:00:00 GMT"},
        Row{"BeforeEpochRoundsTowardsThePast", system_clock::time_point{} - milliseconds(500),
            "Wed, 31 Dec 1969 23:59:59 GMT"}),
    test::RowName());

}  // namespace
