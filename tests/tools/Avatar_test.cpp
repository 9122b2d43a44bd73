// The avatar bundles built into live nodes: the skinned meshes find their bones and sit where they
// were modelled, the lip-sync finds its eyes, and the outfits' cloth starts by itself, hangs from
// its pinned rows and stays out of its colliders.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/Node.h"
#include "platform/assets/AssetBundle.h"
#include "platform/assets/Prefab.h"
#include "platform/mesh/Cloth.h"
#include "platform/mesh/ClothCollider.h"
#include "platform/mesh/EyeController.h"
#include "platform/mesh/LipSync.h"
#include "platform/mesh/SkinnedMesh.h"
#include "support/RowName.h"
#include "support/TestEngine.h"

namespace {

using engine::Node;
using engine::Vec3;

const std::string kFolder = std::string(VESSA_BINARY_DIR) + "/streaming-assets";
constexpr double kFrame = 1.0 / 60.0;

// Null comes back both when the bundle does not open and when the loaded asset is not a Prefab,
// since the dynamic cast turns a wrong type into null. Callers assert on the result before they
// instantiate it.
std::shared_ptr<const engine::Prefab> LoadPrefab(const std::string& bundle, const std::string& name) {
  const auto b = engine::AssetBundle::Open(kFolder + "/" + bundle);
  return b ? std::dynamic_pointer_cast<const engine::Prefab>(b->LoadNow(name, engine::AssetKind::Prefab)) : nullptr;
}

// Every skinned mesh under `root`.
void SkinnedMeshes(Node& node, std::vector<engine::SkinnedMesh*>& out) {
  if (auto* s = node.GetComponent<engine::SkinnedMesh>()) out.push_back(s);
  // The walk is depth first with a parent before its children, so `out` follows the order of the
  // node tree.
  for (size_t i = 0; i < node.childCount(); ++i) SkinnedMeshes(*node.child(i), out);
}

TEST(Avatar, TheBodyIsBuiltWithItsBonesAndSitsInItsBindPose) {
  test::TestEngine te;
  const auto prefab = LoadPrefab("vessa_body.prefab", "vessa_body");
  ASSERT_NE(prefab, nullptr);
  Node* body = prefab->Instantiate(te.engine());
  ASSERT_NE(body, nullptr);
  te.Advance(kFrame);
  std::vector<engine::SkinnedMesh*> meshes;
  SkinnedMeshes(*body, meshes);
  // The count also guards the loop below, which would check nothing if no skinned mesh were found.
  ASSERT_EQ(meshes.size(), 4u);  // face, body, hair, stethoscope
  for (const auto* skin : meshes) {
    ASSERT_NE(skin->mesh, nullptr);
    EXPECT_TRUE(skin->rootBone) << skin->mesh->name();
    for (const auto& bone : skin->bones) EXPECT_TRUE(bone) << skin->mesh->name();
    // This mesh is not modelled in world coordinates like the other three, so comparing its
    // deformed vertices with its own positions would fail here.
    if (skin->mesh->name() == "tingzhengqi") continue;  // follows its node, checked below
    std::vector<Vec3> world;
    skin->Deform(world);
    ASSERT_EQ(world.size(), skin->mesh->vertexCount());
    for (size_t v = 0; v < world.size(); ++v) {
      // With the bones still in their bind pose, each bone matrix cancels its inverse bind matrix,
      // so skinning has to give back the modelled position. A wrong bone or matrix shows as an
      // offset.
      EXPECT_LT(engine::Length(world[v] - skin->mesh->positions[v]), 1e-4f) << skin->mesh->name() << " vertex " << v;
    }
  }
  // The stethoscope hangs in front of the chest.
  Node* tube = body->Find("Virtal_hunman/DeformationSystem/Root_M/Spine_M/Chest_M/tingzhengqi");
  ASSERT_NE(tube, nullptr);
  std::vector<Vec3> world;
  tube->GetComponent<engine::SkinnedMesh>()->Deform(world);
  ASSERT_FALSE(world.empty());
  for (const Vec3& p : world) {
    // The bounds are world coordinates: in front of the plane z = 0.04 and between 1.1 and 1.45 in
    // height. A mesh left at the origin would fail on height.
    EXPECT_GT(p.z, 0.04f);
    EXPECT_GT(p.y, 1.1f);
    EXPECT_LT(p.y, 1.45f);
  }
  auto* lipSync = body->child(0)->GetComponent<engine::LipSync>();
  ASSERT_NE(lipSync, nullptr);
  // The pointers are compared, so the lip-sync has to refer to the controller on this very node
  // and not merely to some controller.
  EXPECT_EQ(lipSync->eyes.get(), body->child(0)->GetComponent<engine::EyeController>());
  EXPECT_TRUE(lipSync->eyes->blinking());
}

struct Outfit {
  const char* name;
  const char* bundle;
  const char* meshPath;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the row's name instead of
// the raw bytes of the struct.
void PrintTo(const Outfit& row, std::ostream* os) { *os << row.name; }

class ClothOutfits : public ::testing::TestWithParam<Outfit> {};

TEST_P(ClothOutfits, HangFromTheirPinnedRowsOutsideTheirColliders) {
  test::TestEngine te;
  const auto prefab = LoadPrefab(GetParam().bundle, GetParam().name);
  ASSERT_NE(prefab, nullptr);
  Node* outfit = prefab->Instantiate(te.engine());
  ASSERT_NE(outfit, nullptr);
  Node* node = outfit->Find(GetParam().meshPath);
  ASSERT_NE(node, nullptr);
  auto* cloth = node->GetComponent<engine::Cloth>();
  auto* skin = node->GetComponent<engine::SkinnedMesh>();
  ASSERT_NE(cloth, nullptr);
  ASSERT_NE(skin, nullptr);
  EXPECT_EQ(cloth->rootBone.get(), outfit->Find("Virtal_hunman/DeformationSystem/Root_M"));
  ASSERT_GE(cloth->colliders.size(), 3u);
  for (const auto& c : cloth->colliders) EXPECT_TRUE(c);
  // Nothing here starts the cloth; the frames alone have to do it, which the check on running()
  // then confirms.
  for (int i = 0; i < 120; ++i) te.Advance(kFrame);  // two seconds
  ASSERT_TRUE(cloth->running());
  std::vector<Vec3> skinned;
  skin->Deform(skinned);
  const auto& particles = cloth->particles();
  // Particle v, skinned vertex v and pin weight v are matched by index below, which needs equal
  // counts.
  ASSERT_EQ(particles.size(), skinned.size());
  size_t swinging = 0;
  for (size_t v = 0; v < particles.size(); ++v) {
    const Vec3 p = particles[v];
    ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) << v;
    const float offset = engine::Length(p - skinned[v]);
    // Only a weight of exactly 1 counts as pinned. A partly pinned particle, at 0.5 for example,
    // is held to the looser limit and to the collider check.
    if (cloth->pinWeights[v] == 1.0f) {
      EXPECT_LT(offset, 1e-4f) << "pinned particle " << v;
    } else {
      EXPECT_LT(offset, 0.3f) << "particle " << v << " left the figure";
      swinging += offset > 1e-4f;
    }
    // Fully pinned particles follow the skin wherever it is; the others keep out of the colliders.
    for (const auto& c : cloth->colliders) {
      if (cloth->pinWeights[v] == 1.0f) break;
      // Each collider gets a fresh copy of the particle, so a push by one cannot change what the
      // next one tests.
      Vec3 pushed = p;
      EXPECT_FALSE(c->PushOut(pushed, -0.005f)) << "particle " << v << " inside " << c->node()->name();
    }
  }
  // A cloth that merely copied the skin would have zero offsets and meet both distance limits, so
  // at least one particle has to have moved away from it.
  EXPECT_GT(swinging, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Outfits, ClothOutfits,
    ::testing::Values(Outfit{"vessa_nursecloth", "vessa_nursecloth.prefab", "Virtal_hunman/DeformationSystem/group3/clothing"},
                      Outfit{"vessa_gongfacloth", "vessa_gongfacloth.prefab", "Virtal_hunman/DeformationSystem/group3/gongfu2"}),
    test::RowName());

}  // namespace
