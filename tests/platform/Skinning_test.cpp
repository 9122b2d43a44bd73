// Skinning: a two-bone strip bent at its joint, weights that do not sum to 1, empty slots, joints
// past the bone list, blend shapes, normals, the node's own matrix for meshes without joints, and
// Instantiate keeping a copy's bones inside the copy. Also Node::LocalToWorld and Mat4's inverse.
#include "platform/mesh/SkinnedMesh.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/Engine.h"
#include "platform/Node.h"
#include "platform/assets/Prefab.h"
#include "support/LogCapture.h"
#include "support/RowName.h"
#include "support/TestEngine.h"

namespace {

using engine::Handle;
using engine::Mat4;
using engine::Mesh;
using engine::Node;
using engine::Quat;
using engine::SkinnedMesh;
using engine::Vec3;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

void ExpectNear(Vec3 actual, Vec3 expected, float tolerance = 1e-5f) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

Mat4 Translate(Vec3 t) { return Mat4::FromTRS(t, Quat::Identity(), Vec3::One()); }

struct ShapeRow {
  Vec3 delta;
  float weight;
};

struct SkinRow {
  std::string name;
  Vec3 bind;
  std::array<uint16_t, 4> joints;
  std::array<float, 4> weights;
  std::vector<ShapeRow> shapes;
  bool emptySecondSlot;
  Vec3 expected;
};
void PrintTo(const SkinRow& row, std::ostream* os) { *os << row.name; }

// Avatar at (10,0,0) holds the mesh node (at its origin) and bone0 -> bone1, one unit apart along
// x. Bone1 is bent 90 degrees about z, which turns (x, y) into (-y, x) about the joint at x = 1.
// The mesh has a third inverse bind matrix the bone list has no slot for.
const SkinRow kSkinRows[] = {
    {"full weight on the root bone", {1, 0.5f, 0}, {0, 0, 0, 0}, {1, 0, 0, 0}, {}, false, {11, 0.5f, 0}},
    {"full weight on the bent bone", {2, 0.5f, 0}, {1, 0, 0, 0}, {1, 0, 0, 0}, {}, false, {10.5f, 1, 0}},
    {"half and half at the joint", {1, 0.5f, 0}, {0, 1, 0, 0}, {0.5f, 0.5f, 0, 0}, {}, false, {10.75f, 0.25f, 0}},
    {"weights summing to 2 are halved", {1, 0.5f, 0}, {0, 1, 0, 0}, {1, 1, 0, 0}, {}, false, {10.75f, 0.25f, 0}},
    {"weights summing to 0.25 are scaled up", {1, 0.5f, 0}, {0, 1, 0, 0}, {0.125f, 0.125f, 0, 0}, {}, false,
     {10.75f, 0.25f, 0}},
    {"uneven weights keep their ratio", {1, 0.5f, 0}, {0, 1, 0, 0}, {0.3f, 0.1f, 0, 0}, {}, false,
     {10.875f, 0.375f, 0}},
    {"four influences on one bone each", {2, 0.5f, 0}, {1, 1, 1, 1}, {0.25f, 0.25f, 0.25f, 0.25f}, {}, false,
     {10.5f, 1, 0}},
    {"empty slot keeps the bind pose where the node stands", {2, 0.5f, 0}, {1, 0, 0, 0}, {1, 0, 0, 0}, {}, true,
     {12, 0.5f, 0}},
    {"empty slot shares with a live bone", {2, 0.5f, 0}, {0, 1, 0, 0}, {0.5f, 0.5f, 0, 0}, {}, true, {12, 0.5f, 0}},
    {"joint past the bone list is skipped", {1, 0.5f, 0}, {0, 2, 0, 0}, {0.5f, 0.5f, 0, 0}, {}, false,
     {11, 0.5f, 0}},
    {"no influence left is the bind pose", {2, 0.5f, 0}, {2, 0, 0, 0}, {1, 0, 0, 0}, {}, false, {12, 0.5f, 0}},
    {"weight not a number is left out", {2, 0.5f, 0}, {0, 1, 0, 0}, {kNaN, 1, 0, 0}, {}, false, {10.5f, 1, 0}},
    {"blend shape moves the bind position before the skin", {2, 0.5f, 0}, {1, 0, 0, 0}, {1, 0, 0, 0},
     {{{0, 0.5f, 0}, 1}}, false, {10, 1, 0}},
    {"blend shape at half weight", {2, 0.5f, 0}, {1, 0, 0, 0}, {1, 0, 0, 0}, {{{0, 0.5f, 0}, 0.5f}}, false,
     {10.25f, 1, 0}},
    {"two blend shapes add up", {2, 0.5f, 0}, {1, 0, 0, 0}, {1, 0, 0, 0}, {{{0, 0.5f, 0}, 1}, {{0.5f, 0, 0}, 0.5f}},
     false, {10, 1.25f, 0}},
    {"blend shape on an empty slot", {2, 0.5f, 0}, {1, 0, 0, 0}, {1, 0, 0, 0}, {{{0, 0.5f, 0}, 1}}, true,
     {12, 1, 0}},
};

class SkinTable : public ::testing::TestWithParam<SkinRow> {
 protected:
  void SetUp() override {
    avatar = te.engine().CreateNode("Avatar");
    avatar->localPosition = {10, 0, 0};
    meshNode = te.engine().CreateNode("Strip", avatar);
    bone0 = te.engine().CreateNode("Bone0", avatar);
    bone1 = te.engine().CreateNode("Bone1", bone0);
    bone1->localPosition = {1, 0, 0};
  }

