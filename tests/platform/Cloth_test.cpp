// Cloth and cloth colliders: edges built once from the triangles, a pinned strip that hangs and
// settles, colliders it cannot enter, pins that follow a moving bone, the same steps at every frame
// rate (and the cap on one long frame), the teleport reset, non-finite input, ReplaceNodes, and
// Instantiate keeping the root bone and colliders inside the copy.
#include "platform/mesh/Cloth.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/Engine.h"
#include "platform/Node.h"
#include "platform/assets/Prefab.h"
#include "platform/mesh/ClothCollider.h"
#include "platform/mesh/SkinnedMesh.h"
#include "support/LogCapture.h"
#include "support/RowName.h"
#include "support/TestEngine.h"

namespace {

using engine::Cloth;
using engine::ClothCollider;
using engine::Handle;
using engine::Mat4;
using engine::Mesh;
using engine::Node;
using engine::Quat;
using engine::SkinnedMesh;
using engine::Vec3;

// The length of one cloth step in these tests. Frame times are written as multiples of it, so 4 *
// kFrame is a frame of four steps.
constexpr double kFrame = 1.0 / 60.0;

// A tolerance of 0 asks for equal values, and several tests use that for particles that must not
// move at all.
void ExpectNear(Vec3 actual, Vec3 expected, float tolerance = 1e-5f) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

bool Finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// A grid of columns x rows vertices `spacing` apart, two triangles per cell, every vertex on
// joint 0. Flat: in the x-z plane (row r at z = r * spacing); otherwise hanging in the x-y plane
// (row r at y = -r * spacing).
std::shared_ptr<Mesh> Grid(int columns, int rows, float spacing, bool flat) {
  auto mesh = std::make_shared<Mesh>("grid");
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      // Vertices are stored row by row, so column c of row r is at index r * columns + c. The
      // tests rely on this to pick out pinned rows, last rows and neighbours.
      mesh->positions.push_back(flat ? Vec3{c * spacing, 0, r * spacing} : Vec3{c * spacing, -r * spacing, 0});
      mesh->joints.push_back({0, 0, 0, 0});
      // The full weight on one joint makes each vertex follow that bone rigidly.
      mesh->weights.push_back({1, 0, 0, 0});
    }
  }
  for (int r = 0; r + 1 < rows; ++r) {
    for (int c = 0; c + 1 < columns; ++c) {
      // With 4 columns the first cell gives the triangles 0, 1, 4 and 1, 5, 4. They share the edge
      // 1-4, so a cell has one diagonal, and edges between cells appear in two triangles. The
      // constraint counts below depend on this.
      const uint32_t i = r * columns + c;
      mesh->indices.insert(mesh->indices.end(), {i, i + 1, i + columns, i + 1, i + columns + 1, i + columns});
    }
  }
  // With an identity bind matrix, a bone that has only been translated puts each vertex at its
  // mesh position plus the bone's translation. Expected skin positions can then be written down
  // directly.
  mesh->inverseBindMatrices = {Mat4::Identity()};
  return mesh;
}

// Avatar -> Hanger (the bone and root bone), Avatar -> Skirt (the skinned mesh and the cloth, its
// first row pinned).
struct Rig {
  // Plain pointers to things that live in the engine. They dangle once the avatar is destroyed, so
  // a run that destroys it has to copy its results out first.
  Node* avatar;
  Node* bone;
  Node* skirt;
  SkinnedMesh* skin;
  Cloth* cloth;
  int columns, rows;
};

// Leaves the cloth neither initialised nor started, so a test can still change fields, pins or
// colliders before it calls Initialise and then BuildAndStart.
Rig MakeRig(engine::Engine& e, int columns, int rows, float spacing, bool flat) {
  Rig rig{};
  rig.columns = columns;
  rig.rows = rows;
  rig.avatar = e.CreateNode("Avatar");
  rig.bone = e.CreateNode("Hanger", rig.avatar);
  rig.skirt = e.CreateNode("Skirt", rig.avatar);
  rig.skin = rig.skirt->AddComponent<SkinnedMesh>();
  rig.skin->mesh = Grid(columns, rows, spacing, flat);
  rig.skin->rootBone = rig.bone;
  rig.skin->bones = {rig.bone};
  rig.cloth = rig.skirt->AddComponent<Cloth>();
  // Without this the first frame would initialise and start the cloth by itself.
  rig.cloth->SetAutoBuild(false);
  rig.cloth->rootBone = rig.bone;
  // One weight per vertex, 0 for free and 1 for held to the skin. Row 0 occupies the indices 0 to
  // columns - 1, so the next loop pins exactly that row.
  rig.cloth->pinWeights.assign(columns * rows, 0.0f);
  for (int c = 0; c < columns; ++c) rig.cloth->pinWeights[c] = 1.0f;
  return rig;
}

// Deforms the mesh with the bones as they stand at the time of the call. To compare with
// particles, call it after the frame that used the same bone pose.
std::vector<Vec3> Skinned(const Rig& rig) {
  std::vector<Vec3> at;
  rig.skin->Deform(at);
  return at;
}

class ClothTest : public ::testing::Test {
 protected:
  engine::Engine& engine() { return te.engine(); }
  // Each pass is one engine frame of the given length, so count sets the number of frames and the
  // product sets the elapsed time.
  void Frames(int count, double seconds) {
    for (int i = 0; i < count; ++i) te.Advance(seconds);
  }
  // GoogleTest builds a new fixture for every test, so each one gets a fresh engine and clock.
  test::TestEngine te;
};

TEST_F(ClothTest, BuildsEachEdgeOnceWithItsBindLength) {
  Rig rig = MakeRig(engine(), 4, 3, 0.1f, true);
  rig.cloth->Initialise();
  ASSERT_TRUE(rig.cloth->initialised());
  // Initialise builds the constraints but starts nothing; that is left to BuildAndStart.
  EXPECT_FALSE(rig.cloth->running());
  // Rows, columns and one diagonal per cell: 3*3 + 4*2 + 3*2.
  EXPECT_EQ(rig.cloth->constraintCount(), 23u);
  // The triangle list of one quad, given twice, adds nothing.
  auto mesh = std::make_shared<Mesh>(*rig.skin->mesh);
  // The source range is read from the old mesh, which the skin still holds at this point. That is
  // why the new mesh is assigned afterwards: inserting a vector's own range into itself is not
  // allowed.
  mesh->indices.insert(mesh->indices.end(), rig.skin->mesh->indices.begin(), rig.skin->mesh->indices.begin() + 6);
  rig.skin->mesh = mesh;
  // A second Initialise replaces the earlier constraints. If it added to them, the count would be
  // 46.
  rig.cloth->Initialise();
  EXPECT_EQ(rig.cloth->constraintCount(), 23u);
}

