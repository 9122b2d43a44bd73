// While the personalisation panel is open, every outfit put on (built earlier, or just arrived)
// starts a random idle action whose range follows the outfit in the profile at that moment (the
// fourth action only with the martial-arts outfit); outside it, none does.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "AvatarScene.h"
#include "avatar/RandomDraw.h"
#include "support/RowName.h"

namespace {

using Range = std::pair<int, int>;

struct DressupRow {
  const char* name;
  std::vector<std::string> builtBefore;  // put on outside the panel first
  std::string target;
  bool dressup;
  std::vector<Range> ranges;  // the draws the switch makes
};
void PrintTo(const DressupRow& row, std::ostream* os) { *os << row.name; }

class DressupIdle : public AvatarScene, public ::testing::WithParamInterface<DressupRow> {};

TEST_P(DressupIdle, SwitchesPlayAnIdleActionOnlyInThePanel) {
  const auto& row = GetParam();
  StartWithBody();
  Receive(Init("u1", ""));
  Frames(3);
  ASSERT_EQ(VisibleOutfits(), std::vector<std::string>{"vessa_nursecloth"});
  for (const auto& outfit : row.builtBefore) {
    human().SwitchClothes(outfit);
    Frames(3);
  }
  std::vector<Range> ranges;
  RandomDraw::SetSource([&ranges](int min, int max) {
    ranges.emplace_back(min, max);
    return min;
  });
  VirtualHumanMgr::isDressup = row.dressup;
  human().SwitchClothes(row.target);
  Frames(3);
  EXPECT_EQ(VisibleOutfits(), std::vector<std::string>{row.target});
  EXPECT_EQ(ranges, row.ranges);
  RandomDraw::SetSource({});
}

INSTANTIATE_TEST_SUITE_P(
    Rows, DressupIdle,
    ::testing::Values(
        // An arriving outfit is stored in the profile after its build, so the range is still the
        // nurse outfit's; a built one is stored before, so the range is its own.
        DressupRow{"GongfaArrivesInThePanel", {}, "vessa_gongfacloth", true, {{1, 3}}},
        DressupRow{"BuiltGongfaInThePanel", {"vessa_gongfacloth", "vessa_nursecloth"}, "vessa_gongfacloth", true,
                   {{1, 4}}},
        DressupRow{"BuiltNurseInThePanelAfterGongfa", {"vessa_gongfacloth"}, "vessa_nursecloth", true, {{1, 3}}},
        DressupRow{"TheOutfitShownInThePanel", {"vessa_gongfacloth"}, "vessa_gongfacloth", true, {{1, 4}}},
        DressupRow{"ArrivesOutsideThePanel", {}, "vessa_gongfacloth", false, {}},
        DressupRow{"BuiltOutsideThePanel", {"vessa_gongfacloth"}, "vessa_nursecloth", false, {}}),
    test::RowName());

}  // namespace