  test::TestEngine te;
  Node *avatar, *meshNode, *bone0, *bone1;
};

TEST_P(SkinTable, PlacesTheVertexAsComputedByHand) {
  const SkinRow& row = GetParam();
  auto mesh = std::make_shared<Mesh>("strip");
  mesh->positions = {row.bind};
  mesh->joints = {row.joints};
  mesh->weights = {row.weights};
  // At rest each bone's world matrix times its inverse bind matrix is the mesh node's.
  const Mat4 meshRest = meshNode->LocalToWorld();
  mesh->inverseBindMatrices = {bone0->LocalToWorld().AffineInverse() * meshRest,
                               bone1->LocalToWorld().AffineInverse() * meshRest, Mat4::Identity()};
  auto* skin = meshNode->AddComponent<SkinnedMesh>();
  for (size_t s = 0; s < row.shapes.size(); ++s) {
    mesh->blendShapes.push_back({"shape" + std::to_string(s), {row.shapes[s].delta}});
    skin->blendShapeWeights.push_back(row.shapes[s].weight);
  }
  skin->mesh = mesh;
  skin->rootBone = bone0;
  skin->bones = {bone0, row.emptySecondSlot ? Handle<Node>() : Handle<Node>(bone1)};

  // Unbent, every row is its shaped bind position where the avatar stands.
  Vec3 shaped = row.bind;
  for (const auto& shape : row.shapes) shaped = shaped + shape.delta * shape.weight;
  std::vector<Vec3> at;
  skin->Deform(at);
  ASSERT_EQ(at.size(), 1u);
  ExpectNear(at[0], shaped + Vec3{10, 0, 0});

  bone1->localRotation = Quat::Euler(0, 0, 90);
  skin->Deform(at);
  ASSERT_EQ(at.size(), 1u);
  ExpectNear(at[0], row.expected);
}

INSTANTIATE_TEST_SUITE_P(Strip, SkinTable, ::testing::ValuesIn(kSkinRows), test::RowName());

class SkinnedMeshTest : public ::testing::Test {
 protected:
  test::TestEngine te;
};

TEST_F(SkinnedMeshTest, DestroyedBoneCountsAsAnEmptySlot) {
  Node* meshNode = te.engine().CreateNode("Strip");
  Node* bone = te.engine().CreateNode("Bone", meshNode);
  bone->localPosition = {0, 2, 0};
  auto mesh = std::make_shared<Mesh>("strip");
  mesh->positions = {{1, 0, 0}};
  mesh->joints = {{0, 0, 0, 0}};
  mesh->weights = {{1, 0, 0, 0}};
  mesh->inverseBindMatrices = {Mat4::Identity()};
  auto* skin = meshNode->AddComponent<SkinnedMesh>();
  skin->mesh = mesh;
  skin->bones = {bone};
  std::vector<Vec3> at;
  skin->Deform(at);
  ExpectNear(at[0], {1, 2, 0});
  te.engine().Destroy(bone);
  skin->Deform(at);
  ExpectNear(at[0], {1, 0, 0});
}

TEST_F(SkinnedMeshTest, MeshWithoutJointsFollowsTheNodeAndItsNormalsStayPerpendicular) {
  Node* parent = te.engine().CreateNode("Parent");
  parent->localPosition = {0, 0, 3};
  parent->localRotation = Quat::Euler(0, 90, 0);
  Node* meshNode = te.engine().CreateNode("Plain", parent);
  meshNode->localScale = {2, 1, 1};
  auto mesh = std::make_shared<Mesh>("plain");
  mesh->positions = {{1, 1, 0}};
  const float r = std::sqrt(0.5f);
  // On the plane x + y = const; stretched by 2 along x, the plane's normal turns towards y.
  mesh->normals = {{r, r, 0}};
  auto* skin = meshNode->AddComponent<SkinnedMesh>();
  skin->mesh = mesh;
  std::vector<Vec3> at, normals;
  skin->Deform(at, &normals);
  // Scaled to (2, 1, 0), turned 90 degrees about y to (0, 1, -2), moved by (0, 0, 3).
  ExpectNear(at[0], {0, 1, 1});
  const float k = 1 / std::sqrt(1.25f);
  ExpectNear(normals[0], {0, k, -0.5f * k});
}

TEST_F(SkinnedMeshTest, NormalsFollowTheBentBone) {
  Node* meshNode = te.engine().CreateNode("Strip");
  Node* bone = te.engine().CreateNode("Bone", meshNode);
  bone->localRotation = Quat::Euler(0, 0, 90);
  auto mesh = std::make_shared<Mesh>("strip");
  mesh->positions = {{1, 0, 0}, {2, 0, 0}};
  mesh->normals = {{0, 1, 0}, {0, 1, 0}};
  mesh->joints = {{0, 0, 0, 0}, {0, 0, 0, 0}};
  mesh->weights = {{1, 0, 0, 0}, {0, 0, 0, 0}};
  mesh->inverseBindMatrices = {Mat4::Identity()};
  auto* skin = meshNode->AddComponent<SkinnedMesh>();
  skin->mesh = mesh;
  skin->bones = {bone};
  std::vector<Vec3> at, normals;
  skin->Deform(at, &normals);
  ExpectNear(at[0], {0, 1, 0});
  ExpectNear(normals[0], {-1, 0, 0});
  // The second vertex has no weight: the bind pose, normal unchanged.
  ExpectNear(at[1], {2, 0, 0});
  ExpectNear(normals[1], {0, 1, 0});
}

TEST_F(SkinnedMeshTest, ReusesTheCallersArraysAndEmptiesThemWithoutAMesh) {
  Node* meshNode = te.engine().CreateNode("Strip");
  auto mesh = std::make_shared<Mesh>("strip");
  mesh->positions.assign(100, Vec3{1, 2, 3});
  mesh->normals.assign(100, Vec3{0, 0, 1});
  auto* skin = meshNode->AddComponent<SkinnedMesh>();
  skin->mesh = mesh;
  std::vector<Vec3> at, normals;
  skin->Deform(at, &normals);
  const Vec3* positionsData = at.data();
  const Vec3* normalsData = normals.data();
  meshNode->localPosition = {1, 0, 0};
  skin->Deform(at, &normals);
  EXPECT_EQ(at.data(), positionsData);
  EXPECT_EQ(normals.data(), normalsData);
  ExpectNear(at[99], {2, 2, 3});

  skin->mesh = nullptr;
  skin->Deform(at, &normals);
  EXPECT_TRUE(at.empty());
  EXPECT_TRUE(normals.empty());
}

TEST_F(SkinnedMeshTest, NormalsComeOutEmptyWhenTheMeshHasNone) {
  Node* meshNode = te.engine().CreateNode("Strip");
  auto mesh = std::make_shared<Mesh>("strip");
  mesh->positions = {{1, 2, 3}};
  auto* skin = meshNode->AddComponent<SkinnedMesh>();
  skin->mesh = mesh;
  std::vector<Vec3> at, normals{{1, 1, 1}};
  skin->Deform(at, &normals);
  EXPECT_EQ(at.size(), 1u);
  EXPECT_TRUE(normals.empty());
}

TEST_F(SkinnedMeshTest, SkinningRoutineTakesAnEmptySlotAsTheBindPosition) {
  Mesh mesh;
  mesh.positions = {{1, 0, 0}};
  mesh.joints = {{0, 1, 0, 0}};
  mesh.weights = {{0.5f, 0.5f, 0, 0}};
  mesh.inverseBindMatrices = {Mat4::Identity(), Mat4::Identity()};
  const Mat4 up = Translate({0, 4, 0});
  std::vector<Vec3> at;
  engine::Skinning::Deform(mesh, {&up, nullptr}, {}, at, nullptr);
  ExpectNear(at[0], {1, 2, 0});
}

TEST_F(SkinnedMeshTest, InstantiatedCopyUsesItsOwnBones) {
  Node* avatar = te.engine().CreateNode("Avatar");
  Node* bone = te.engine().CreateNode("Bone", avatar);
  Node* meshNode = te.engine().CreateNode("Strip", avatar);
  Node* outside = te.engine().CreateNode("Outside");
  auto mesh = std::make_shared<Mesh>("strip");
  mesh->positions = {{1, 0, 0}};
  mesh->joints = {{0, 0, 0, 0}};
  mesh->weights = {{1, 0, 0, 0}};
  mesh->inverseBindMatrices = {Mat4::Identity(), Mat4::Identity(), Mat4::Identity()};
  auto* skin = meshNode->AddComponent<SkinnedMesh>();
  skin->mesh = mesh;
  skin->rootBone = bone;
  skin->bones = {bone, Handle<Node>(), outside};
  skin->blendShapeWeights = {0.5f};

  Node* copy = te.engine().Instantiate(*avatar);
  auto* copied = copy->Find("Strip")->GetComponent<SkinnedMesh>();
  ASSERT_NE(copied, nullptr);
  ASSERT_NE(copied, skin);
  EXPECT_EQ(copied->mesh, mesh);
  EXPECT_EQ(copied->rootBone.get(), copy->Find("Bone"));
  ASSERT_EQ(copied->bones.size(), 3u);
  EXPECT_EQ(copied->bones[0].get(), copy->Find("Bone"));
  EXPECT_FALSE(copied->bones[1]);
  EXPECT_EQ(copied->bones[2].get(), outside);
  EXPECT_EQ(copied->blendShapeWeights, skin->blendShapeWeights);
  EXPECT_EQ(skin->bones[0].get(), bone);

  // Moving the copy's bone moves the copy's vertices only.
  copy->Find("Bone")->localPosition = {0, 1, 0};
  std::vector<Vec3> original, copiedAt;
  skin->Deform(original);
  copied->Deform(copiedAt);
  ExpectNear(original[0], {1, 0, 0});
  ExpectNear(copiedAt[0], {1, 1, 0});
}

// A resource of another kind where a mesh is expected.
class NotAMesh : public engine::Asset {
 public:
  engine::AssetKind kind() const override { return engine::AssetKind::Text; }
};

class SkinPrefabTest : public ::testing::Test {
 protected:
  void SetUp() override { SkinnedMesh::RegisterType(); }
  // The avatar with its skeleton after the skinned mesh, so the paths name nodes built later.
  Node* Build(const std::string& fields, const std::string& meshKind = "mesh") {
    const std::string json = R"({"name":"Avatar","children":[
        {"name":"Skirt","components":[{"type":"SkinnedMesh","resources":{"mesh":{"kind":")" + meshKind +
                             R"(","name":"strip"}},"fields":)" + fields + R"(}]},
        {"name":"Skeleton","children":[{"name":"Root","children":[{"name":"Arm"}]}]}]})";
    auto prefab = engine::Prefab::Parse(json, "avatar", [this](engine::AssetKind kind, std::string_view name)
                                                            -> std::shared_ptr<const engine::Asset> {
      if (name != "strip") return nullptr;
      if (kind == engine::AssetKind::Mesh) return mesh;
      return std::make_shared<NotAMesh>();
    });
    EXPECT_NE(prefab, nullptr);
    Node* root = prefab ? prefab->Instantiate(te.engine()) : nullptr;
    skin = root ? root->Find("Skirt")->GetComponent<SkinnedMesh>() : nullptr;
    return root;
  }
  test::TestEngine te;
  std::shared_ptr<Mesh> mesh = std::make_shared<Mesh>("strip");
  SkinnedMesh* skin = nullptr;
};

