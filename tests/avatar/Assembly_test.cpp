// The avatar's assembly: the body and its bone table, outfits re-bound to the body's skeleton by
// bone name, simulated cloth re-targeted to the body's bones, the outfit switches with the
// stethoscope rule, and outfits whose assets lack what the graft needs.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "AvatarScene.h"
#include "avatar/BonesObjMgr.h"
#include "avatar/EventClick.h"
#include "avatar/VessaAnimatorController.h"
#include "bridge/StringConstants.h"
#include "support/RowName.h"

namespace {

using namespace avatar_test;

// Absolute tolerance per component, wide enough for the float rounding left by re-parenting a
// rotated collider under a scaled bone.
constexpr float kEps = 1e-5f;

// Compares component by component with EXPECT rather than ASSERT, so one failure still reports the
// other axes, with `what` naming the vector.
void ExpectNear(engine::Vec3 a, engine::Vec3 b, const char* what) {
  EXPECT_NEAR(a.x, b.x, kEps) << what;
  EXPECT_NEAR(a.y, b.y, kEps) << what;
  EXPECT_NEAR(a.z, b.z, kEps) << what;
}

struct Assembly : AvatarScene {
  // The scene with the body built and the first user's outfit (the nurse outfit) on.
  void Dressed() {
    // The body has to be there before the profile arrives, because an outfit is grafted onto the
    // body's skeleton; the frames then give the outfit's bundle time to load.
    StartWithBody();
    Receive(Init("u1", ""));
    Frames(3);
    // A failed ASSERT returns from Dressed() only, so the calling test carries on after it.
    ASSERT_EQ(VisibleOutfits(), std::vector<std::string>{"vessa_nursecloth"});
  }
  // Borrowed pointer, null when the body has no stethoscope node.
  engine::Node* Stethoscope() { return human().m_tingzhenqi.get(); }
};

TEST_F(Assembly, TheBodyRegistersItsActiveBonesAndWiresLipSyncEyesAndController) {
  StartWithBody();
  const auto& bones = BonesObjMgr::Instance().AllBones();
  std::vector<std::string> names;
  for (const auto& [name, node] : bones) names.push_back(name);
  // The comparison depends on order: names are expected in byte order, not tree order, which puts
  // the lower-case tingzhengqi after Spine_M. group3 is absent because it sits beside Root_M, not
  // below it.
  EXPECT_EQ(names, (std::vector<std::string>{"Chest_M", "Neck_M", "Root_M", "Spine_M", "tingzhengqi"}))
      << "Root_M and the active nodes below it; the inactive leg is skipped with what hangs below it";
  // Compares node identity, not just the name: the table must hold the live body's own node, since
  // outfits bind to whatever it returns.
  EXPECT_EQ(bones.at("Chest_M").get(), BodyNode(kChestPath));

  engine::Node* body = human().m_vessabody.get();
  EXPECT_EQ(human().vessameshPar.get(), BodyNode(kMeshParentPath));
  EXPECT_EQ(human().m_tingzhenqi.get(), BodyNode(kStethoscopePath));
  EXPECT_TRUE(body->GetComponent<VessaAnimatorController>());
  // Body() adds the Face node before the skeleton container, so child 0 carries both the LipSync
  // and the EyeController.
  auto* lipSync = body->child(0)->GetComponent<engine::LipSync>();
  ASSERT_TRUE(lipSync);
  EXPECT_TRUE(lipSync->audioSource.get() == tts().audioSource.get()) << "the mouth follows the speech player";
  // Rules out the case where the comparison above holds only because both references are null.
  EXPECT_TRUE(tts().audioSource);
  EXPECT_EQ(human().avatarEyes.get(), body->child(0)->GetComponent<engine::EyeController>());

  // A second body is refused; the first one stays.
  human().InstantiateVessa(ParsePrefab(Body(), "vessa_body"));
  EXPECT_EQ(human().m_vessabody.get(), body);
  // Counted since the start of the test, so the refused second body must not have asked for the
  // init data again.
  EXPECT_EQ(SentCount("native_rec_get_init_data"), 1u);
}

TEST_F(Assembly, ABodyWithoutLipSyncHasNoEyesAndTheEyeSwitchDoesNothing) {
  BodyOptions options;
  // Body() adds the EyeController and the LipSync under this one option, so the Face node is left
  // without either.
  options.lipSync = false;
  // Replaces the body's bundle before the start-up loads it; written after StartWithBody() it
  // would come too late.
  bundles->WritePrefabs("vessa_body.prefab", {{"vessa_body", Body(options)}});
  StartWithBody();
  EXPECT_FALSE(human().avatarEyes);
  // Both values are tried because avatarEyes is null here and neither branch may dereference it.
  human().SetEyesAble(false);
  human().SetEyesAble(true);
  EXPECT_FALSE(human().avatarEyes);
}

TEST_F(Assembly, TheEyeSwitchIsTouchedOnlyWhenItDiffers) {
  StartWithBody();
  ASSERT_TRUE(human().avatarEyes);
  engine::EyeController& eyes = *human().avatarEyes;
  // The starting state and count are read, not assumed, so the steps below hold whichever way the
  // eyes begin.
  const bool start = eyes.blinking();
  const uint64_t count = eyes.switchCount();
  const struct {
    bool ask;
    uint64_t switches;  // changes since the start
  } steps[] = {{start, 0}, {!start, 1}, {!start, 1}, {start, 2}, {start, 2}};
  // Five requests make two real changes: asking for the current state leaves the count alone, so
  // it runs 0, 1, 1, 2, 2. A setter that wrote every time would fail at the first step.
  for (const auto& step : steps) {
    human().SetEyesAble(step.ask);
    EXPECT_EQ(eyes.blinking(), step.ask);
    EXPECT_EQ(eyes.switchCount() - count, step.switches);
  }
}

// Uses a bare engine instead of the avatar scene, because the scene would build a body and fill
// the table before the first lookup.
TEST(BoneTable, ABoneAskedForBeforeTheSkeletonIsRegisteredIsLogged) {
  test::TestEngine t;  // a fresh run: no skeleton yet
  test::LogCapture log;
  // The body's root carries an EventClick, so the type has to be known before the prefab is parsed
  // and copied. Between the failed lookup and the successful one below, nothing but that copy is
  // made.
  EventClick::RegisterType();
  EXPECT_EQ(BonesObjMgr::Instance().GetBoneObject("Chest_M"), nullptr);
  EXPECT_EQ(log.Count("还未设置根节点"), 1u);

  auto body = ParsePrefab(Body(), "vessa_body");
  ASSERT_TRUE(body);
  engine::Node* copy = body->Instantiate(t.engine());
  log.Clear();
  // The lookup must give the node of the instantiated copy, found by bare bone name, where Find()
  // needs the whole path.
  EXPECT_EQ(BonesObjMgr::Instance().GetBoneObject("Chest_M"), copy->Find(kChestPath));
  EXPECT_EQ(BonesObjMgr::Instance().GetBoneObject("Tail_M"), nullptr);
  EXPECT_FALSE(log.Contains("还未设置根节点")) << "a bone the body lacks is not logged once the skeleton is there";
}

// One outfit of each kind, re-bound slot by slot.
struct RebindRow {
  const char* name;
  OutfitOptions outfit;
  // Path of the mesh node from the outfit's root, handed to the builder; it has to lead to the
  // node that outfit.meshNode names under group3.
  const char* path;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name; without it a
// failure would show the struct as raw bytes.
void PrintTo(const RebindRow& row, std::ostream* os) { *os << row.name; }

class Rebind : public AvatarScene, public ::testing::WithParamInterface<RebindRow> {};

TEST_P(Rebind, SlotsPointAtTheBodysBonesAndAnEmptySlotIsLoggedAndStaysEmpty) {
  StartWithBody();
  OutfitOptions outfit = GetParam().outfit;
  // Covers each outcome of a lookup: three bones the body has, an empty name at index 3, and
  // Tail_M, which exists in the outfit's skeleton but not in the body's.
  outfit.bones = {"Root_M", "Spine_M", "Chest_M", "", "Tail_M"};
  // The mesh gets one inverse bind matrix per slot, so it must be told of five slots; the default
  // of four would not match the bone list.
  auto prefab = ParsePrefab(Outfit(outfit), outfit.name, outfit.bones.size());
  ASSERT_TRUE(prefab);
  // Drops the start-up's lines so that the count below covers this graft alone.
  log.Clear();
  if (outfit.simulated) {
    human().InstantiateSimulatedClothes(outfit.name, prefab, GetParam().path);
  } else {
    human().InstantiateClothes(outfit.name, prefab, GetParam().path);
  }
  ASSERT_EQ(human().m_vessaClothesDic.count(outfit.name), 1u);
  engine::Node* built = human().m_vessaClothesDic.at(outfit.name).get();
  ASSERT_TRUE(built);
  // The two builders store different nodes: a simulated outfit keeps its whole copy, with the mesh
  // further down the path, while a plain one keeps just the mesh node itself.
  engine::Node* meshNode = outfit.simulated ? built->Find(GetParam().path) : built;
  ASSERT_TRUE(meshNode);
  auto* mesh = meshNode->GetComponent<engine::SkinnedMesh>();
  ASSERT_TRUE(mesh);

  // The empty name is at index 3, and the logged line is the mesh node's name, two spaces and that
  // index.
  EXPECT_EQ(log.Count(outfit.meshNode + "  3"), 1u);
  EXPECT_FALSE(log.Contains("还未设置根节点"));
  EXPECT_EQ(mesh->rootBone.get(), BodyNode(kRootBonePath));
  // Unfilled slots must be kept, not dropped: the mesh's vertices refer to bones by slot index, so
  // removing slot 3 would shift every slot after it.
  ASSERT_EQ(mesh->bones.size(), 5u);
  EXPECT_EQ(mesh->bones[0].get(), BodyNode(kRootBonePath));
  EXPECT_EQ(mesh->bones[1].get(), BodyNode(std::string(kRootBonePath) + "/Spine_M"));
  EXPECT_EQ(mesh->bones[2].get(), BodyNode(kChestPath));
  EXPECT_FALSE(mesh->bones[3]) << "the empty slot stays empty";
  EXPECT_FALSE(mesh->bones[4]) << "a bone the body lacks leaves its slot empty";
  EXPECT_EQ(VisibleOutfits(), std::vector<std::string>{outfit.name});
}

// Sportswear goes through InstantiateClothes, the other two through InstantiateSimulatedClothes,
// so both builders meet the same slot rules.
INSTANTIATE_TEST_SUITE_P(Outfits, Rebind,
                         ::testing::Values(RebindRow{"Sportswear", Sportswear(), StringConstants::VessaSportSwearPath},
                                           RebindRow{"Nurse", Nurse(), StringConstants::VessaNurseClothPath},
                                           RebindRow{"Gongfa", Gongfa(), StringConstants::VessaGongfaClothPath}),
                         test::RowName());

TEST_F(Assembly, APlainOutfitKeepsOnlyItsMeshUnderTheBodysMeshParent) {
  StartWithBody();
  engine::Node* body = human().m_vessabody.get();
  // Taken before the graft as the baseline, because the temporary copy may still hang on the body
  // until a frame has run.
  const size_t children = body->childCount();
  human().InstantiateClothes("vessa_sportswear", ParsePrefab(Outfit(Sportswear()), "vessa_sportswear"),
                             StringConstants::VessaSportSwearPath);
  engine::Node* meshNode = human().m_vessaClothesDic.at("vessa_sportswear").get();
  ASSERT_TRUE(meshNode);
  EXPECT_EQ(meshNode->parent(), human().vessameshPar.get());
  // The node keeps its own name from the prefab; the outfit name is just the dictionary key.
  EXPECT_EQ(meshNode->name(), "yungdongfu_c3");
  // Lets the destruction of the copy take effect before the children are counted.
  Frames(1);
  EXPECT_EQ(body->childCount(), children) << "the rest of the copy, its skeleton included, is gone";
  // The stored reference turns false once its node is destroyed, so this fails if the mesh was not
  // moved out of the copy before the copy was destroyed.
  EXPECT_TRUE(human().m_vessaClothesDic.at("vessa_sportswear")) << "the mesh survives it";
}

TEST_F(Assembly, ASimulatedOutfitRunsItsClothOnTheBodysBonesWithItsOwnSkeletonHidden) {
  StartWithBody();
  engine::Node* body = human().m_vessabody.get();
  human().InstantiateSimulatedClothes("vessa_nursecloth", ParsePrefab(Outfit(Nurse()), "vessa_nursecloth"),
                                      StringConstants::VessaNurseClothPath);
  engine::Node* copy = human().m_vessaClothesDic.at("vessa_nursecloth").get();
  ASSERT_TRUE(copy);
  // Unlike a plain outfit, the whole copy stays, and it hangs on the body's root instead of the
  // mesh parent.
  EXPECT_EQ(copy->parent(), body);
  // The skeleton has to be hidden, not destroyed, because colliders that found no matching bone
  // still live on it.
  ASSERT_TRUE(copy->Find(kRootBonePath));
  EXPECT_FALSE(copy->Find(kRootBonePath)->activeSelf()) << "its own skeleton is hidden";

  auto* cloth = copy->Find(StringConstants::VessaNurseClothPath)->GetComponent<engine::Cloth>();
  ASSERT_TRUE(cloth);
  EXPECT_TRUE(cloth->initialised());
  EXPECT_TRUE(cloth->running());
  // The cloth must not build itself: the copy arrives with references to its own skeleton, and
  // those have to be turned to the body's bones first.
  EXPECT_FALSE(cloth->autoBuild);
  EXPECT_EQ(cloth->rootBone.get(), BodyNode(kRootBonePath)) << "its references point at the body";

  // The chest collider now hangs on the body's chest with the offset it had on the outfit's and
  // its world size; the collider under a bone the body lacks stays on the hidden skeleton.
  engine::Node* collider = BodyNode(std::string(kChestPath) + "/ChestCollider");
  ASSERT_TRUE(collider);
  ExpectNear(collider->localPosition, {0.01f, 0.02f, 0.03f}, "local position");
  // Y and w of 0.7071068 are the quarter turn about the y axis that Outfit() gives the collider,
  // so the local rotation came through the move unchanged.
  EXPECT_NEAR(collider->localRotation.y, 0.7071068f, kEps);
  EXPECT_NEAR(collider->localRotation.w, 0.7071068f, kEps);
  ExpectNear(collider->WorldScale(), {1, 1, 1}, "world scale");
  // The body's chest has scale 2 and the outfit's has 1, so keeping a world scale of 1 needs a
  // local scale of 1 / 2 = 0.5.
  ExpectNear(collider->localScale, {0.5f, 0.5f, 0.5f}, "local scale under the scaled chest");
  // The collider is moved, not copied; a second one left on the hidden skeleton would show up
  // here.
  EXPECT_FALSE(copy->Find(std::string(kChestPath) + "/ChestCollider"));
  engine::Node* stray = copy->Find(std::string(kRootBonePath) + "/Tail_M/StrayCollider");
  ASSERT_TRUE(stray);
  EXPECT_TRUE(stray->GetComponent<engine::ClothCollider>());
  Frames(3);
  EXPECT_TRUE(cloth->running()) << "the cloth keeps simulating";
}

TEST_F(Assembly, AnOutfitBeforeTheBodyIsSkippedSilently) {
  // Without its bundle the body cannot load, so the scene runs on with m_vessabody empty.
  bundles->Remove("vessa_body.prefab");
  Start();
  Frames(2);
  ASSERT_FALSE(human().m_vessabody);
  log.Clear();
  human().InstantiateClothes("vessa_sportswear", ParsePrefab(Outfit(Sportswear()), "vessa_sportswear"),
                             StringConstants::VessaSportSwearPath);
  human().InstantiateSimulatedClothes("vessa_nursecloth", ParsePrefab(Outfit(Nurse()), "vessa_nursecloth"),
                                      StringConstants::VessaNurseClothPath);
  EXPECT_TRUE(human().m_vessaClothesDic.empty());
  // Nothing at all may be logged, which is why the log is cleared after the start-up reported its
  // own troubles.
  EXPECT_TRUE(log.lines().empty());
}

// Outfits whose assets lack what the graft needs: logged, the copy destroyed, nothing built.
struct BrokenRow {
  const char* name;
  OutfitOptions outfit;
  const char* path;
  // A part of the expected message, matched as a substring.
  const char* logged;
};

void PrintTo(const BrokenRow& row, std::ostream* os) { *os << row.name; }

// Takes the options by value and returns the changed copy, so each row below reads as a complete
// outfit with one thing altered.
OutfitOptions With(OutfitOptions o, std::function<void(OutfitOptions&)> change) {
  change(o);
  return o;
}

class BrokenOutfit : public AvatarScene, public ::testing::WithParamInterface<BrokenRow> {};

TEST_P(BrokenOutfit, IsLoggedAndBuildsNothing) {
  const auto& row = GetParam();
  StartWithBody();
  engine::Node* body = human().m_vessabody.get();
  const size_t children = body->childCount();
  // Two baselines are needed because the builders attach at different places: a simulated copy
  // under the body, a plain mesh under the mesh parent.
  const size_t meshParentChildren = human().vessameshPar->childCount();
  auto prefab = ParsePrefab(Outfit(row.outfit), row.outfit.name);
  ASSERT_TRUE(prefab);
  // The outfit's own flag picks the builder, so a row needs no separate field for it.
  if (row.outfit.simulated) {
    human().InstantiateSimulatedClothes(row.outfit.name, prefab, row.path);
  } else {
    human().InstantiateClothes(row.outfit.name, prefab, row.path);
  }
  EXPECT_TRUE(log.Contains(row.logged));
  EXPECT_TRUE(human().m_vessaClothesDic.empty());
  Frames(1);
  EXPECT_EQ(body->childCount(), children) << "the copy is destroyed";
  EXPECT_EQ(human().vessameshPar->childCount(), meshParentChildren);
}

// With Root_Old, Outfit() also rewrites the mesh's and cloth's paths to the new name, so the one
// thing missing is a Root_M at the expected place. A missing node and a node without a skinned
// mesh give the same message. The last row is a sound outfit asked for at the nurse outfit's path,
// where its yungdongfu_c3 node is not found.
INSTANTIATE_TEST_SUITE_P(
    Rows, BrokenOutfit,
    ::testing::Values(
        BrokenRow{"PlainWithoutMeshNode", With(Sportswear(), [](auto& o) { o.hasMeshNode = false; }),
                  StringConstants::VessaSportSwearPath, "has no skinned mesh at"},
        BrokenRow{"PlainNodeWithoutSkinnedMesh", With(Sportswear(), [](auto& o) { o.skinnedMesh = false; }),
                  StringConstants::VessaSportSwearPath, "has no skinned mesh at"},
        BrokenRow{"PlainMeshWithoutRootBone", With(Sportswear(), [](auto& o) { o.rootBone = false; }),
                  StringConstants::VessaSportSwearPath, "has no root bone"},
        BrokenRow{"SimulatedWithoutSkeleton", With(Nurse(), [](auto& o) { o.rootName = "Root_Old"; }),
                  StringConstants::VessaNurseClothPath, "has no Virtal_hunman/DeformationSystem/Root_M"},
        BrokenRow{"SimulatedWithoutMeshNode", With(Gongfa(), [](auto& o) { o.hasMeshNode = false; }),
                  StringConstants::VessaGongfaClothPath, "has no skinned mesh at"},
        BrokenRow{"SimulatedMeshWithoutRootBone", With(Nurse(), [](auto& o) { o.rootBone = false; }),
                  StringConstants::VessaNurseClothPath, "has no root bone"},
        BrokenRow{"MeshAtAnotherPath", Sportswear(), StringConstants::VessaNurseClothPath, "has no skinned mesh at"}),
    test::RowName());

// A plain mesh has nowhere to go without group3. The skeleton is still complete here, so the
// missing parent is the one reason for the refusal.
TEST_F(Assembly, ABodyWithoutItsMeshParentBuildsNoPlainOutfit) {
  BodyOptions options;
  options.meshParent = false;
  bundles->WritePrefabs("vessa_body.prefab", {{"vessa_body", Body(options)}});
  StartWithBody();
  const size_t children = human().m_vessabody->childCount();
  human().InstantiateClothes("vessa_sportswear", ParsePrefab(Outfit(Sportswear()), "vessa_sportswear"),
                             StringConstants::VessaSportSwearPath);
  EXPECT_TRUE(log.Contains("the body has no Virtal_hunman/DeformationSystem/group3"));
  EXPECT_TRUE(human().m_vessaClothesDic.empty());
  Frames(1);
  EXPECT_EQ(human().m_vessabody->childCount(), children);
}

// Bones, mesh parent and stethoscope all lie below the missing container, so all three come out
// empty while the body itself is still built.
TEST_F(Assembly, ABodyWithoutSkeletonContainerIsLoggedAndItsOutfitsHaveEmptySlots) {
  BodyOptions options;
  options.skeletonContainer = false;
  bundles->WritePrefabs("vessa_body.prefab", {{"vessa_body", Body(options)}});
  StartWithBody();
  EXPECT_TRUE(log.Contains("avatar body has no Virtal_hunman/DeformationSystem"));
  EXPECT_TRUE(BonesObjMgr::Instance().AllBones().empty());
  EXPECT_FALSE(human().vessameshPar);
  EXPECT_FALSE(human().m_tingzhenqi);
  log.Clear();
  human().InstantiateSimulatedClothes("vessa_nursecloth", ParsePrefab(Outfit(Nurse()), "vessa_nursecloth"),
                                      StringConstants::VessaNurseClothPath);
  EXPECT_TRUE(log.Contains("还未设置根节点"));
  // The simulated outfit is built all the same, because its copy hangs on the body's root and
  // needs no mesh parent.
  ASSERT_EQ(human().m_vessaClothesDic.count("vessa_nursecloth"), 1u);
  auto* mesh = human().m_vessaClothesDic.at("vessa_nursecloth")->Find(StringConstants::VessaNurseClothPath)
                   ->GetComponent<engine::SkinnedMesh>();
  // The default outfit names four bones; with an empty table each lookup gives null, and that null
  // replaces the outfit's own bone.
  for (const auto& bone : mesh->bones) EXPECT_FALSE(bone);
}

// Switches one after another, each given time to arrive.
struct SwitchRow {
  const char* name;
  std::vector<std::string> switches;
};

void PrintTo(const SwitchRow& row, std::ostream* os) { *os << row.name; }

class Switches : public Assembly, public ::testing::WithParamInterface<SwitchRow> {};

TEST_P(Switches, ExactlyOneOutfitShowsAndTheStethoscopeGoesWithTheNurseOutfit) {
  Dressed();
  for (const auto& outfit : GetParam().switches) {
    SCOPED_TRACE(outfit);
    // Read before the switch, since the outfit may be in the dictionary afterwards; it decides
    // whether this step has to load anything.
    const bool built = human().m_vessaClothesDic.contains(outfit);
    const std::string before = ProjectData::m_CurrentClothes.get();
    const size_t opens = opened.size();
    human().SwitchClothes(outfit);
    // Checked before any frame runs: an outfit still to be loaded must not leave the avatar bare
    // meanwhile, and a built one must not open a bundle.
    if (!built) {
      EXPECT_EQ(VisibleOutfits(), std::vector<std::string>{before}) << "the current outfit stays until the new one";
    } else {
      EXPECT_EQ(opened.size(), opens) << "a built outfit is shown without a bundle";
    }
    Frames(3);
    EXPECT_EQ(VisibleOutfits(), std::vector<std::string>{outfit});
    ASSERT_TRUE(Stethoscope());
    // The stethoscope is a node of the body, not of the nurse outfit, so hiding the outfit does
    // not hide it; each switch has to set it.
    EXPECT_EQ(Stethoscope()->activeSelf(), outfit == "vessa_nursecloth");
    EXPECT_EQ(ProjectData::m_CurrentClothes.get(), outfit);
    EXPECT_EQ(ProjectData::m_UserInfo.get()->ClothName(), outfit);
    // The stored profile is text, so the outfit is looked for as a substring under the user that
    // Dressed() received.
    EXPECT_NE(data().UserInfoDic.at("u1").find(outfit), std::string::npos) << "stored";
  }
  // Counted over the whole run: the loading screen is reported finished for the first outfit, and
  // later switches must not repeat it.
  EXPECT_EQ(SentCount("on_received_loading_finished"), 1u);
}

// Dressed() has already built the nurse outfit. AllRoundTwice therefore loads gongfa and
// sportswear in its first two steps and takes the last three from the dictionary, covering both
// branches.
INSTANTIATE_TEST_SUITE_P(
    Rows, Switches,
    ::testing::Values(SwitchRow{"ToSportswearAndBack", {"vessa_sportswear", "vessa_nursecloth"}},
                      SwitchRow{"ToGongfaThenSportswear", {"vessa_gongfacloth", "vessa_sportswear"}},
                      SwitchRow{"AllRoundTwice",
                                {"vessa_gongfacloth", "vessa_sportswear", "vessa_nursecloth", "vessa_gongfacloth",
                                 "vessa_sportswear"}},
                      SwitchRow{"SameOutfit", {"vessa_nursecloth"}}),
    test::RowName());

TEST_F(Assembly, SwitchingToTheOutfitShownStoresNothing) {
  Dressed();
  // Overwrites the stored profile with text no save would produce, so any save during the switch
  // shows up as a lost marker.
  data().UserInfoDic["u1"] = "marker";
  human().SwitchClothes("vessa_nursecloth");
  EXPECT_EQ(data().UserInfoDic.at("u1"), "marker") << "the profile is saved only when it changes";
  EXPECT_EQ(VisibleOutfits(), std::vector<std::string>{"vessa_nursecloth"});
}

TEST_F(Assembly, AnEmptyOutfitResourceBuildsAndStoresNothingAndItsBundleStaysOpen) {
  // The bundle opens normally but holds no resource under the outfit's name, so the failure comes
  // at the lookup and not at the file.
  bundles->WritePrefabs("vessa_gongfacloth.prefab", {{"not_the_outfit", NodeJ("x")}});
  Dressed();
  const size_t children = human().m_vessabody->childCount();
  human().SwitchClothes("vessa_gongfacloth");
  Frames(3);
  EXPECT_EQ(human().m_vessaClothesDic.count("vessa_gongfacloth"), 0u);
  EXPECT_EQ(human().m_vessabody->childCount(), children) << "no copy made";
  EXPECT_EQ(VisibleOutfits(), std::vector<std::string>{"vessa_nursecloth"});
  // Neither the current outfit nor the profile may move to a choice that could not be built, or
  // the next start would ask for it again.
  EXPECT_EQ(ProjectData::m_CurrentClothes.get(), "vessa_nursecloth");
  EXPECT_EQ(ProjectData::m_UserInfo.get()->ClothName(), "vessa_nursecloth");
  EXPECT_TRUE(log.Contains("outfit vessa_gongfacloth not built"));
  EXPECT_TRUE(Cached("vessa_gongfacloth.prefab")) << "a missing resource leaves its bundle open";
  // Empty objects handed to the builders directly build nothing either.
  human().InstantiateSimulatedClothes("vessa_gongfacloth", nullptr, StringConstants::VessaGongfaClothPath);
  human().InstantiateClothes("vessa_sportswear", nullptr, StringConstants::VessaSportSwearPath);
  // Just the nurse outfit from Dressed(): a null prefab must not leave an empty entry behind, as
  // that would count as built.
  EXPECT_EQ(human().m_vessaClothesDic.size(), 1u);
}

TEST_F(Assembly, TwoSwitchesToAnOutfitOnTheWayBuildItOnceFromOneOpenedBundle) {
  Dressed();
  // Both calls fall in one frame, so the second comes while the first load is still under way and
  // the dictionary has no entry to stop it.
  human().SwitchClothes("vessa_gongfacloth");
  human().SwitchClothes("vessa_gongfacloth");
  Frames(3);
  EXPECT_EQ(OpenedCount("vessa_gongfacloth.prefab"), 1u);
  // The nurse outfit and one gongfa outfit; a second copy would not show in this count, hence the
  // log checks below.
  EXPECT_EQ(human().m_vessaClothesDic.size(), 2u);
  EXPECT_EQ(VisibleOutfits(), std::vector<std::string>{"vessa_gongfacloth"});
  EXPECT_FALSE(log.Contains("not built")) << "the second delivery found it built and left it";
  EXPECT_FALSE(log.Contains("is unloaded")) << "the second load was not cut short by the first one's release";
  EXPECT_EQ(log.Count("vessa_gongfacloth.prefab0"), 1u) << "released once";
  // After a successful delivery the bundle is closed, in contrast to the missing resource in the
  // test above.
  EXPECT_FALSE(Cached("vessa_gongfacloth.prefab"));
}

// Quick taps in the personalisation panel: switches in one frame, then the outfits arrive.
struct LateRow {
  const char* name;
  // Outfits in the order they are tapped; the last one is the choice that must win, and a name may
  // come twice.
  std::vector<std::string> taps;
};

void PrintTo(const LateRow& row, std::ostream* os) { *os << row.name; }

class LateOutfit : public Assembly, public ::testing::WithParamInterface<LateRow> {};

TEST_P(LateOutfit, IsKeptButOnlyTheLastChoiceShowsAndIsStored) {
  Dressed();
  // Set by hand because no panel is opened in this test; the flag is static, not part of one
  // scene's objects.
  VirtualHumanMgr::isDressup = true;
  // No frame runs between the taps, so every load is still on its way when the last choice is
  // made.
  for (const auto& tap : GetParam().taps) human().SwitchClothes(tap);
  Frames(4);
  const std::string last = GetParam().taps.back();
  // A superseded outfit is still built on arrival, hidden. One tapped twice has a single entry, as
  // the dictionary is keyed by name.
  for (const auto& tap : GetParam().taps) EXPECT_EQ(human().m_vessaClothesDic.count(tap), 1u) << tap << " is kept";
  EXPECT_EQ(VisibleOutfits(), std::vector<std::string>{last});
  EXPECT_EQ(Stethoscope()->activeSelf(), last == "vessa_nursecloth");
  EXPECT_EQ(ProjectData::m_CurrentClothes.get(), last);
  EXPECT_EQ(ProjectData::m_UserInfo.get()->ClothName(), last);
  // A kept outfit is shown at once when chosen again.
  for (const auto& tap : GetParam().taps) {
    human().SwitchClothes(tap);
    // No frame is run after the switch, so a kept outfit has to appear within the call itself.
    EXPECT_EQ(VisibleOutfits(), std::vector<std::string>{tap});
  }
}

// LoadingThenBuilt has gongfa arrive after the nurse outfit was chosen again, so it must stay
// hidden. TwoLoadingTheFirstAgain ends on the outfit requested first, so showing whichever arrives
// last would be wrong; the choice has to be compared on arrival.
INSTANTIATE_TEST_SUITE_P(
    Rows, LateOutfit,
    ::testing::Values(LateRow{"LoadingThenBuilt", {"vessa_gongfacloth", "vessa_nursecloth"}},
                      LateRow{"TwoLoadingTheLastWins", {"vessa_gongfacloth", "vessa_sportswear"}},
                      LateRow{"TwoLoadingTheFirstAgain", {"vessa_sportswear", "vessa_gongfacloth", "vessa_sportswear"}},
                      LateRow{"LoadingThenBuiltThenLoading",
                              {"vessa_sportswear", "vessa_nursecloth", "vessa_gongfacloth"}}),
    test::RowName());

}  // namespace
