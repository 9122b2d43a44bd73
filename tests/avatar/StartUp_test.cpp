// The start-up sequence of the whole scene: screens and background at creation, the body on the
// first frame, the host asked for its data once the body stands, the profile's outfit loaded and
// built, and the end of loading reported once with the held-back token applied, also when the
// first outfit cannot be built.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "AvatarScene.h"
#include "support/RowName.h"

namespace {

using namespace avatar_test;

using StartUp = AvatarScene;

TEST_F(StartUp, ScreensAtCreationTheBodyOnTheFirstFrameThenTheHostIsAsked) {
  Start(/*firstFrame=*/false);
  EXPECT_EQ(opened, (std::vector<std::string>{"Android", "bg.prefab", "uiforms.uiprefab"}))
      << "background and screens are requested at creation";
  t->Frame();
  EXPECT_EQ(OpenedCount("vessa_body.prefab"), 1u) << "the body is requested on the first frame";
  EXPECT_FALSE(human().m_vessabody) << "and arrives on a later one";
  EXPECT_EQ(SentCount("native_rec_get_init_data"), 0u);
  Frames(1);
  ASSERT_TRUE(human().m_vessabody);
  ASSERT_EQ(SentCount("native_rec_get_init_data"), 1u);
  EXPECT_TRUE(bodyAtSend[0]) << "the host is asked once the body stands";

  engine::Node* screens = loader().UIForms.get();
  ASSERT_TRUE(screens);
  std::vector<std::string> names;
  for (size_t i = 0; i < screens->childCount(); ++i) names.push_back(screens->child(i)->name());
  EXPECT_EQ(names, (std::vector<std::string>{"UITopForms", "LoginUIForms", "ChatUIForms", "GuideUIForms",
                                             "OptionalDishesUIForms", "TaskRecommendUIForms", "SilentUIForms"}));
  EXPECT_FALSE(Cached("uiforms.uiprefab"));
  EXPECT_FALSE(Cached("bg.prefab"));
  EXPECT_FALSE(Cached("vessa_body.prefab"));
  engine::Node* bg = t->engine().FindRoot("bg");
  ASSERT_TRUE(bg);
  EXPECT_EQ(bg->localPosition, (engine::Vec3{0, -0.025f, 0}));
}

TEST_F(StartUp, EachStartUpBundleIsReleasedAfterItsLastResourceWithTheCountLeft) {
  Start();
  Frames(1);
  // Frame 1 delivers the background and the seven screens while the body's bundle is open too;
  // frame 2 delivers the body.
  std::vector<std::string> releases;
  for (const auto& line : log.lines()) {
    for (const char* bundle : {"bg.prefab", "uiforms.uiprefab", "vessa_body.prefab"}) {
      if (line.rfind(bundle, 0) == 0) releases.push_back(line);
    }
  }
  EXPECT_EQ(releases, (std::vector<std::string>{"bg.prefab2", "uiforms.uiprefab1", "vessa_body.prefab0"}));
  EXPECT_TRUE(manager().AbCache().empty());
}

// One start-up: what is stored and which bundles there are, and what the first outfit becomes.
struct StartUpRow {
  const char* name;
  // The stored profile text of "u1", or nullopt for a first start.
  std::optional<std::string> stored;
  std::function<void(const BundleFolder&)> bundles;
  // The outfit built and shown at the end ("" for none).
  std::string built;
};

void PrintTo(const StartUpRow& row, std::ostream* os) { *os << row.name; }

class StartUpRows : public AvatarScene, public ::testing::WithParamInterface<StartUpRow> {};

TEST_P(StartUpRows, LoadingEndsOnceWithTheHeldBackTokenApplied) {
  const auto& row = GetParam();
  if (row.bundles) row.bundles(*bundles);
  Start();
  Frames(2);
  if (row.stored) data().UserInfoDic["u1"] = *row.stored;
  EXPECT_FALSE(human().m_NotSayNothingTimer);
  Receive(Init("u1", "tok-1"));
  EXPECT_EQ(data().UserToken(), "") << "held back while the first outfit loads";
  Frames(4);
  EXPECT_EQ(static_cast<bool>(human().m_NotSayNothingTimer), !row.built.empty())
      << "the no-speech timer starts with an outfit build";

  EXPECT_EQ(SentCount("on_received_loading_finished"), 1u);
  EXPECT_EQ(data().UserToken(), "tok-1");
  if (row.built.empty()) {
    EXPECT_TRUE(human().m_vessaClothesDic.empty());
    EXPECT_TRUE(log.Contains("loading ends without an outfit"));
  } else {
    EXPECT_EQ(VisibleOutfits(), std::vector<std::string>{row.built});
    EXPECT_EQ(human().m_vessaClothesDic.size(), 1u);
    EXPECT_EQ(ProjectData::m_CurrentClothes.get(), row.built);
    if (const auto& profile = ProjectData::m_UserInfo.get()) {
      EXPECT_EQ(profile->ClothName(), row.built);
    }
    EXPECT_FALSE(Cached(row.built + ".prefab")) << "released after the build";
  }
  // Later outfit loads never report it again.
  human().SwitchClothes("vessa_sportswear");
  Frames(3);
  EXPECT_EQ(SentCount("on_received_loading_finished"), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, StartUpRows,
    ::testing::Values(
        StartUpRow{"NewProfile", std::nullopt, nullptr, "vessa_nursecloth"},
        StartUpRow{"StoredGongfa", R"({"UserId":"u1","ClothName":"vessa_gongfacloth"})", nullptr, "vessa_gongfacloth"},
        StartUpRow{"StoredSportswear", R"({"UserId":"u1","ClothName":"vessa_sportswear"})", nullptr,
                   "vessa_sportswear"},
        StartUpRow{"NullClothName", R"({"UserId":"u1","ClothName":null})", nullptr, "vessa_nursecloth"},
        StartUpRow{"EmptyClothName", R"({"UserId":"u1","ClothName":""})", nullptr, "vessa_nursecloth"},
        StartUpRow{"UnknownClothName", R"({"UserId":"u1","ClothName":"vessa_old"})", nullptr, "vessa_nursecloth"},
        StartUpRow{"ProfileNotJson", "{not json", nullptr, "vessa_nursecloth"},
        StartUpRow{"MissingOutfitBundle", std::nullopt, [](const BundleFolder& b) { b.Remove("vessa_nursecloth.prefab"); },
                   ""},
        StartUpRow{"MissingOutfitResource", std::nullopt,
                   [](const BundleFolder& b) {
                     b.WritePrefabs("vessa_nursecloth.prefab", {{"something_else", NodeJ("x")}});
                   },
                   ""},
        StartUpRow{"OutfitWithoutSkeleton", std::nullopt,
                   [](const BundleFolder& b) {
                     auto nurse = Nurse();
                     nurse.rootName = "Root_Old";
                     b.WritePrefabs("vessa_nursecloth.prefab", {{nurse.name, Outfit(nurse)}});
                   },
                   ""},
        StartUpRow{"NoBody", std::nullopt, [](const BundleFolder& b) { b.Remove("vessa_body.prefab"); }, ""}),
    test::RowName());

TEST_F(StartUp, ALaterStartUpMessageWithAnotherUserDressesInThatUsersOutfit) {
  StartWithBody();
  Receive(Init("u1", ""));
  Frames(3);
  ASSERT_EQ(VisibleOutfits(), std::vector<std::string>{"vessa_nursecloth"});
  data().UserInfoDic["u2"] = R"({"UserId":"u2","ClothName":"vessa_sportswear"})";
  Receive(Init("u2", ""));
  Frames(3);
  EXPECT_EQ(VisibleOutfits(), std::vector<std::string>{"vessa_sportswear"});
  EXPECT_EQ(ProjectData::m_UserInfo.get()->ClothName(), "vessa_sportswear");
  EXPECT_EQ(SentCount("on_received_loading_finished"), 1u);
}

}  // namespace