TEST_F(SkinPrefabTest, ReadsTheMeshRootBoneAndBones) {
  Node* root = Build(R"({"rootBone":"Skeleton/Root","bones":["Skeleton/Root","","Skeleton/Root/Arm"]})");
  ASSERT_NE(skin, nullptr);
  EXPECT_EQ(skin->mesh, mesh);
  EXPECT_EQ(skin->rootBone.get(), root->Find("Skeleton/Root"));
  ASSERT_EQ(skin->bones.size(), 3u);
  EXPECT_EQ(skin->bones[0].get(), root->Find("Skeleton/Root"));
  EXPECT_FALSE(skin->bones[1]);
  EXPECT_EQ(skin->bones[2].get(), root->Find("Skeleton/Root/Arm"));
}

struct BadSkinRow {
  std::string name;
  std::string fields;
  std::string meshKind;
  std::string log;
  size_t bones;  // slots read
  bool rootBone;
  bool mesh;
};
void PrintTo(const BadSkinRow& row, std::ostream* os) { *os << row.name; }

const BadSkinRow kBadSkinRows[] = {
    {"bone path to no node leaves that slot empty", R"({"rootBone":"Skeleton/Root","bones":["Skeleton/Leg","Skeleton/Root"]})",
     "mesh", "Prefab field \"bones\" on \"Skirt\": no node at \"Skeleton/Leg\"", 2, true, true},
    {"bones not a list", R"({"rootBone":"Skeleton/Root","bones":"Skeleton/Root"})", "mesh",
     "Prefab field \"bones\" on \"Skirt\" is not a list of texts", 0, true, true},
    {"a bone that is not a text", R"({"rootBone":"Skeleton/Root","bones":["Skeleton/Root",4]})", "mesh",
     "Prefab field \"bones\" on \"Skirt\" is not a list of texts", 0, true, true},
    {"root bone to no node", R"({"rootBone":"Skeleton/Hip","bones":[]})", "mesh",
     "Prefab field \"rootBone\" on \"Skirt\": no node at \"Skeleton/Hip\"", 0, false, true},
    {"root bone not a text", R"({"rootBone":[]})", "mesh", "Prefab field \"rootBone\" on \"Skirt\" is not a text", 0,
     false, true},
    {"mesh of another kind", R"({"rootBone":"Skeleton/Root"})", "text",
     "Prefab field \"mesh\" on \"Skirt\" is not a mesh", 0, true, false},
};

