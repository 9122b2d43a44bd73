/*
 * Tests a manifest that maps bundle names to the bundles they depend on, and the walk that
 * flattens those lists. Each walk row is run twice, on a manifest filled through SetDependencies
 * and on one parsed back from its JSON, so the walk and the JSON form are checked against the same
 * expected list. The refusal rows feed Parse with broken texts and expect a null result together
 * with a log line that names the cause.
 */
#include "platform/assets/BundleManifest.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "support/LogCapture.h"
#include "support/RowName.h"

namespace {

using engine::BundleManifest;
using Names = std::vector<std::string>;

struct Walk {
  const char* name;
  // A vector of pairs keeps the entries in the order in which they are written, and that is the
  // order of the SetDependencies calls.
  std::vector<std::pair<std::string, Names>> lists;
  std::string bundle;
  Names want;
};

void PrintTo(const Walk& row, std::ostream* os) { *os << row.name; }

// The start bundle is left out of its own result, even when a cycle leads back to it. In
// SharedDependencyOnce, "b" brings in "shared" before "c" is reached, so the mention under "c"
// adds nothing and only "x" follows.
const Walk kWalks[] = {
    {"NoDependencies", {{"scene.prefab", {}}}, "scene.prefab", {}},
    {"UnknownBundle", {{"a", {"b"}}}, "zz", {}},
    {"DirectInListOrder", {{"a", {"c", "b", "d"}}}, "a", {"c", "b", "d"}},
    {"IndirectDepthFirst",
     {{"a", {"b", "e"}}, {"b", {"c"}}, {"c", {"d"}}, {"e", {"f"}}},
     "a",
     {"b", "c", "d", "e", "f"}},
    {"SharedDependencyOnce", {{"a", {"b", "c"}}, {"b", {"shared"}}, {"c", {"shared", "x"}}}, "a", {"b", "shared", "c", "x"}},
    {"RepeatedInOneList", {{"a", {"b", "b", "c"}}}, "a", {"b", "c"}},
    {"CycleEnds", {{"a", {"b"}}, {"b", {"c"}}, {"c", {"a", "d"}}}, "a", {"b", "c", "d"}},
    {"CycleNotThroughTheStart", {{"a", {"b"}}, {"b", {"c"}}, {"c", {"b"}}}, "a", {"b", "c"}},
    {"SelfDependencyLeftOut", {{"a", {"a", "b"}}}, "a", {"b"}},
    {"DependencyWithoutItsOwnEntry", {{"a", {"missing", "b"}}, {"b", {"c"}}}, "a", {"missing", "b", "c"}},
};

class BundleManifestWalk : public ::testing::TestWithParam<Walk> {};

TEST_P(BundleManifestWalk, GivesEveryDependencyOnceDepthFirstInListOrder) {
  const Walk& row = GetParam();
  BundleManifest manifest;
  for (const auto& [bundle, deps] : row.lists) manifest.SetDependencies(bundle, deps);
  EXPECT_EQ(manifest.GetAllDependencies(row.bundle), row.want);
  // The same walk from the manifest's own JSON form.
  const auto parsed = BundleManifest::Parse(manifest.ToJson(), "manifest");
  // Parse returns null on refusal, so the test has to stop here before the pointer is used.
  ASSERT_NE(parsed, nullptr);
  EXPECT_EQ(parsed->GetAllDependencies(row.bundle), row.want);
  EXPECT_EQ(parsed->bundles(), manifest.bundles());
}

INSTANTIATE_TEST_SUITE_P(Lists, BundleManifestWalk, ::testing::ValuesIn(kWalks), test::RowName());

// Every bundle names just the next one, which makes the walk 100000 levels deep; one nested call
// per level could exhaust the stack. The last name, "b100000", has no entry of its own and still
// counts, giving names b1 to b100000.
TEST(BundleManifest, LongChainIsWalkedWhole) {
  BundleManifest manifest;
  const int n = 100000;
  for (int i = 0; i < n; ++i) manifest.SetDependencies("b" + std::to_string(i), {"b" + std::to_string(i + 1)});
  const Names all = manifest.GetAllDependencies("b0");
  ASSERT_EQ(all.size(), static_cast<size_t>(n));
  EXPECT_EQ(all.front(), "b1");
  EXPECT_EQ(all.back(), "b" + std::to_string(n));
}

// Covers a filled list, an empty list and a bundle without the "dependencies" key, which is
// accepted as having none.
TEST(BundleManifest, ParsesTheBundleLists) {
  const auto manifest = BundleManifest::Parse(
      R"({"bundles":{"body.prefab":{"dependencies":["common","shaders"]},"common":{},"shaders":{"dependencies":[]}}})",
      "manifest");
  ASSERT_NE(manifest, nullptr);
  EXPECT_EQ(manifest->name(), "manifest");
  EXPECT_EQ(manifest->kind(), engine::AssetKind::Manifest);
  EXPECT_EQ(manifest->bundles().size(), 3u);
  EXPECT_EQ(manifest->GetAllDependencies("body.prefab"), (Names{"common", "shaders"}));
}

struct Refusal {
  const char* name;
  const char* text;
  // The part of the message after the fixed prefix that the test puts in front.
  const char* logged;
};

void PrintTo(const Refusal& row, std::ostream* os) { *os << row.name; }

class BundleManifestRefusal : public ::testing::TestWithParam<Refusal> {};

TEST_P(BundleManifestRefusal, GivesNothingAndALogLine) {
  // Created before Parse is called, so that the log line falls within its lifetime.
  test::LogCapture log;
  EXPECT_EQ(BundleManifest::Parse(GetParam().text, "manifest"), nullptr);
  EXPECT_TRUE(log.Contains(std::string("Manifest \"manifest\" refused: ") + GetParam().logged))
      << (log.lines().empty() ? "" : log.lines().back());
}

// NestedTooDeep is well-formed JSON, but it is refused with the same "not JSON" message as a
// broken text, so the depth limit counts as a parse failure.
INSTANTIATE_TEST_SUITE_P(
    Texts, BundleManifestRefusal,
    ::testing::Values(Refusal{"NotJson", "{\"bundles\":", "not JSON"},
                      Refusal{"NotAnObject", "[]", "no \"bundles\" object"},
                      Refusal{"WithoutBundles", R"({"other":{}})", "no \"bundles\" object"},
                      Refusal{"BundlesAList", R"({"bundles":[]})", "no \"bundles\" object"},
                      Refusal{"BundleNotAnObject", R"({"bundles":{"a":1}})", "bundle \"a\" is not an object"},
                      Refusal{"DependenciesNotAList", R"({"bundles":{"a":{"dependencies":"b"}}})",
                              "dependencies of \"a\" are not a list"},
                      Refusal{"DependencyNotAName", R"({"bundles":{"a":{"dependencies":["b",2]}}})",
                              "a dependency of \"a\" is not a name"},
                      Refusal{"NestedTooDeep", R"({"bundles":{"a":{"x":[[[[[[[[[]]]]]]]]]}}})", "not JSON"}),
    test::RowName());

}  // namespace
