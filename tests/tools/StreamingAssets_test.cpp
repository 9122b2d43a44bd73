// The folder the default build leaves in the build tree: every bundle and resource the loader asks
// for by name, of the kind it asks for, and the avatar's node paths, bones and cloth set up as the
// outfit graft expects them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Math.h"
#include "platform/anim/StateMachine.h"
#include "platform/assets/AssetBundle.h"
#include "platform/assets/BundleManifest.h"
#include "platform/assets/PictureAsset.h"
#include "platform/assets/Prefab.h"
#include "platform/audio/AudioClip.h"
#include "platform/mesh/Mesh.h"
#include "support/RowName.h"

namespace {

using engine::AssetBundle;
using engine::AssetKind;
using engine::Prefab;
using NodeDesc = engine::Prefab::NodeDesc;

// VESSA_BINARY_DIR is a string supplied at compile time, so the tests look into the build tree
// whatever the working directory is.
const std::string kFolder = std::string(VESSA_BINARY_DIR) + "/streaming-assets";
// Path of the topmost bone, relative to a prefab's root node. Body and outfits share it, which is
// what lets a bone path from one be looked up in the other.
const char* const kSkeleton = "Virtal_hunman/DeformationSystem/Root_M";

std::shared_ptr<AssetBundle> Open(const std::string& bundle) { return AssetBundle::Open(kFolder + "/" + bundle); }

// Loads one asset and casts it to its concrete type. The result is null both when the bundle does
// not open and when the asset is of another type, so callers test the pointer before using it.
template <class T>
std::shared_ptr<const T> Load(const std::string& bundle, const std::string& name, AssetKind kind) {
  const auto b = Open(bundle);
  if (!b) return nullptr;
  return std::dynamic_pointer_cast<const T>(b->LoadNow(name, kind));
}

// Walks down from root one name at a time. The root's own name is not part of the path, and an
// empty path yields the root itself. Among siblings of the same name the first one wins. The
// result points into the prefab's tree, so the prefab must outlive it.
const NodeDesc* Find(const NodeDesc& root, std::string_view path) {
  const NodeDesc* node = &root;
  while (!path.empty()) {
    const size_t slash = path.find('/');
    // For "a/b" the slash is at 1, so the name is "a" and "b" remains. Without a slash the count
    // is npos, and substr then takes the whole rest.
    const std::string_view name = path.substr(0, slash);
    const auto it = std::find_if(node->children.begin(), node->children.end(),
                                 [&](const NodeDesc& c) { return c.name == name; });
    if (it == node->children.end()) return nullptr;
    node = &*it;
    // The last name needs its own case: npos + 1 wraps to 0, which would hand back the same path
    // and keep the loop going.
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
  }
  return node;
}

// Returns the first component of that type, or null. The pointer refers into the node and shares
// its lifetime.
const Prefab::ComponentDesc* Component(const NodeDesc& node, std::string_view type) {
  for (const auto& c : node.components) {
    if (c.type == type) return &c;
  }
  return nullptr;
}

// Expects an array made up of strings and copies them, so the result does not depend on the JSON
// value staying alive.
std::vector<std::string> Texts(const boost::json::value& v) {
  std::vector<std::string> out;
  for (const auto& item : v.as_array()) out.emplace_back(item.as_string());
  return out;
}

// The rest pose of the node at `path`: its parents' transforms composed from the root down.
engine::Mat4 WorldOf(const NodeDesc& root, std::string_view path) {
  // The walk starts with the root's children, so a transform on the root itself is not included.
  engine::Mat4 world = engine::Mat4::Identity();
  const NodeDesc* node = &root;
  std::string_view rest = path;
  while (!rest.empty()) {
    const size_t slash = rest.find('/');
    node = Find(*node, rest.substr(0, slash));
    // A path that breaks off gives the transform reached so far, not an error. Look the path up
    // with Find first where a missing node has to be noticed.
    if (!node) return world;
    // The parent stands on the left: the child's own transform applies first and the chain above
    // it afterwards. Swapping the factors would give wrong positions as soon as a parent is
    // rotated or scaled.
    world = world * engine::Mat4::FromTRS(node->position, node->rotation, node->scale);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
  }
  return world;
}

// One request by name, made of the bundle's file name, the resource inside it and the kind asked
// for.
struct Resource {
  const char* name;  // the row's name
  const char* bundle;
  const char* resource;
  AssetKind kind;
};

void PrintTo(const Resource& row, std::ostream* os) { *os << row.name; }

class LoaderResources : public ::testing::TestWithParam<Resource> {};

TEST_P(LoaderResources, AreInTheirBundleWithTheirKind) {
  const Resource& r = GetParam();
  const auto bundle = Open(r.bundle);
  ASSERT_NE(bundle, nullptr) << kFolder << "/" << r.bundle;
  // The kind is part of the request, so a resource stored under the right name but as another kind
  // does not satisfy the row.
  const auto asset = bundle->LoadNow(r.resource, r.kind);
  ASSERT_NE(asset, nullptr);
  EXPECT_EQ(asset->name(), r.resource);
  if (r.kind == AssetKind::AudioClip) {
    const auto clip = std::dynamic_pointer_cast<const engine::AudioClip>(asset);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->channels(), 1);
    EXPECT_EQ(clip->frequency(), 16000);
    // Every line is a sentence or more: well over a second of speech, well under a minute.
    EXPECT_GT(clip->length(), 1.0);
    EXPECT_LT(clip->length(), 60.0);
  }
  if (r.kind == AssetKind::Prefab) {
    // A prefab's root node carries the resource's name as well, so the two have to be renamed
    // together.
    EXPECT_EQ(std::dynamic_pointer_cast<const Prefab>(asset)->root().name, r.resource);
  }
}

