// Stable, readable names for the rows of a parameterised test, as INSTANTIATE_TEST_SUITE_P's fourth
// argument: `test::RowName()` names a row after its `name` member. Every run of characters outside
// [A-Za-z0-9_] becomes one '_'; the row's index is appended only when that leaves the name empty or
// equal to an earlier row's name. (Tables without a readable member keep GoogleTest's index.)
#pragma once

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>

namespace test {

// GoogleTest asks for the names of one instantiation's rows in order, from index 0, so the names
// seen so far are forgotten at each index 0.
inline std::string RowNameOf(std::string_view text, size_t index) {
  static std::set<std::string> seen;
  if (index == 0) seen.clear();
  std::string name;
  for (const char c : text) {
    const bool valid = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    if (valid) {
      name += c;
    } else if (name.empty() || name.back() != '_') {
      name += '_';
    }
  }
  if (name.empty() || seen.count(name)) name += (name.empty() ? "" : "_") + std::to_string(index);
  seen.insert(name);
  return name;
}

struct RowName {
  template <class Row>
  std::string operator()(const ::testing::TestParamInfo<Row>& info) const {
    return RowNameOf(info.param.name, info.index);
  }
};

}  // namespace test
