// The names the shared row-name generator gives: valid for GoogleTest, readable, unique per table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/RowName.h"

namespace {

TEST(RowName, NamesAreSanitisedAndMadeUniqueOnlyWhereNeeded) {
  struct Row {
    const char* text;
    const char* name;
  };
  const Row table[] = {{"Plain", "Plain"},
                       {"ab?", "ab_"},
                       {"https://a.b/c_d", "https_a_b_c_d"},
                       {"健康 图+片", "_"},
                       {"", "4"},
                       {"Plain", "Plain_5"},
                       {"ab?!", "ab__6"},
                       {"😀", "__7"}};
  for (size_t i = 0; i < std::size(table); ++i) {
    EXPECT_EQ(test::RowNameOf(table[i].text, i), table[i].name) << i;
  }
  // A new table (index 0 again) starts afresh.
  EXPECT_EQ(test::RowNameOf("Plain", 0), "Plain");
}

}  // namespace