// Row names are kept apart from resource names because GoogleTest accepts only ASCII letters,
// digits and underscores in a test name, and several resources have Chinese titles or a hyphen.
// They also have to be unique: "SilentUIForms" is packed in two bundles and therefore needs two
// row names.
INSTANTIATE_TEST_SUITE_P(
    Names, LoaderResources,
    ::testing::Values(
        Resource{"Background", "bg.prefab", "bg", AssetKind::Prefab},
        Resource{"UITopForms", "uiforms.uiprefab", "UITopForms", AssetKind::Prefab},
        Resource{"LoginUIForms", "uiforms.uiprefab", "LoginUIForms", AssetKind::Prefab},
        Resource{"ChatUIForms", "uiforms.uiprefab", "ChatUIForms", AssetKind::Prefab},
        Resource{"GuideUIForms", "uiforms.uiprefab", "GuideUIForms", AssetKind::Prefab},
        Resource{"OptionalDishesUIForms", "uiforms.uiprefab", "OptionalDishesUIForms", AssetKind::Prefab},
        Resource{"TaskRecommendUIForms", "uiforms.uiprefab", "TaskRecommendUIForms", AssetKind::Prefab},
        Resource{"SilentUIForms", "uiforms.uiprefab", "SilentUIForms", AssetKind::Prefab},
        Resource{"SilentUIFormsOwnBundle", "silentuiforms.uiprefab", "SilentUIForms", AssetKind::Prefab},
        Resource{"DressUpUIForms", "dressupuiforms.uiprefab", "DressUpUIForms", AssetKind::Prefab},
        Resource{"Body", "vessa_body.prefab", "vessa_body", AssetKind::Prefab},
        Resource{"NurseCloth", "vessa_nursecloth.prefab", "vessa_nursecloth", AssetKind::Prefab},
        Resource{"GongfaCloth", "vessa_gongfacloth.prefab", "vessa_gongfacloth", AssetKind::Prefab},
        Resource{"SportsWear", "vessa_sportswear.prefab", "vessa_sportswear", AssetKind::Prefab},
        Resource{"Welcome", "commonsounds.audio", "欢迎语", AssetKind::AudioClip},
        Resource{"NetworkBroken", "commonsounds.audio", "网络异常", AssetKind::AudioClip},
        Resource{"NetworkReconnect", "commonsounds.audio", "网络连接", AssetKind::AudioClip},
        Resource{"NoNetwork", "commonsounds.audio", "无网络", AssetKind::AudioClip},
        Resource{"Upvote", "commonsounds.audio", "点赞", AssetKind::AudioClip},
        Resource{"LongTimeNoReply", "commonsounds.audio", "问答兜底", AssetKind::AudioClip},
        Resource{"FirstGuide1", "firstguidesounds.audio", "firstGuide1", AssetKind::AudioClip},
        Resource{"FirstGuide2", "firstguidesounds.audio", "firstGuide2", AssetKind::AudioClip},
        Resource{"FirstGuide3", "firstguidesounds.audio", "firstGuide3", AssetKind::AudioClip},
        Resource{"FirstGuide4", "firstguidesounds.audio", "firstGuide4", AssetKind::AudioClip},
        Resource{"GentleStyle", "languagestyle.audio", "温婉贴心", AssetKind::AudioClip},
        Resource{"CuteStyle", "languagestyle.audio", "俏皮可爱", AssetKind::AudioClip},
        Resource{"Font", "z_iosusedfont.font", "SourceHanSansCN-Regular", AssetKind::Font},
        Resource{"SceneStateMachine", "vessascene", "vessa_ani", AssetKind::StateMachine},
        Resource{"SceneRestClip", "vessascene", "idle", AssetKind::AnimationClip},
        Resource{"Manifest", "Android", "AssetBundleManifest", AssetKind::Manifest}),
    test::RowName());