TEST_F(ClothTest, BuildAndStartPutsTheParticlesOnTheSkin) {
  Rig rig = MakeRig(engine(), 3, 3, 0.1f, true);
  // The bone is moved off the origin so that particles placed at the raw mesh positions would be
  // one unit too low and fail.
  rig.bone->localPosition = {0, 1, 0};
  rig.cloth->Initialise();
  rig.cloth->BuildAndStart();
  ASSERT_TRUE(rig.cloth->running());
  // No frame runs between the start and this call, so the particles have not yet taken a step away
  // from the skin.
  const auto skinned = Skinned(rig);
  ASSERT_EQ(rig.cloth->particles().size(), skinned.size());
  for (size_t i = 0; i < skinned.size(); ++i) ExpectNear(rig.cloth->particles()[i], skinned[i]);
}

struct RefusedRow {
  std::string name;
  bool withSkin;
  // This flag and the next matter only when withSkin is set, since otherwise no mesh is made at
  // all.
  bool withVertices;
  bool withTriangles;
  std::string log;
};
void PrintTo(const RefusedRow& row, std::ostream* os) { *os << row.name; }

const RefusedRow kRefusedRows[] = {
    {"no skinned mesh", false, true, true, "Cloth on \"Skirt\": no skinned mesh with a mesh on its node; not initialised"},
    {"no vertices", true, false, true, "Cloth on \"Skirt\": the mesh \"grid\" has no vertices or no triangles; not initialised"},
    {"no triangles", true, true, false, "Cloth on \"Skirt\": the mesh \"grid\" has no vertices or no triangles; not initialised"},
};

class ClothRefusedTable : public ClothTest, public ::testing::WithParamInterface<RefusedRow> {};

// First lets the automatic start fail, then calls BuildAndStart by hand. The second call must
// refuse with its own message instead of trying to initialise again.
TEST_P(ClothRefusedTable, LogsAndStaysUninitialised) {
  const RefusedRow& row = GetParam();
  test::LogCapture log;
  Node* skirt = engine().CreateNode("Skirt");
  if (row.withSkin) {
    auto mesh = Grid(3, 3, 0.1f, true);
    if (!row.withVertices) mesh->positions.clear();
    if (!row.withTriangles) mesh->indices.clear();
    skirt->AddComponent<SkinnedMesh>()->mesh = mesh;
  }
  auto* cloth = skirt->AddComponent<Cloth>();
  te.Advance(kFrame);  // auto build: Start initialises
  EXPECT_FALSE(cloth->initialised());
  EXPECT_FALSE(cloth->running());
  // The count of exactly one also rules out a cloth that repeats the message.
  EXPECT_EQ(log.Count(row.log), 1u);
  cloth->BuildAndStart();
  EXPECT_FALSE(cloth->running());
  EXPECT_EQ(log.Count("Cloth on \"Skirt\": not initialised; not started"), 1u);
}

INSTANTIATE_TEST_SUITE_P(Meshes, ClothRefusedTable, ::testing::ValuesIn(kRefusedRows), test::RowName());

// Two cloths in one engine, differing just in the auto build setting, see the same single frame.
// The one that has it on gets through both initialising and starting in that frame.
TEST_F(ClothTest, AutoBuildStartsAtStartAndOffLeavesItToTheCaller) {
  Rig on = MakeRig(engine(), 3, 3, 0.1f, true);
  on.cloth->SetAutoBuild(true);
  Rig off = MakeRig(engine(), 3, 3, 0.1f, true);
  te.Advance(kFrame);
  EXPECT_TRUE(on.cloth->running());
  EXPECT_FALSE(off.cloth->initialised());
  EXPECT_FALSE(off.cloth->running());
}

struct HangRow {
  std::string name;
  // How many passes over the constraints each step makes.
  int iterations;
  // How far an edge may end up from its rest length, as a share of it.
  float stretch;
};
void PrintTo(const HangRow& row, std::ostream* os) { *os << row.name; }

// Each pass over the constraints takes out part of what gravity stretched in a step; more passes,
// less stretch. Ten rows hang from the pinned one.
const HangRow kHangRows[] = {
    {"4 passes", 4, 0.08f},
    {"16 passes", 16, 0.015f},
};

class ClothHangTable : public ClothTest, public ::testing::WithParamInterface<HangRow> {};

// The strip starts out level and swings down from its pinned edge. 1200 frames are 20 seconds,
// time for the swing to die away before anything is measured.
TEST_P(ClothHangTable, PinnedStripHangsUnderGravityAndComesToRest) {
  const HangRow& row = GetParam();
  Rig rig = MakeRig(engine(), 5, 10, 0.1f, true);
  rig.cloth->iterations = row.iterations;
  rig.cloth->Initialise();
  rig.cloth->BuildAndStart();
  Frames(1200, kFrame);
  const auto& p = rig.cloth->particles();
  const auto mesh = rig.skin->mesh;
  // The pinned row exactly in place; the last row about the strip's length below it.
  for (int c = 0; c < rig.columns; ++c) ExpectNear(p[c], mesh->positions[c], 0);
  for (int c = 0; c < rig.columns; ++c) {
    // Row 9 of 5 columns starts at index 45. Nine edges of 0.1 separate it from the pinned row,
    // hence the expected -0.9, with 0.072 of leeway at 4 passes.
    const Vec3 last = p[(rig.rows - 1) * rig.columns + c];
    EXPECT_NEAR(last.y, -0.9f, 0.9f * row.stretch) << c;
    EXPECT_NEAR(last.z, 0.0f, 0.01f) << c;
  }
  // Every row and column edge near its rest length.
  float worst = 0;
  // Each edge is measured once, from its left or upper end, and the two conditions keep the index
  // inside the grid. Diagonals are not measured.
  for (int r = 0; r < rig.rows; ++r) {
    for (int c = 0; c < rig.columns; ++c) {
      const int i = r * rig.columns + c;
      if (c + 1 < rig.columns) worst = std::max(worst, std::fabs(Length(p[i + 1] - p[i]) - 0.1f));
      if (r + 1 < rig.rows) worst = std::max(worst, std::fabs(Length(p[i + rig.columns] - p[i]) - 0.1f));
    }
  }
  // The limit is a share of the 0.1 rest length: 0.008 for 4 passes and 0.0015 for 16.
  EXPECT_LT(worst, 0.1f * row.stretch);
  // At rest: another second moves nothing noticeably.
  const std::vector<Vec3> before = p;
  // Sixty more frames are one second. The bound of 1e-4 is a thousandth of an edge length.
  Frames(60, kFrame);
  for (size_t i = 0; i < p.size(); ++i) EXPECT_LT(Length(p[i] - before[i]), 1e-4f) << i;
}

