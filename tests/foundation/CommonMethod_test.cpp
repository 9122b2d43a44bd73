/*
 * Checks text widths, cache names built from addresses, identifiers, time stamps, device reads and
 * transform resets. Width and path rules are tables whose rows each run as a separate test.
 * GetFilePath and GetSafeFilePath share some addresses to show where they agree; the safe one is
 * also held to EscapesItsFolder, first for its table and then for a full walk over short
 * addresses. Tests that need a clock, device or nodes build their own TestEngine, while the text
 * tests call the static methods directly.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <regex>
#include <set>
#include <string>

#include "foundation/CommonMethod.h"
#include "platform/Device.h"
#include "support/TestEngine.h"

using Tool::Util::CommonMethod;

namespace {

// over is true when the width of text is greater than limit; an equal width still fits. Latin
// letters weigh 1, while the question mark, accented letters, CJK and emoji weigh 2. So "ab?"
// weighs 1 + 1 + 2 = 4: over a limit of 3, within a limit of 4.
struct WeightCase {
  const char* text;
  int limit;
  bool over;
};

// The test library finds this overload by argument type and uses it to show the case in its
// messages.
void PrintTo(const WeightCase& c, std::ostream* os) { *os << c.text << " / " << c.limit; }

class WeightTest : public ::testing::TestWithParam<WeightCase> {};

TEST_P(WeightTest, WeighsByCodePoint) {
  const auto& c = GetParam();
  EXPECT_EQ(CommonMethod::ReturnIsThanCharacter(c.text, c.limit), c.over) << c.text << " vs " << c.limit;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WeightTest,
    ::testing::Values(WeightCase{"ab", 2, false}, WeightCase{"ab?", 3, true}, WeightCase{"ab?", 4, false},
                      WeightCase{"健康生活方式", 12, false}, WeightCase{"健康生活方式", 11, true},
                      WeightCase{"é", 1, true}, WeightCase{"😀", 2, false}, WeightCase{"", 0, false},
                      WeightCase{"？", 1, true}));

TEST(CommonMethod, DisplayWidthCountsCharactersNotBytes) {
  EXPECT_EQ(CommonMethod::DisplayWidth("健康"), 4);  // six bytes, two characters
  EXPECT_EQ(CommonMethod::DisplayWidth("a?b"), 4);
  EXPECT_EQ(CommonMethod::DisplayWidth("\xFF\xFE"), 4) << "each malformed byte reads as one wide character";
}

// count is the number of trailing segments to keep, and the query is dropped. With 2, the first
// address gives "user/head_01.png". With 7, more than its six pieces between slashes, it comes
// back whole, colon and double slash included. Zero and negative counts give an empty name.
struct PathCase {
  const char* url;
  int count;
  const char* expected;
};

void PrintTo(const PathCase& c, std::ostream* os) { *os << c.url << " / " << c.count; }

class FilePathTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(FilePathTest, BuildsCacheName) {
  const auto& c = GetParam();
  EXPECT_EQ(CommonMethod::GetFilePath(c.url, c.count), c.expected) << c.url << " / " << c.count;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FilePathTest,
    ::testing::Values(
        PathCase{"https://cdn.example.com/img/user/head_01.png?x=1", 2, "user/head_01.png"},
        PathCase{"https://cdn.example.com/img/user/head_01.png?x=1", 7, "https://cdn.example.com/img/user/head_01.png"},
        PathCase{"https://cdn.example.com/img/user/head_01.png?x=1", 0, ""},
        PathCase{"https://cdn.example.com/img/user/head_01.png?x=1", -3, ""},
        // Two "?": the piece between them is the path.
        PathCase{"a/b?c/d/e.png?z", 2, "d/e.png"},
        // Characters outside letters, digits, CJK and white space go; "_" and "." stay only in the last.
        PathCase{"x/we-ird_dir.v2/健康 图+片_1.jpg", 2, "weirddirv2/健康 图片_1.jpg"},
        PathCase{"x/a%20b/c", 2, "a20b/c"}));

struct SafePathCase {
  const char* name;
  // A std::string because the Nul case has a zero byte inside: its length of 23 counts that byte,
  // whereas a plain C string would end after 18 characters.
  std::string url;
  int count;
  const char* expected;
};

void PrintTo(const SafePathCase& c, std::ostream* os) { *os << c.name; }

class SafeFilePathTest : public ::testing::TestWithParam<SafePathCase> {};

// What no path under a cache folder may hold.
bool EscapesItsFolder(const std::string& path) {
  // An empty result names no file, so it counts as staying inside; a count of 0 gives it.
  if (path.empty()) return false;
  // A leading slash makes the path absolute, a trailing one leaves no file name, and a double one
  // hides an empty segment. A backslash separates folders on Windows, and a zero byte cuts the
  // path short for C functions.
  if (path.front() == '/' || path.back() == '/' || path.find('\\') != std::string::npos ||
      path.find('\0') != std::string::npos || path.find("//") != std::string::npos) {
    return true;
  }
  size_t start = 0;
  // Tests each segment before looking for the next, so the last one is covered too. For "a/.." the
  // first pass sees "a" and moves start to 2; the second finds no slash, takes ".." and returns
  // true.
  for (;;) {
    const size_t end = path.find('/', start);
    const std::string segment = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // Compares the whole segment, so a name that merely begins with dots, such as "....win.ini",
    // is accepted.
    if (segment == "." || segment == "..") return true;
    if (end == std::string::npos) return false;
    start = end + 1;
  }
}

TEST_P(SafeFilePathTest, StaysInsideItsFolder) {
  const auto& c = GetParam();
  const std::string path = CommonMethod::GetSafeFilePath(c.url, c.count);
  EXPECT_EQ(path, c.expected);
  // Checked apart from the expected text, so a table row that itself expected an escaping path
  // would still fail.
  EXPECT_FALSE(EscapesItsFolder(path)) << path;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SafeFilePathTest,
    ::testing::Values(
        // Where the address was reduced to clean segments, the name is GetFilePath's.
        SafePathCase{"Reduced", "https://cdn.example.com/img/user/head_01.png?x=1", 2, "user/head_01.png"},
        SafePathCase{"ReducedToOne", "https://cdn.example.com/img/user/head_01.png", 1, "head_01.png"},
        // An address of two or fewer segments comes back whole from GetFilePath; here it is cleaned.
        SafePathCase{"ShortAddress", "cdn.example.com/a.png", 2, "cdnexamplecom/a.png"},
        SafePathCase{"WholeAddress", "https://cdn.example.com/a.png", 5, "https/cdnexamplecom/a.png"},
        SafePathCase{"Absolute", "/etc/passwd", 2, "etc/passwd"},
        SafePathCase{"RootOnly", "/", 2, ""},
        SafePathCase{"ParentSegmentsKept", "../../etc/passwd", 5, "etc/passwd"},
        SafePathCase{"ParentAsLastSegment", "https://x.test/a/..", 2, "a"},
        SafePathCase{"ParentAsBothSegments", "https://x.test/a/../..?q=1", 2, ""},
        SafePathCase{"DotSegments", "./.", 2, ""},
        SafePathCase{"OnlyDots", "https://x.test/a/...", 1, ""},
        SafePathCase{"DotsAndSpaces", "https://x.test/a/ . ", 2, "a"},
        SafePathCase{"EmptySegments", "a//b.png", 3, "a/b.png"},
        SafePathCase{"Backslashes", "..\\..\\win.ini", 2, "....win.ini"},
        SafePathCase{"BackslashInLastSegment", "https://x.test/a/..\\..\\b.png", 2, "a/....b.png"},
        SafePathCase{"Nul", std::string("https://x.test/a/b\0.png", 23), 2, "a/b.png"},
        SafePathCase{"ControlCharacters", "https://x.test/a/b\n\t.png", 2, "a/b.png"},
        SafePathCase{"CjkAndSpacesStay", "https://x.test/健康/图 片.png", 2, "健康/图 片.png"},
        SafePathCase{"DriveLetter", "C:/x.png", 2, "C/x.png"},
        SafePathCase{"Empty", "", 2, ""},
        SafePathCase{"CountZero", "https://x.test/a/b.png", 0, ""},
        SafePathCase{"QueryOnly", "?a/../b", 2, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CommonMethod, SafeFilePathsStayInsideTheirFolderForEveryShortAddress) {
  // Every address of up to five characters drawn from the characters that matter for paths.
  const std::string alphabet = std::string("./\\?a.\0 ", 8);
  std::string url;
  // Depth-first walk: each call checks the current url, then extends it by one character. A
  // std::function is used because the lambda has to call itself by name. Eight alphabet entries,
  // the dot among them twice, and lengths 0 to 5 give 37449 addresses, each tried with four
  // counts.
  const std::function<void(size_t)> walk = [&](size_t left) {
    for (int count = 0; count <= 3; ++count) {
      const std::string path = CommonMethod::GetSafeFilePath(url, count);
      // A failed assertion leaves just this call of walk. It stands before the push, so url is
      // still balanced when the caller pops its own character.
      ASSERT_FALSE(EscapesItsFolder(path)) << "url '" << url << "' count " << count << " gives '" << path << "'";
    }
    if (left == 0) return;
    for (char c : alphabet) {
      url.push_back(c);
      walk(left - 1);
      // url is shared by all levels, so the character must be taken off again before the next one
      // is tried.
      url.pop_back();
    }
  };
  walk(5);
}

TEST(CommonMethod, LongSegmentsKeepTheirLastThirtyCharacters) {
  const std::string forty = "abcdefghij0123456789ABCDEFGHIJklmnopqrst";
  // The first 10 of the 40 characters go. The limit holds for each segment separately, so "x" is
  // unaffected.
  EXPECT_EQ(CommonMethod::GetFilePath("h/" + forty + "/x", 2), forty.substr(10) + "/x");
  // Counted in characters: 40 CJK characters keep 30 of them (90 bytes), not 30 bytes.
  std::string cjk;
  for (int i = 0; i < 40; ++i) cjk += "健";
  std::string thirty;
  for (int i = 0; i < 30; ++i) thirty += "健";
  EXPECT_EQ(CommonMethod::GetFilePath("h/" + cjk, 1), thirty);
}

TEST(CommonMethod, NoSpaceContentReplacesOnlyOrdinarySpaces) {
  // The no-break space is the two bytes C2 A0. The literals are split because b and c are hex
  // digits and would otherwise be read as part of the escape before them.
  EXPECT_EQ(CommonMethod::SetNoSpaceContent("a b  c"), "a\xC2\xA0" "b\xC2\xA0\xC2\xA0" "c");
  EXPECT_EQ(CommonMethod::SetNoSpaceContent("line\nnext\tx"), "line\nnext\tx");
  EXPECT_EQ(CommonMethod::SetNoSpaceContent("健康 生活"), "健康\xC2\xA0生活");
  EXPECT_EQ(CommonMethod::no_breaking_space, "\xC2\xA0");
}

TEST(CommonMethod, UuidsAreLowerCaseHyphenatedAndDistinct) {
  const std::regex form("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$");
  std::set<std::string> seen;
  for (int i = 0; i < 1000; ++i) {
    const auto id = CommonMethod::GetUUID();
    ASSERT_TRUE(std::regex_match(id, form)) << id;
    seen.insert(id);
  }
  // A set drops duplicates, so a repeated identifier would leave fewer than 1000 entries.
  EXPECT_EQ(seen.size(), 1000u);
}

TEST(CommonMethod, TimeStampRoundsMillisecondsHalfToEven) {
  using namespace std::chrono;
  // ns is a wall-clock time in nanoseconds; the separator in the values marks off the part below
  // one millisecond. At exactly half, the even neighbour wins: 0.5 goes down to 0 and 1.5 goes up
  // to 2.
  struct Case {
    long long ns;
    const char* expected;
  };
  const Case cases[] = {
      {1700000000000'400000LL, "1700000000000"},  // .4 ms down
      {1700000000000'600000LL, "1700000000001"},  // .6 ms up
      {1700000000000'500000LL, "1700000000000"},  // tie to even
      {1700000000001'500000LL, "1700000000002"},  // tie to even
  };
  for (const auto& c : cases) {
    // The cast is needed because the system clock's own tick may be coarser than a nanosecond.
    // Each pass has its own engine, which starts the clock at the case's time and is gone before
    // the next pass.
    test::TestEngine t(system_clock::time_point(duration_cast<system_clock::duration>(nanoseconds(c.ns))));
    EXPECT_EQ(CommonMethod::GetTimeStamp(), c.expected);
  }
  test::TestEngine t(system_clock::time_point(milliseconds(1700000000000LL)));
  t.Advance(2.5);
  EXPECT_EQ(CommonMethod::GetTimeStamp(), "1700000002500") << "the wall clock moves with the manual clock";
}

TEST(CommonMethod, ReachabilityAndModelComeFromTheDevice) {
  test::TestEngine t;
  // The test relies on a new TestEngine reporting the network as reachable.
  EXPECT_TRUE(CommonMethod::IsHaveNet());
  engine::Device::SetReachable(false);
  EXPECT_FALSE(CommonMethod::IsHaveNet());
  engine::Device::SetModel("Pixel 8");
  EXPECT_EQ(CommonMethod::CurrentDeviceModel(), "Pixel 8");
}

TEST(CommonMethod, NodeOperationsResetTheLocalTransform) {
  test::TestEngine t;
  auto* parent = t.engine().CreateNode("parent");
  auto* child = t.engine().CreateNode("child");
  // Position, scale and rotation all start away from their defaults, so a reset that SetParent
  // left out would show.
  child->localPosition = {1, 2, 3};
  child->localScale = {2, 2, 2};
  child->localRotation = engine::Quat::Euler(0, 90, 0);
  CommonMethod::SetParent(parent, child);
  EXPECT_EQ(child->parent(), parent);
  EXPECT_EQ(child->localPosition, engine::Vec3::Zero());
  EXPECT_EQ(child->localScale, engine::Vec3::One());
  EXPECT_EQ(child->localRotation, engine::Quat::Identity());
  child->localPosition = {4, 5, 6};
  // Only y is cleared: {4, 5, 6} becomes {4, 0, 6}.
  CommonMethod::ReContentYPos(child);
  EXPECT_EQ(child->localPosition, (engine::Vec3{4, 0, 6}));
}

}  // namespace