TEST(StreamingAssets, TheManifestListsEveryBundleOfTheFolderWithItsSharedDependency) {
  const auto manifest = Load<engine::BundleManifest>("Android", "AssetBundleManifest", AssetKind::Manifest);
  ASSERT_NE(manifest, nullptr);
  std::set<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(kFolder)) {
    // The manifest lives in the file "Android" and does not list that file, so it is left out of
    // the comparison.
    if (entry.is_regular_file() && entry.path().filename() != "Android") files.insert(entry.path().filename().string());
  }
  std::set<std::string> listed;
  for (const auto& [name, deps] : manifest->bundles()) listed.insert(name);
  // Comparing whole sets catches both directions: a file the manifest forgot and a listed bundle
  // that was not written.
  EXPECT_EQ(listed, files);
  // Interface bundles lean on "uicommon" and avatar bundles on "vessacommon"; the rest stand
  // alone. A new bundle passes the comparison above once the manifest lists it, but its
  // dependencies go unchecked until it gets an entry here.
  const std::map<std::string, std::vector<std::string>> expected{
      {"bg.prefab", {"uicommon"}},
      {"uiforms.uiprefab", {"uicommon"}},
      {"silentuiforms.uiprefab", {"uicommon"}},
      {"dressupuiforms.uiprefab", {"uicommon"}},
      {"vessa_body.prefab", {"vessacommon"}},
      {"vessa_nursecloth.prefab", {"vessacommon"}},
      {"vessa_gongfacloth.prefab", {"vessacommon"}},
      {"vessa_sportswear.prefab", {"vessacommon"}},
      {"commonsounds.audio", {}},
      {"firstguidesounds.audio", {}},
      {"languagestyle.audio", {}},
      {"uicommon", {}},
      {"vessacommon", {}},
      {"z_iosusedfont.font", {}},
      {"vessascene", {}},
  };
  for (const auto& [bundle, deps] : expected) EXPECT_EQ(manifest->GetAllDependencies(bundle), deps) << bundle;
}