INSTANTIATE_TEST_SUITE_P(Passes, ClothHangTable, ::testing::ValuesIn(kHangRows), test::RowName());

struct ColliderRestRow {
  std::string name;
  ClothCollider::Shape shape;
  Vec3 position;
  Quat rotation;
  Vec3 scale;
  // Both are in the collider's own units, before scaling. The height is the whole length with both
  // caps: 0.8 with radius 0.1 leaves 0.4 - 0.1 = 0.3 on each side of the centre, so a capsule at x
  // = 0.2 has its segment from -0.1 to 0.5.
  float radius, height;
  int axis;
  // The world segment and radius worked out by hand.
  Vec3 a, b;
  // The local radius times the largest scale: 0.075 with scale {1, 2, 1} gives 0.15.
  float worldRadius;
};
void PrintTo(const ColliderRestRow& row, std::ostream* os) { *os << row.name; }

// The strip hangs in the x-y plane from x = 0..0.4, y = 0..-0.9; each collider stands in its way.
const ColliderRestRow kColliderRestRows[] = {
    {"sphere", ClothCollider::Shape::Sphere, {0.2f, -0.5f, 0.05f}, Quat::Identity(), Vec3::One(), 0.15f, 0, 1,
     {0.2f, -0.5f, 0.05f}, {0.2f, -0.5f, 0.05f}, 0.15f},
    {"sphere scaled by its largest axis", ClothCollider::Shape::Sphere, {0.2f, -0.5f, 0.05f}, Quat::Identity(),
     {1, 2, 1}, 0.075f, 0, 1, {0.2f, -0.5f, 0.05f}, {0.2f, -0.5f, 0.05f}, 0.15f},
    {"capsule across the strip", ClothCollider::Shape::Capsule, {0.2f, -0.5f, 0.04f}, Quat::Identity(), Vec3::One(),
     0.1f, 0.8f, 0, {-0.1f, -0.5f, 0.04f}, {0.5f, -0.5f, 0.04f}, 0.1f},
    {"capsule turned onto x from z", ClothCollider::Shape::Capsule, {0.2f, -0.5f, 0.04f}, Quat::Euler(0, 90, 0),
     Vec3::One(), 0.1f, 0.8f, 2, {-0.1f, -0.5f, 0.04f}, {0.5f, -0.5f, 0.04f}, 0.1f},
};

class ClothColliderRestTable : public ClothTest, public ::testing::WithParamInterface<ColliderRestRow> {
 protected:
  // Distance from a point to a segment. Projecting onto the line gives t, and clamping it to 0..1
  // makes points beyond an end measure to that end.
  static float Distance(Vec3 p, Vec3 a, Vec3 b) {
    const Vec3 ab = b - a;
    // A sphere row has a equal to b, so the squared length is 0; t then stays 0 instead of
    // dividing by zero.
    float t = Dot(ab, ab) > 0 ? Dot(p - a, ab) / Dot(ab, ab) : 0;
    t = t < 0 ? 0 : t > 1 ? 1 : t;
    return Length(p - (a + ab * t));
  }
  // The nearest any particle comes to the collider's segment over `frames` frames.
  float Closest(const ColliderRestRow& row, bool withCollider, int frames) {
    // Here the strip starts out hanging, already across the place where the collider stands.
    Rig rig = MakeRig(engine(), 5, 10, 0.1f, false);
    Node* holder = engine().CreateNode("Holder", rig.avatar);
    holder->localPosition = row.position;
    holder->localRotation = row.rotation;
    holder->localScale = row.scale;
    auto* collider = holder->AddComponent<ClothCollider>();
    collider->shape = row.shape;
    collider->radius = row.radius;
    collider->height = row.height;
    collider->axis = row.axis;
    // The collider exists in both runs and is just left out of the cloth's list in one of them, so
    // the two scenes differ in nothing else.
    if (withCollider) rig.cloth->colliders = {collider};
    rig.cloth->Initialise();
    rig.cloth->BuildAndStart();
    // Larger than any distance in this scene, so the first particle replaces it.
    float closest = 1e9f;
    for (int f = 0; f < frames; ++f) {
      // Measured after every frame and not just at the end, so a particle that dips in for one
      // frame while the cloth swings is caught too.
      te.Advance(kFrame);
      for (const Vec3 p : rig.cloth->particles()) closest = std::min(closest, Distance(p, row.a, row.b));
    }
    // Holder and Skirt are both children of the avatar and go with it. The second run in the same
    // engine therefore meets nothing left over from the first.
    engine().DestroyImmediate(rig.avatar);
    return closest;
  }
};

// The run without the collider proves that the row is a real obstacle. The vertex at (0.2, -0.5,
// 0) hangs 0.05 from the sphere's centre, less than half the radius of 0.15, and 0.04 from the
// capsule's axis, less than half of 0.1.
TEST_P(ClothColliderRestTable, ParticlesRestOnTheColliderAndStayOutside) {
  const ColliderRestRow& row = GetParam();
  // Without the collider the hanging strip passes through where it stands.
  EXPECT_LT(Closest(row, false, 120), row.worldRadius * 0.5f);
  // With it, no particle is ever inside, and some lie on its surface.
  const float closest = Closest(row, true, 600);
  // The lower bound allows for rounding. The upper one shows that the cloth touches the collider
  // rather than being thrown clear of it.
  EXPECT_GE(closest, row.worldRadius - 1e-4f);
  EXPECT_LT(closest, row.worldRadius + 0.01f);
}

INSTANTIATE_TEST_SUITE_P(Shapes, ClothColliderRestTable, ::testing::ValuesIn(kColliderRestRows), test::RowName());

TEST_F(ClothTest, InactiveOrDestroyedCollidersDoNotPush) {
  Rig rig = MakeRig(engine(), 5, 10, 0.1f, false);
  Node* holder = engine().CreateNode("Holder", rig.avatar);
  holder->localPosition = {0.2f, -0.5f, 0.05f};
  auto* collider = holder->AddComponent<ClothCollider>();
  collider->radius = 0.15f;
  rig.cloth->colliders = {collider};
  rig.cloth->Initialise();
  rig.cloth->BuildAndStart();
  // Switched off after the cloth has started, while the collider is still in its list, so the
  // active state has to be looked at during the run.
  holder->SetActive(false);
  Frames(120, kFrame);
  float closest = 1e9f;
  for (const Vec3 p : rig.cloth->particles()) closest = std::min(closest, Length(p - holder->WorldPosition()));
  // The vertex at (0.2, -0.5, 0) hangs 0.05 from the centre when left alone. A collider that still
  // pushed would keep it at 0.15, well over this bound.
  EXPECT_LT(closest, 0.1f);
}

