// The live line on a terminal takes one row: its tail is kept, cut from the left with a mark.
#include "Screen.h"

#include <gtest/gtest.h>

#include "support/RowName.h"

namespace {

struct Row {
  std::string name;
  std::string line;
  int columns;
  std::string shown;
};

class FitTailTable : public ::testing::TestWithParam<Row> {};

TEST_P(FitTailTable, KeepsTheTailThatFits) {
  EXPECT_EQ(runner::Screen::FitTail(GetParam().line, GetParam().columns), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, FitTailTable,
    ::testing::Values(Row{"short_ascii_stays", "[text #1] ok", 20, "[text #1] ok"},
                      Row{"exact_width_stays", "abcde", 5, "abcde"},
                      Row{"long_ascii_cut_with_mark", "abcdefgh", 5, "\u2026efgh"},
                      // Chinese characters take two columns each.
                      Row{"wide_characters_fit", "多喝水", 6, "多喝水"},
                      Row{"wide_characters_cut", "多喝水早睡", 6, "\u2026早睡"},
                      Row{"mixed_width", "[t] 多喝水。", 8, "\u2026喝水。"},
                      Row{"empty", "", 10, ""}),
    test::RowName());

}  // namespace