TEST(StreamingAssets, TheVoiceBundlesHoldTheirClipsAndNothingElse) {
  // These counts equal the number of audio rows per bundle in the resource table above. Adding a
  // clip means raising the count here and adding a row there.
  const std::map<std::string, size_t> clips{{"commonsounds.audio", 6}, {"firstguidesounds.audio", 4}, {"languagestyle.audio", 2}};
  for (const auto& [name, count] : clips) {
    const auto bundle = Open(name);
    ASSERT_NE(bundle, nullptr) << name;
    EXPECT_EQ(bundle->entries().size(), count) << name;
    for (const auto& e : bundle->entries()) EXPECT_EQ(e.kind, AssetKind::AudioClip) << name << " " << e.name;
  }
}

TEST(StreamingAssets, TheSceneBundleHoldsTheMachineAndTheClipsItPlaysAndNothingElse) {
  const auto bundle = Open("vessascene");
  ASSERT_NE(bundle, nullptr);
  const auto machine = std::dynamic_pointer_cast<const engine::StateMachine>(bundle->LoadNow("vessa_ani", AssetKind::StateMachine));
  ASSERT_NE(machine, nullptr);
  // A set, because several states may play the same clip while the bundle is expected to hold it
  // once.
  std::set<std::string> played;
  for (const auto& state : machine->states) {
    // In the shipped machine each state must have a clip. The check also protects the next line,
    // which reads the clip's name.
    ASSERT_NE(state.clip, nullptr) << state.name;
    played.insert(state.clip->name());
  }
  std::set<std::string> clips;
  for (const auto& e : bundle->entries()) {
    if (e.kind == AssetKind::AnimationClip) {
      clips.insert(e.name);
    } else {
      EXPECT_EQ(e.kind, AssetKind::StateMachine) << e.name;
      EXPECT_EQ(e.name, "vessa_ani");
    }
  }
  // Equality rules out both a clip that no state plays, which would be dead weight, and a played
  // clip that the bundle does not list.
  EXPECT_EQ(clips, played);
}

TEST(StreamingAssets, TheBackgroundHoldsItsBlurredBackdropAtCanvasBgMohu) {
  const auto bg = Load<Prefab>("bg.prefab", "bg", AssetKind::Prefab);
  ASSERT_NE(bg, nullptr);
  const NodeDesc* mohu = Find(bg->root(), "Canvas/bg_mohu");
  ASSERT_NE(mohu, nullptr);
  const auto* image = Component(*mohu, "Image");
  ASSERT_NE(image, nullptr);
  // The backdrop is reached through the Image component's sprite, the way it is shown, while the
  // sharp picture is loaded by name from the same bundle.
  const auto blurred = std::dynamic_pointer_cast<const engine::PictureAsset>(image->resources.at("sprite"));
  const auto sharp = Load<engine::PictureAsset>("bg.prefab", "bg_image", AssetKind::Picture);
  ASSERT_NE(blurred, nullptr);
  ASSERT_NE(sharp, nullptr);
  EXPECT_EQ(blurred->width(), 270u);
  EXPECT_EQ(blurred->height(), 480u);
  // Blurring lowers the step between neighbouring pixels across the whole picture.
  const auto roughness = [](const engine::PictureAsset& p) {
    std::vector<uint8_t> rgba;
    // ASSERT_TRUE cannot be used here: it returns without a value, and this lambda returns the
    // sum.
    EXPECT_TRUE(p.DecodePixels(rgba));
    uint64_t sum = 0;
    // Four bytes back is the same channel of the previous pixel, so byte 4 is compared with byte
    // 0, red with red. The last pixel of a row also meets the first of the next, which adds a
    // little to both sums. The bytes are promoted to int, so a negative step is handled before the
    // cast.
    for (size_t i = 4; i < rgba.size(); ++i) sum += static_cast<uint64_t>(std::abs(rgba[i] - rgba[i - 4]));
    return sum;
  };
  EXPECT_LT(roughness(*blurred), roughness(*sharp));
}