TEST_F(ClothTest, PinnedParticlesFollowAMovingBone) {
  Rig rig = MakeRig(engine(), 3, 4, 0.1f, false);
  // The middle of the second row half pinned, the rest of it free.
  rig.cloth->pinWeights[4] = 0.5f;
  rig.cloth->Initialise();
  rig.cloth->BuildAndStart();
  const auto mesh = rig.skin->mesh;
  // Counts from 1, so the bone has already moved in the first checked frame. By frame 90 it is at
  // (0.9, 0, 0.45).
  for (int f = 1; f <= 90; ++f) {
    rig.bone->localPosition = {0.01f * f, 0, 0.005f * f};
    te.Advance(kFrame);
    const auto& p = rig.cloth->particles();
    for (int c = 0; c < rig.columns; ++c) {
      SCOPED_TRACE("frame " + std::to_string(f) + " column " + std::to_string(c));
      // The bone is only translated, so the skinned place is the mesh position plus its offset.
      // Checking in every frame shows that pinned particles do not trail the bone by a frame.
      ExpectNear(p[c], mesh->positions[c] + rig.bone->localPosition, 1e-5f);
    }
  }
  // The half-pinned particle stays close to its skinned place; it has followed the bone.
  const Vec3 skinned = mesh->positions[4] + rig.bone->localPosition;
  // Half an edge length, while the bone has travelled about one unit: the half pin must pull the
  // particle along without holding it exactly.
  EXPECT_LT(Length(rig.cloth->particles()[4] - skinned), 0.05f);
}

// With a time scale of 0 each frame has a delta of zero although real time goes on. The tolerance
// of 0 means that not one step may run.
TEST_F(ClothTest, TimeScaleZeroHoldsTheCloth) {
  Rig rig = MakeRig(engine(), 3, 4, 0.1f, true);
  rig.cloth->Initialise();
  rig.cloth->BuildAndStart();
  engine().clock().SetTimeScale(0);
  const std::vector<Vec3> before = rig.cloth->particles();
  Frames(30, kFrame);
  for (size_t i = 0; i < before.size(); ++i) ExpectNear(rig.cloth->particles()[i], before[i], 0);
}

struct PaceRow {
  std::string name;
  int frames;
  // The length of each frame. Multiplied by frames it comes to one second in the table below, for
  // example 40 * 1.5 / 60.
  double seconds;
};
void PrintTo(const PaceRow& row, std::ostream* os) { *os << row.name; }

// One second in each row, every frame at most four steps long.
const PaceRow kPaceRows[] = {
    {"15 frames of 4 steps", 15, 4 * kFrame},
    {"20 frames of 3 steps", 20, 3 * kFrame},
    {"30 frames of 2 steps", 30, 2 * kFrame},
    {"40 frames of 1.5 steps", 40, 1.5 * kFrame},
    {"120 frames of half a step", 120, kFrame / 2},
    {"250 frames of 0.24 steps", 250, 0.24 * kFrame},
};

class ClothRunTest : public ClothTest {
 protected:
  // The particles of a fresh strip after the given frames, one pace after another; the strip is
  // gone afterwards, so the next run starts alike.
  std::vector<Vec3> Run(const std::vector<PaceRow>& paces) {
    Rig rig = MakeRig(engine(), 4, 6, 0.1f, true);
    rig.cloth->Initialise();
    rig.cloth->BuildAndStart();
    // The paces run back to back on the same cloth, so time left over from one is still there when
    // the next begins.
    for (const PaceRow& pace : paces) Frames(pace.frames, pace.seconds);
    // Copied out before the avatar is destroyed, because the cloth and its particles go with it.
    std::vector<Vec3> out = rig.cloth->particles();
    engine().DestroyImmediate(rig.avatar);
    return out;
  }
  static void ExpectSame(const std::vector<Vec3>& a, const std::vector<Vec3>& b, float tolerance) {
    // A failed ASSERT leaves this helper but not the test that called it. It keeps the loop from
    // indexing past the shorter list.
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
      SCOPED_TRACE("particle " + std::to_string(i));
      ExpectNear(b[i], a[i], tolerance);
    }
  }
};

class ClothPaceTable : public ClothRunTest, public ::testing::WithParamInterface<PaceRow> {};

// Every pace must add up to the same 60 steps as the reference. Time too short for a whole step
// has to carry over between frames: 250 frames of 0.24 steps would otherwise run no steps, or one
// in each frame.
TEST_P(ClothPaceTable, SameElapsedTimeGivesTheSameParticles) {
  const std::vector<Vec3> reference = Run({{"60 frames of a step", 60, kFrame}});
  const std::vector<Vec3> paced = Run({GetParam()});
  ExpectSame(reference, paced, 1e-5f);
  // And it moved: the free rows have fallen.
  EXPECT_LT(paced.back().y, -0.2f);
}

INSTANTIATE_TEST_SUITE_P(FrameRates, ClothPaceTable, ::testing::ValuesIn(kPaceRows), test::RowName());

// One second would be 60 steps, but the result must match a run of just kMaxStepsPerFrame single
// steps. If the rest were saved up, the short frame after the stall would run several steps
// instead of one and the second comparison would fail.
TEST_F(ClothRunTest, LongFrameRunsAtMostTheCapAndDropsTheRest) {
  // A stall of a second runs four steps only...
  ExpectSame(Run({{"steps", Cloth::kMaxStepsPerFrame, kFrame}}), Run({{"stall", 1, 1.0}}), 1e-6f);
  // ...and the rest of that second is gone: the next frame is one step.
  ExpectSame(Run({{"steps", Cloth::kMaxStepsPerFrame + 1, kFrame}}), Run({{"stall", 1, 1.0}, {"step", 1, kFrame}}),
             1e-6f);
}

struct TeleportRow {
  std::string name;
  Vec3 jump;
  // Whether the particles are put back on the skin; if not, they keep their motion and lag behind
  // the bone.
  bool restarts;
};
void PrintTo(const TeleportRow& row, std::ostream* os) { *os << row.name; }

// The jumps go along different axes and in both directions, so it is the distance that counts. The
// limit lies somewhere between 0.5 and 1.2.
const TeleportRow kTeleportRows[] = {
    {"jump of 5 restarts on the skin", {5, 0, 0}, true},
    {"jump of 1.2 restarts on the skin", {0, 0, -1.2f}, true},
    {"move of 0.5 swings", {0.5f, 0, 0}, false},
};