class SkinPrefabFaultTable : public SkinPrefabTest, public ::testing::WithParamInterface<BadSkinRow> {};

TEST_P(SkinPrefabFaultTable, LogsAndLeavesTheFieldAtItsDefault) {
  const BadSkinRow& row = GetParam();
  test::LogCapture log;
  Node* root = Build(row.fields, row.meshKind);
  ASSERT_NE(skin, nullptr);
  EXPECT_EQ(log.Count(row.log), 1u);
  EXPECT_EQ(skin->bones.size(), row.bones);
  if (row.bones == 2) {
    EXPECT_FALSE(skin->bones[0]);
    EXPECT_EQ(skin->bones[1].get(), root->Find("Skeleton/Root"));
  }
  EXPECT_EQ(static_cast<bool>(skin->rootBone), row.rootBone);
  EXPECT_EQ(skin->mesh != nullptr, row.mesh);
}

INSTANTIATE_TEST_SUITE_P(Fields, SkinPrefabFaultTable, ::testing::ValuesIn(kBadSkinRows), test::RowName());

TEST(LocalToWorldTest, ChainsTheLocalTransformsAndAgreesWithTheWorldPosition) {
  test::TestEngine te;
  Node* a = te.engine().CreateNode("a");
  a->localPosition = {1, 2, 3};
  a->localRotation = Quat::Euler(10, 20, 30);
  a->localScale = {2, 2, 2};
  Node* b = te.engine().CreateNode("b", a);
  b->localPosition = {-1, 0.5f, 4};
  b->localRotation = Quat::Euler(0, 45, 0);
  Node* c = te.engine().CreateNode("c", b);
  c->localPosition = {0, 3, 0};
  const Mat4 world = c->LocalToWorld();
  ExpectNear(world.Translation(), c->WorldPosition(), 1e-4f);
  ExpectNear(world.MultiplyVector({1, 0, 0}), c->WorldRotation().Rotate({2, 0, 0}), 1e-4f);
  // The point (0, 1, 0) of c is c's position plus its rotated, scaled y axis.
  ExpectNear(world.MultiplyPoint({0, 1, 0}), c->WorldPosition() + c->WorldRotation().Rotate({0, 2, 0}), 1e-4f);
}

TEST(AffineInverseTest, UndoesTranslationRotationAndNonUniformScale) {
  const Mat4 m = Mat4::FromTRS({1, -2, 3}, Quat::Euler(30, -60, 15), {2, 0.5f, 3});
  bool ok = false;
  const Mat4 inverse = m.AffineInverse(&ok);
  EXPECT_TRUE(ok);
  const Mat4 product = m * inverse;
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(product.m[i], Mat4::Identity().m[i], 1e-5f) << i;
  ExpectNear(inverse.MultiplyPoint(m.MultiplyPoint({4, 5, 6})), {4, 5, 6}, 1e-4f);

  const Mat4 flat = Mat4::FromTRS({1, 2, 3}, Quat::Identity(), {1, 0, 1});
  const Mat4 none = flat.AffineInverse(&ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ(none.m, Mat4::Identity().m);
}

}  // namespace