// Looks up the paths by their exact spelling. Renaming a node or moving it to another parent
// breaks the match, even if the picture on screen would look the same.
TEST(StreamingAssets, TheBodyHasTheNodesTheAvatarBuilderFinds) {
  const auto body = Load<Prefab>("vessa_body.prefab", "vessa_body", AssetKind::Prefab);
  ASSERT_NE(body, nullptr);
  const NodeDesc& root = body->root();
  EXPECT_NE(Component(root, "EventClick"), nullptr);
  for (const char* path : {"Virtal_hunman/DeformationSystem", "Virtal_hunman/DeformationSystem/group3",
                           "Virtal_hunman/DeformationSystem/Root_M/Spine_M/Chest_M/tingzhengqi",
                           "Virtal_hunman/DeformationSystem/Root_M/Spine_M/Chest_M/Neck_M/Head_M",
                           "Virtal_hunman/DeformationSystem/Root_M/Spine_M/Chest_M/Scapula_L/Shoulder_L/Elbow_L/Wrist_L",
                           "Virtal_hunman/DeformationSystem/Root_M/Spine_M/Chest_M/Scapula_R/Shoulder_R/Elbow_R/Wrist_R",
                           "Virtal_hunman/DeformationSystem/Root_M/Hip_L/Knee_L/Ankle_L",
                           "Virtal_hunman/DeformationSystem/Root_M/Hip_R/Knee_R/Ankle_R"}) {
    EXPECT_NE(Find(root, path), nullptr) << path;
  }
  // Calling front() on an empty list is undefined, so this has to stop the test.
  ASSERT_FALSE(root.children.empty());
  // The face is identified by being the first child of the root, not by its name, so the order of
  // the children matters when the prefab is built.
  const NodeDesc& face = root.children.front();
  EXPECT_NE(Component(face, "LipSync"), nullptr);
  EXPECT_NE(Component(face, "EyeController"), nullptr);
  const auto* skin = Component(face, "SkinnedMesh");
  ASSERT_NE(skin, nullptr);
  const auto mesh = std::dynamic_pointer_cast<const engine::Mesh>(skin->resources.at("mesh"));
  ASSERT_NE(mesh, nullptr);
  // Further blend shapes are allowed; the two named below are the ones that have to exist.
  std::set<std::string> shapes;
  for (const auto& s : mesh->blendShapes) shapes.insert(s.name);
  EXPECT_TRUE(shapes.count("blink"));
  EXPECT_TRUE(shapes.count("mouth_open"));
  EXPECT_NE(Component(*Find(root, "Virtal_hunman/DeformationSystem/Root_M/Spine_M/Chest_M/tingzhengqi"), "SkinnedMesh"),
            nullptr);
}

// A skinned vertex is moved by the bone's current transform times its inverse bind matrix. If that
// product is the identity at rest, the mesh keeps its modelled shape until a bone moves.
TEST(StreamingAssets, TheBodyMeshesAreBoundInTheRestPoseOfTheirBones) {
  const auto body = Load<Prefab>("vessa_body.prefab", "vessa_body", AssetKind::Prefab);
  ASSERT_NE(body, nullptr);
  for (const char* path : {"vessa_face", "Virtal_hunman/DeformationSystem/group3/body",
                           "Virtal_hunman/DeformationSystem/group3/hair"}) {
    const NodeDesc* node = Find(body->root(), path);
    ASSERT_NE(node, nullptr) << path;
    const auto* skin = Component(*node, "SkinnedMesh");
    ASSERT_NE(skin, nullptr) << path;
    const auto mesh = std::dynamic_pointer_cast<const engine::Mesh>(skin->resources.at("mesh"));
    const auto bones = Texts(skin->fields.at("bones"));
    // Bones and matrices are paired by index, so unequal lengths would make the loop below read
    // past the end or leave matrices unchecked.
    ASSERT_EQ(bones.size(), mesh->inverseBindMatrices.size()) << path;
    for (size_t i = 0; i < bones.size(); ++i) {
      const engine::Mat4 product = mesh->inverseBindMatrices[i] * WorldOf(body->root(), bones[i]);
      // The elements are compared one by one with a small tolerance, since inverting and
      // multiplying floats does not give exact zeros and ones.
      for (size_t k = 0; k < 16; ++k) EXPECT_NEAR(product.m[k], engine::Mat4::Identity().m[k], 1e-5) << path << " " << bones[i];
    }
  }
}