class ClothTeleportTable : public ClothTest, public ::testing::WithParamInterface<TeleportRow> {};

TEST_P(ClothTeleportTable, RootBoneJumpRestartsTheParticles) {
  const TeleportRow& row = GetParam();
  Rig rig = MakeRig(engine(), 4, 6, 0.1f, true);
  rig.cloth->Initialise();
  rig.cloth->BuildAndStart();
  // Half a second of falling takes the free rows away from the skin, so being back on it later can
  // only come from a restart.
  Frames(30, kFrame);
  // The whole jump happens between two frames, so the cloth sees it as a single move of its root
  // bone.
  rig.bone->localPosition = row.jump;
  te.Advance(kFrame);
  // Taken after the frame, with the bone at its new place, which is where restarted particles
  // belong.
  const auto skinned = Skinned(rig);
  const auto& p = rig.cloth->particles();
  float farthest = 0;
  for (size_t i = 0; i < p.size(); ++i) farthest = std::max(farthest, Length(p[i] - skinned[i]));
  if (row.restarts) {
    // Close enough to the skin that the restart has to show in the very frame of the jump.
    EXPECT_LT(farthest, 1e-5f);
  } else {
    EXPECT_GT(farthest, 0.1f);
  }
}

INSTANTIATE_TEST_SUITE_P(Jumps, ClothTeleportTable, ::testing::ValuesIn(kTeleportRows), test::RowName());

TEST_F(ClothTest, NonFiniteInputNeverLeavesANonFiniteParticle) {
  Rig rig = MakeRig(engine(), 4, 6, 0.1f, true);
  // Finite in itself, but squaring lengths of this size overflows to infinity, so the bad values
  // arise inside the simulation and not in the input.
  rig.cloth->gravity = {0, -FLT_MAX, 0};
  rig.cloth->damping = std::numeric_limits<float>::quiet_NaN();
  // With 4 columns, index 5 is the second vertex of the second row, the first row with free
  // particles.
  rig.cloth->pinWeights[5] = std::numeric_limits<float>::infinity();
  rig.cloth->Initialise();
  rig.cloth->BuildAndStart();
  bool restarted = false;
  for (int f = 0; f < 120; ++f) {
    te.Advance(kFrame);
    const auto skinned = Skinned(rig);
    for (size_t i = 0; i < skinned.size(); ++i) {
      ASSERT_TRUE(Finite(rig.cloth->particles()[i])) << "frame " << f << " particle " << i;
      // A free particle exactly on its skinned place means that the cloth was put back there. The
      // pinned indices 0 to 3 are left out because they lie there anyway, and 5 because of its
      // infinite pin weight.
      if (i >= 4 && i != 5 && Length(rig.cloth->particles()[i] - skinned[i]) == 0) restarted = true;
    }
  }
  EXPECT_TRUE(restarted);
  // A bone that is not a number for a frame: the particles keep the last good skin.
  rig.cloth->gravity = {0, -9.81f, 0};
  // Gravity is ordinary again, so this part tests the bad bone alone.
  rig.bone->localPosition = {std::numeric_limits<float>::quiet_NaN(), 0, 0};
  te.Advance(kFrame);
  for (const Vec3 p : rig.cloth->particles()) ASSERT_TRUE(Finite(p));
  // In the last good frame the bone was at the origin, so the last good skin of the pinned row
  // equals the mesh positions, and it must match exactly.
  for (int c = 0; c < rig.columns; ++c) ExpectNear(rig.cloth->particles()[c], rig.skin->mesh->positions[c], 0);
}

// Builds two separate trees that use the same node names: the rig with its colliders, and a body
// with nodes to swap in. Tests can then tell by pointer which tree a reference leads to.
class ClothReferencesTest : public ClothTest {
 protected:
  void SetUp() override {
    rig = MakeRig(engine(), 3, 3, 0.1f, true);
    hip = engine().CreateNode("Hip", rig.bone);
    hipCollider = hip->AddComponent<ClothCollider>();
    leg = engine().CreateNode("Leg", rig.bone);
    legCollider = leg->AddComponent<ClothCollider>();
    rig.cloth->colliders = {hipCollider, legCollider};

    body = engine().CreateNode("Body");
    bodyRoot = engine().CreateNode("Hanger", body);
    bodyHip = engine().CreateNode("Hip", bodyRoot);
    bodyHipCollider = bodyHip->AddComponent<ClothCollider>();
    bodyLeg = engine().CreateNode("Leg", bodyRoot);  // no collider there
  }
  Rig rig;
  Node *hip, *leg, *body, *bodyRoot, *bodyHip, *bodyLeg;
  ClothCollider *hipCollider, *legCollider, *bodyHipCollider;
};

TEST_F(ClothReferencesTest, ReplaceNodesTakesTheNodesOfTheSameName) {
  // The keys are matched against the names of the nodes the cloth refers to now. For a collider,
  // the cloth takes the ClothCollider found on the new node.
  rig.cloth->ReplaceNodes({{"Hanger", bodyRoot}, {"Hip", bodyHip}, {"Leg", bodyLeg}});
  EXPECT_EQ(rig.cloth->rootBone.get(), bodyRoot);
  ASSERT_EQ(rig.cloth->colliders.size(), 2u);
  EXPECT_EQ(rig.cloth->colliders[0].get(), bodyHipCollider);
  // The body's "Leg" carries no collider: the cloth keeps its own.
  EXPECT_EQ(rig.cloth->colliders[1].get(), legCollider);
}

TEST_F(ClothReferencesTest, ReplaceNodesKeepsWhatTheMapLacks) {
  // "Spine" matches none of the cloth's references and has no effect; "Hanger" and "Leg" are
  // absent from the map, so those references stay as they are.
  rig.cloth->ReplaceNodes({{"Hip", bodyHip}, {"Spine", bodyRoot}});
  EXPECT_EQ(rig.cloth->rootBone.get(), rig.bone);
  EXPECT_EQ(rig.cloth->colliders[0].get(), bodyHipCollider);
  EXPECT_EQ(rig.cloth->colliders[1].get(), legCollider);
  // An empty entry is no node: the reference stays.
  rig.cloth->ReplaceNodes({{"Hanger", Handle<Node>()}});
  EXPECT_EQ(rig.cloth->rootBone.get(), rig.bone);
}

TEST_F(ClothReferencesTest, InstantiateKeepsTheRootBoneAndCollidersInsideTheCopy) {
  // Lies outside the copied tree and so has no counterpart in the copy. The copied cloth must go
  // on pointing at this same collider.
  Node* outside = engine().CreateNode("Outside");
  auto* outsideCollider = outside->AddComponent<ClothCollider>();
  rig.cloth->colliders.push_back(outsideCollider);
  Node* copy = engine().Instantiate(*rig.avatar);
  auto* copied = copy->Find("Skirt")->GetComponent<Cloth>();
  ASSERT_NE(copied, nullptr);
  // Ensures that the checks below look at the copy and not at the original cloth.
  ASSERT_NE(copied, rig.cloth);
  EXPECT_EQ(copied->rootBone.get(), copy->Find("Hanger"));
  ASSERT_EQ(copied->colliders.size(), 3u);
  EXPECT_EQ(copied->colliders[0].get(), copy->Find("Hanger/Hip")->GetComponent<ClothCollider>());
  EXPECT_EQ(copied->colliders[1].get(), copy->Find("Hanger/Leg")->GetComponent<ClothCollider>());
  // An explicit check that the reference has left the original tree.
  EXPECT_NE(copied->colliders[0].get(), hipCollider);
  EXPECT_EQ(copied->colliders[2].get(), outsideCollider);
  EXPECT_EQ(copied->pinWeights, rig.cloth->pinWeights);
  EXPECT_FALSE(copied->autoBuild);
  // The copy's skin is driven by the copy's bone.
  auto* copiedSkin = copy->Find("Skirt")->GetComponent<SkinnedMesh>();
  ASSERT_EQ(copiedSkin->bones.size(), 1u);
  EXPECT_EQ(copiedSkin->bones[0].get(), copy->Find("Hanger"));
  // The graft's order: initialise, auto build off, replace, build.
  copied->Initialise();
  // Replacing before BuildAndStart lets the particles start with the new root bone in place. "Leg"
  // is not in the map, so the second collider is still the copy's own.
  copied->ReplaceNodes({{"Hanger", bodyRoot}, {"Hip", bodyHip}});
  copied->BuildAndStart();
  EXPECT_TRUE(copied->running());
  EXPECT_EQ(copied->rootBone.get(), bodyRoot);
  EXPECT_EQ(copied->colliders[0].get(), bodyHipCollider);
}

struct PushRow {
  std::string name;
  ClothCollider::Shape shape;
  Vec3 position;
  Quat rotation;
  Vec3 scale;
  // As with the resting rows, height counts the caps: 2 with radius 0.25 gives a segment from
  // -0.75 to 0.75.
  float radius, height;
  int axis;
  Vec3 center;
  // Extra distance kept from the surface: radius 0.5 and margin 0.1 push a point out to 0.6.
  float margin;
  Vec3 point;
  // The expected return value. Where it is false, expected repeats point, because the point must
  // stay untouched.
  bool moves;
  Vec3 expected;
};
void PrintTo(const PushRow& row, std::ostream* os) { *os << row.name; }

constexpr auto kSphere = ClothCollider::Shape::Sphere;
constexpr auto kCapsule = ClothCollider::Shape::Capsule;

const PushRow kPushRows[] = {
    {"inside a sphere to its surface", kSphere, {0, 1, 0}, Quat::Identity(), Vec3::One(), 0.5f, 0, 1, {}, 0,
     {0, 1.2f, 0}, true, {0, 1.5f, 0}},
    {"outside a sphere stays", kSphere, {0, 1, 0}, Quat::Identity(), Vec3::One(), 0.5f, 0, 1, {}, 0, {0, 2, 0},
     false, {0, 2, 0}},
    {"sphere radius grows with the largest scale", kSphere, {0, 1, 0}, Quat::Identity(), {1, 3, 1}, 0.5f, 0, 1, {},
     0, {1, 1, 0}, true, {1.5f, 1, 0}},
    {"sphere centre offset turned with its node", kSphere, {0, 0, 0}, Quat::Euler(0, 0, 90), Vec3::One(), 0.5f, 0, 1,
     {1, 0, 0}, 0, {0, 1.1f, 0}, true, {0, 1.5f, 0}},
    {"sphere with a margin", kSphere, {0, 0, 0}, Quat::Identity(), Vec3::One(), 0.5f, 0, 1, {}, 0.1f,
     {0, 0.55f, 0}, true, {0, 0.6f, 0}},
    {"point at a sphere's centre goes up", kSphere, {2, 0, 0}, Quat::Identity(), Vec3::One(), 0.5f, 0, 1, {}, 0,
     {2, 0, 0}, true, {2, 0.5f, 0}},
    {"capsule side", kCapsule, {0, 0, 0}, Quat::Identity(), Vec3::One(), 0.25f, 2, 0, {}, 0, {0.5f, 0.1f, 0}, true,
     {0.5f, 0.25f, 0}},
    {"capsule end cap", kCapsule, {0, 0, 0}, Quat::Identity(), Vec3::One(), 0.25f, 2, 0, {}, 0, {0.9f, 0, 0}, true,
     {1, 0, 0}},
    {"past a capsule's end stays", kCapsule, {0, 0, 0}, Quat::Identity(), Vec3::One(), 0.25f, 2, 0, {}, 0,
     {1.05f, 0, 0}, false, {1.05f, 0, 0}},
    {"capsule length and radius scaled", kCapsule, {0, 0, 0}, Quat::Identity(), {2, 1, 1}, 0.25f, 2, 0, {}, 0,
     {1.2f, 0.3f, 0}, true, {1.2f, 0.5f, 0}},
    {"capsule on a turned node's z axis", kCapsule, {0, 1, 0}, Quat::Euler(0, 90, 0), Vec3::One(), 0.25f, 2, 2, {},
     0, {0.6f, 1.1f, 0}, true, {0.6f, 1.25f, 0}},
    {"capsule shorter than its caps is a sphere", kCapsule, {0, 0, 0}, Quat::Identity(), Vec3::One(), 0.25f, 0.2f, 0,
     {}, 0, {0.2f, 0, 0}, true, {0.25f, 0, 0}},
    {"point on a capsule's axis goes across it", kCapsule, {0, 0, 0}, Quat::Identity(), Vec3::One(), 0.25f, 2, 1, {},
     0, {0, 0, 0}, true, {0, 0, -0.25f}},
    {"negative radius pushes nothing", kSphere, {0, 0, 0}, Quat::Identity(), Vec3::One(), -1, 0, 1, {}, 0,
     {0, 0.1f, 0}, false, {0, 0.1f, 0}},
};

class ClothColliderPushTable : public ::testing::TestWithParam<PushRow> {};