// One outfit to test. The name is also the resource name of the prefab, so it is not free text;
// the mesh path is relative to the prefab's root, and the flag tells whether a Cloth component has
// to be there or has to be absent.
struct Outfit {
  const char* name;
  const char* bundle;
  const char* meshPath;
  bool cloth;
};

void PrintTo(const Outfit& row, std::ostream* os) { *os << row.name; }

class Outfits : public ::testing::TestWithParam<Outfit> {
 protected:
  // A failed ASSERT in SetUp makes GoogleTest skip the test body, so the tests below can use both
  // prefabs without checking them again.
  void SetUp() override {
    body_ = Load<Prefab>("vessa_body.prefab", "vessa_body", AssetKind::Prefab);
    outfit_ = Load<Prefab>(GetParam().bundle, GetParam().name, AssetKind::Prefab);
    ASSERT_NE(body_, nullptr);
    ASSERT_NE(outfit_, nullptr);
  }
  std::shared_ptr<const Prefab> body_, outfit_;
};

// Every bone of the body, with its path below the skeleton container.
void Bones(const NodeDesc& node, const std::string& path, std::vector<std::pair<std::string, const NodeDesc*>>& out) {
  // A parent is added before its children. The stored pointers refer into the prefab's tree, so
  // the fixture's shared pointer must stay alive while the list is used.
  out.emplace_back(path, &node);
  for (const auto& c : node.children) Bones(c, path + "/" + c.name, out);
}

TEST_P(Outfits, CarryACopyOfTheBodySkeletonWithTheSameRestPose) {
  std::vector<std::pair<std::string, const NodeDesc*>> bones;
  // Starting from the skeleton's own path makes each collected path complete, for example one
  // ending in "Root_M/Hip_L", so it can be looked up in the outfit unchanged.
  Bones(*Find(body_->root(), kSkeleton), kSkeleton, bones);
  // A lower bound keeps the loop from passing with next to nothing to compare if the skeleton came
  // out almost empty.
  EXPECT_GE(bones.size(), 19u);
  for (const auto& [path, bone] : bones) {
    if (bone->name == "tingzhengqi") continue;  // the stethoscope is the body's own
    const NodeDesc* copy = Find(outfit_->root(), path);
    ASSERT_NE(copy, nullptr) << path;
    // Exact equality without a tolerance: the outfit has to carry the very same numbers, so even a
    // rounding difference between two ways of writing them counts as a fault.
    EXPECT_EQ(copy->position, bone->position) << path;
    EXPECT_EQ(copy->rotation, bone->rotation) << path;
    EXPECT_EQ(copy->scale, bone->scale) << path;
  }
}

TEST_P(Outfits, HaveTheirSkinnedMeshAtTheAttachmentPathBoundToTheirOwnSkeleton) {
  const NodeDesc* node = Find(outfit_->root(), GetParam().meshPath);
  ASSERT_NE(node, nullptr);
  const auto* skin = Component(*node, "SkinnedMesh");
  ASSERT_NE(skin, nullptr);
  const auto mesh = std::dynamic_pointer_cast<const engine::Mesh>(skin->resources.at("mesh"));
  ASSERT_NE(mesh, nullptr);
  const auto bones = Texts(skin->fields.at("bones"));
  ASSERT_EQ(bones.size(), mesh->inverseBindMatrices.size());
  // The root bone is stored as a full path from the prefab's root, not as a bare bone name.
  EXPECT_EQ(std::string(skin->fields.at("rootBone").as_string()), kSkeleton);
  for (size_t i = 0; i < bones.size(); ++i) {
    // The prefix ties the mesh to bones in the outfit's skeleton, and the lookup after it proves
    // that the bone exists there. That lookup must come before WorldOf, which does not report a
    // missing node.
    EXPECT_EQ(bones[i].rfind(kSkeleton, 0), 0u) << bones[i];
    ASSERT_NE(Find(outfit_->root(), bones[i]), nullptr) << bones[i];
    // The bind matrices undo the bones' rest pose, so the mesh sits where it was modelled.
    const engine::Mat4 product = mesh->inverseBindMatrices[i] * WorldOf(outfit_->root(), bones[i]);
    for (size_t k = 0; k < 16; ++k) EXPECT_NEAR(product.m[k], engine::Mat4::Identity().m[k], 1e-5) << bones[i];
  }
}