// A point exactly on the centre or axis has no direction to leave by, so the table fixes one: up
// for the sphere, across the axis for the capsule. A height below twice the radius leaves no
// segment, and the capsule acts as a sphere.
TEST_P(ClothColliderPushTable, MovesThePointOntoTheSurface) {
  const PushRow& row = GetParam();
  test::TestEngine te;
  Node* parent = te.engine().CreateNode("Parent");
  // Position and rotation sit on the parent and the scale on the holder, so the collider must work
  // from its world transform and not from its own local fields.
  parent->localPosition = row.position;
  parent->localRotation = row.rotation;
  Node* holder = te.engine().CreateNode("Holder", parent);
  holder->localScale = row.scale;
  auto* collider = holder->AddComponent<ClothCollider>();
  collider->shape = row.shape;
  collider->radius = row.radius;
  collider->height = row.height;
  collider->axis = row.axis;
  collider->center = row.center;
  // A copy, because PushOut changes its argument in place and the row is const.
  Vec3 point = row.point;
  EXPECT_EQ(collider->PushOut(point, row.margin), row.moves);
  ExpectNear(point, row.expected);
}

INSTANTIATE_TEST_SUITE_P(Shapes, ClothColliderPushTable, ::testing::ValuesIn(kPushRows), test::RowName());

class ClothPrefabTest : public ::testing::Test {
 protected:
  // The JSON names its components by type, so the types are registered before any test parses a
  // prefab.
  void SetUp() override {
    SkinnedMesh::RegisterType();
    Cloth::RegisterType();
    ClothCollider::RegisterType();
  }
  // A skirt whose cloth names a collider built before it ("Belt") and two built after it, under
  // the skeleton.
  Node* Build(const std::string& clothFields, const std::string& colliderFields = R"({"radius":0.1})",
             bool active = true) {
    const std::string json = std::string(R"({"name":"Outfit",)") + (active ? "" : R"("active":false,)") +
                             R"("children":[
        {"name":"Belt","components":[{"type":"ClothCollider","fields":{"shape":"sphere"}}]},
        {"name":"Skirt","components":[
          {"type":"SkinnedMesh","resources":{"mesh":{"kind":"mesh","name":"skirt"}},
           "fields":{"rootBone":"Skeleton/Hip","bones":["Skeleton/Hip"]}},
          {"type":"Cloth","fields":)" + clothFields + R"(}]},
        {"name":"Skeleton","children":[{"name":"Hip","children":[
          {"name":"LegL","components":[{"type":"ClothCollider","fields":)" + colliderFields + R"(}]},
          {"name":"LegR","components":[{"type":"ClothCollider"}]},
          {"name":"Bare"}]}]}]})";
    auto prefab = engine::Prefab::Parse(json, "outfit", [this](engine::AssetKind kind, std::string_view name)
                                                            -> std::shared_ptr<const engine::Asset> {
      // Supplies the one mesh that the JSON asks for and answers null to every other request.
      return kind == engine::AssetKind::Mesh && name == "skirt" ? mesh : nullptr;
    });
    // GoogleTest's ASSERT macros work only in functions returning void, so this one records the
    // failure and passes null on; the tests then stop at their own ASSERT.
    EXPECT_NE(prefab, nullptr);
    Node* root = prefab ? prefab->Instantiate(te.engine()) : nullptr;
    cloth = root ? root->Find("Skirt")->GetComponent<Cloth>() : nullptr;
    return root;
  }
  test::TestEngine te;
  // Nine vertices, which matches the nine pin weights given in ReadsEveryField.
  std::shared_ptr<Mesh> mesh = Grid(3, 3, 0.1f, false);
  Cloth* cloth = nullptr;
};

TEST_F(ClothPrefabTest, ReadsEveryField) {
  Node* root = Build(R"({"pinWeights":[1,1,1,0.5,0,0,0,0,0],"colliders":["Belt","Skeleton/Hip/LegL","Skeleton/Hip/LegR"],
      "rootBone":"Skeleton/Hip","damping":0.1,"gravity":[0,-5,1],"iterations":8,"autoBuild":false})",
                     R"({"shape":"capsule","radius":0.2,"height":0.9,"axis":2,"center":[0,0.5,0]})");
  ASSERT_NE(cloth, nullptr);
  EXPECT_EQ(cloth->pinWeights, (std::vector<float>{1, 1, 1, 0.5f, 0, 0, 0, 0, 0}));
  EXPECT_EQ(cloth->rootBone.get(), root->Find("Skeleton/Hip"));
  EXPECT_EQ(cloth->damping, 0.1f);
  EXPECT_EQ(cloth->gravity, (Vec3{0, -5, 1}));
  EXPECT_EQ(cloth->iterations, 8);
  EXPECT_FALSE(cloth->autoBuild);
  // Gathered as plain pointers so that a single comparison checks the number, the identity and the
  // order of the colliders.
  std::vector<const ClothCollider*> colliders;
  for (const auto& c : cloth->colliders) colliders.push_back(c.get());
  // The one built before the cloth is read at once; the others once the whole outfit exists.
  EXPECT_EQ(colliders, (std::vector<const ClothCollider*>{root->Find("Belt")->GetComponent<ClothCollider>(),
                                                          root->Find("Skeleton/Hip/LegL")->GetComponent<ClothCollider>(),
                                                          root->Find("Skeleton/Hip/LegR")->GetComponent<ClothCollider>()}));
  const auto* leg = root->Find("Skeleton/Hip/LegL")->GetComponent<ClothCollider>();
  EXPECT_EQ(leg->shape, ClothCollider::Shape::Capsule);
  EXPECT_EQ(leg->radius, 0.2f);
  EXPECT_EQ(leg->height, 0.9f);
  EXPECT_EQ(leg->axis, 2);
  EXPECT_EQ(leg->center, (Vec3{0, 0.5f, 0}));
  // Auto build off: the outfit waits for its caller.
  te.Advance(kFrame);
  EXPECT_FALSE(cloth->initialised());
  cloth->Initialise();
  cloth->BuildAndStart();
  EXPECT_TRUE(cloth->running());
}

// Only three weights are given for nine vertices, and the cloth must still start. The fields leave
// autoBuild out, so its default applies.
TEST_F(ClothPrefabTest, AutoBuildStartsWithTheSkinOfTheSameNode) {
  Build(R"({"pinWeights":[1,1,1]})");
  ASSERT_NE(cloth, nullptr);
  te.Advance(kFrame);
  EXPECT_TRUE(cloth->running());
  // A 3 by 3 grid has 6 edges along the rows, 6 along the columns and 4 diagonals.
  EXPECT_EQ(cloth->constraintCount(), 16u);
}

TEST_F(ClothPrefabTest, CopyOfAnUnwokenOutfitPointsAtItsOwnColliders) {
  // A collider on a node after the cloth's is taken too: every component exists before fields are read.
  Node* outfit = Build(R"({"colliders":["Skeleton/Hip/LegL","Belt"],"autoBuild":false})", "{}", false);
  ASSERT_NE(outfit, nullptr);
  ASSERT_FALSE(outfit->activeInHierarchy());
  EXPECT_EQ(cloth->colliders.size(), 2u);
  // The outfit was built inactive and no frame has run, so the references must already be filled
  // in for the copy to turn them towards its own nodes.
  Node* copy = te.engine().Instantiate(*outfit);
  auto* copied = copy->Find("Skirt")->GetComponent<Cloth>();
  // Called by hand, since auto build is off and no frame runs in this test.
  copied->Initialise();
  std::vector<const ClothCollider*> colliders;
  for (const auto& c : copied->colliders) colliders.push_back(c.get());
  EXPECT_EQ(colliders, (std::vector<const ClothCollider*>{copy->Find("Skeleton/Hip/LegL")->GetComponent<ClothCollider>(),
                                                          copy->Find("Belt")->GetComponent<ClothCollider>()}));
}

// Each row has a bad value on one side, in the cloth's fields or the collider's, and an empty
// object on the other, so the log line can be traced to one cause.
struct BadClothRow {
  std::string name;
  std::string clothFields;
  std::string colliderFields;
  std::string log;
};
void PrintTo(const BadClothRow& row, std::ostream* os) { *os << row.name; }

// How much is dropped depends on the field. One bad entry in pinWeights discards the whole list,
// including the valid 1 before it, while colliders loses just the entry that cannot be found and
// keeps LegL.
const BadClothRow kBadClothRows[] = {
    {"damping above 1", R"({"damping":2})", "{}", "Prefab field \"damping\" on \"Skirt\" is not between 0 and 1"},
    {"damping not a number", R"({"damping":"x"})", "{}", "Prefab field \"damping\" on \"Skirt\" is not a number"},
    {"iterations below 0", R"({"iterations":-1})", "{}", "Prefab field \"iterations\" on \"Skirt\" is not between 0 and 64"},
    {"iterations too many", R"({"iterations":100000})", "{}",
     "Prefab field \"iterations\" on \"Skirt\" is not between 0 and 64"},
    {"iterations not whole", R"({"iterations":2.5})", "{}", "Prefab field \"iterations\" on \"Skirt\" is not an integer"},
    {"pin weight not a number", R"({"pinWeights":[1,"a"]})", "{}",
     "Prefab field \"pinWeights\" on \"Skirt\" is not a list of numbers"},
    {"gravity of two numbers", R"({"gravity":[0,-1]})", "{}", "Prefab field \"gravity\" on \"Skirt\" is not three numbers"},
    {"auto build not a bool", R"({"autoBuild":1})", "{}", "Prefab field \"autoBuild\" on \"Skirt\" is not true or false"},
    {"root bone to no node", R"({"rootBone":"Skeleton/Knee"})", "{}",
     "Prefab field \"rootBone\" on \"Skirt\": no node at \"Skeleton/Knee\""},
    {"collider path to no node", R"({"colliders":["Skeleton/Hip/LegL","Nowhere"]})", "{}",
     "Prefab field \"colliders\" on \"Skirt\": no node at \"Nowhere\""},
    {"collider node without a collider", R"({"colliders":["Skeleton/Hip/LegL","Skeleton/Hip/Bare"]})", "{}",
     "Cloth on \"Skirt\": no ClothCollider on \"Bare\"; left out"},
    {"collider shape unknown", "{}", R"({"shape":"cube"})",
     "Prefab field \"shape\" on \"LegL\" is not \"sphere\" or \"capsule\""},
    {"collider radius below 0", "{}", R"({"radius":-0.5})", "Prefab field \"radius\" on \"LegL\" is not 0 or more"},
    {"collider height below 0", "{}", R"({"height":-1})", "Prefab field \"height\" on \"LegL\" is not 0 or more"},
    {"collider axis 3", "{}", R"({"axis":3})", "Prefab field \"axis\" on \"LegL\" is not 0, 1 or 2"},
    {"collider centre not a vector", "{}", R"({"center":1})", "Prefab field \"center\" on \"LegL\" is not three numbers"},
};

class ClothPrefabFaultTable : public ClothPrefabTest, public ::testing::WithParamInterface<BadClothRow> {};

TEST_P(ClothPrefabFaultTable, LogsAndLeavesTheFieldAtItsDefault) {
  const BadClothRow& row = GetParam();
  test::LogCapture log;
  Node* root = Build(row.clothFields, row.colliderFields);
  ASSERT_NE(cloth, nullptr);
  EXPECT_EQ(log.Count(row.log), 1u);
  // The expected values come from a freshly made cloth, so the test still holds when a default
  // changes. A row spoils one field at most, and checking all of them shows that the others were
  // not disturbed.
  const Cloth defaults;
  EXPECT_EQ(cloth->damping, defaults.damping);
  EXPECT_EQ(cloth->iterations, defaults.iterations);
  EXPECT_EQ(cloth->gravity, defaults.gravity);
  EXPECT_EQ(cloth->autoBuild, defaults.autoBuild);
  EXPECT_TRUE(cloth->pinWeights.empty());
  EXPECT_FALSE(cloth->rootBone);
  // The colliders that are there are kept.
  if (!cloth->colliders.empty()) {
    // Reached by the two rows that list colliders: each names LegL and one bad entry, so exactly
    // one must remain.
    ASSERT_EQ(cloth->colliders.size(), 1u);
    EXPECT_EQ(cloth->colliders[0].get(), root->Find("Skeleton/Hip/LegL")->GetComponent<ClothCollider>());
  }
  const ClothCollider colliderDefaults;
  // The bad collider fields were given to this node, and the component itself must still exist
  // with every field at its default.
  const auto* leg = root->Find("Skeleton/Hip/LegL")->GetComponent<ClothCollider>();
  EXPECT_EQ(leg->shape, colliderDefaults.shape);
  EXPECT_EQ(leg->radius, colliderDefaults.radius);
  EXPECT_EQ(leg->height, colliderDefaults.height);
  EXPECT_EQ(leg->axis, colliderDefaults.axis);
  EXPECT_EQ(leg->center, colliderDefaults.center);
}

INSTANTIATE_TEST_SUITE_P(Fields, ClothPrefabFaultTable, ::testing::ValuesIn(kBadClothRows), test::RowName());

}  // namespace