TEST_P(Outfits, CarryClothPinnedAtTheTopWithCollidersUnderTheirBones) {
  const NodeDesc* node = Find(outfit_->root(), GetParam().meshPath);
  ASSERT_NE(node, nullptr);
  const auto* cloth = Component(*node, "Cloth");
  // Works both ways: an outfit marked without cloth fails if it has the component, just as one
  // marked with cloth fails if it lacks it.
  ASSERT_EQ(cloth != nullptr, GetParam().cloth);
  // Reached with null only when the row expects no cloth, so the test ends here as passed.
  if (!cloth) return;
  const auto mesh = std::dynamic_pointer_cast<const engine::Mesh>(Component(*node, "SkinnedMesh")->resources.at("mesh"));
  const auto& pins = cloth->fields.at("pinWeights").as_array();
  // Weights and vertices are matched by index, one weight to a vertex.
  ASSERT_EQ(pins.size(), mesh->vertexCount());
  // Upper limit on the size of a cloth mesh; a finer mesh fails here even if its weights are
  // right.
  EXPECT_LE(mesh->vertexCount(), 400u);
  size_t free = 0, pinned = 0;
  for (const auto& p : pins) {
    // to_number also accepts values stored as integers, so a plain 0 or 1 in the source does not
    // throw as as_double would.
    const double w = p.to_number<double>();
    EXPECT_GE(w, 0.0);
    EXPECT_LE(w, 1.0);
    // The comparison adds 0 or 1. Weights strictly between the ends count as neither, so 0, 0.5, 1
    // gives one free and one pinned.
    free += w == 0.0;
    pinned += w == 1.0;
  }
  // With nothing free the cloth could not move, and with nothing pinned it would have no hold on
  // the body.
  EXPECT_GT(free, 0u);
  EXPECT_GT(pinned, 0u);
  EXPECT_EQ(std::string(cloth->fields.at("rootBone").as_string()), kSkeleton);
  EXPECT_TRUE(cloth->fields.at("autoBuild").as_bool());
  const auto colliders = Texts(cloth->fields.at("colliders"));
  EXPECT_GE(colliders.size(), 3u);
  for (const auto& path : colliders) {
    const NodeDesc* collider = Find(outfit_->root(), path);
    ASSERT_NE(collider, nullptr) << path;
    EXPECT_NE(Component(*collider, "ClothCollider"), nullptr) << path;
    // The graft moves a collider to the body's bone of its parent's name, so the parent is a bone.
    const std::string parent = path.substr(0, path.rfind('/'));
    EXPECT_EQ(parent.rfind(kSkeleton, 0), 0u) << path;
  }
}

// The third outfit has no cloth, which keeps the branch for a missing component covered. Its
// skeleton and skinned mesh go through the same tests as the others.
INSTANTIATE_TEST_SUITE_P(
    Avatar, Outfits,
    ::testing::Values(
        Outfit{"vessa_nursecloth", "vessa_nursecloth.prefab", "Virtal_hunman/DeformationSystem/group3/clothing", true},
        Outfit{"vessa_gongfacloth", "vessa_gongfacloth.prefab", "Virtal_hunman/DeformationSystem/group3/gongfu2", true},
        Outfit{"vessa_sportswear", "vessa_sportswear.prefab", "Virtal_hunman/DeformationSystem/group3/yungdongfu_c3",
               false}),
    test::RowName());

}  // namespace
