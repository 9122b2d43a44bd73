// One fixed step of a skirt-sized cloth: 20 x 15 (300) and 40 x 25 (1000) particles, top row
// pinned to a hip bone that sways, four solver passes, a sphere and two capsule colliders in the
// way. The time is per Cloth::Step; it includes skinning the mesh for the pinned positions.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "platform/Engine.h"
#include "platform/Node.h"
#include "platform/mesh/Cloth.h"
#include "platform/mesh/ClothCollider.h"
#include "platform/mesh/SkinnedMesh.h"
#include "support/TestEngine.h"

namespace {

using engine::Cloth;
using engine::ClothCollider;
using engine::Mat4;
using engine::Mesh;
using engine::Node;
using engine::Quat;
using engine::SkinnedMesh;
using engine::Vec3;

// A cylinder of `around` x `down` vertices, radius 0.2, rows 0.6 / down apart below the hip.
std::shared_ptr<Mesh> Skirt(int around, int down) {
  auto mesh = std::make_shared<Mesh>("skirt");
  for (int r = 0; r < down; ++r) {
    for (int c = 0; c < around; ++c) {
      const float a = 6.2831853f * c / around;
      mesh->positions.push_back({0.2f * std::cos(a), -0.6f * r / down, 0.2f * std::sin(a)});
      mesh->joints.push_back({0, 0, 0, 0});
      mesh->weights.push_back({1, 0, 0, 0});
    }
  }
  for (int r = 0; r + 1 < down; ++r) {
    for (int c = 0; c < around; ++c) {
      const uint32_t i = r * around + c, right = r * around + (c + 1) % around;
      mesh->indices.insert(mesh->indices.end(), {i, right, i + around, right, right + around, i + around});
    }
  }
  mesh->inverseBindMatrices = {Mat4::Identity()};
  return mesh;
}

struct Scene {
  test::TestEngine t;
  Node* hip;
  Cloth* cloth;

  Scene(int around, int down) {
    Node* avatar = t.engine().CreateNode("Avatar");
    hip = t.engine().CreateNode("Hip", avatar);
    Node* skirtNode = t.engine().CreateNode("Skirt", avatar);
    auto* skin = skirtNode->AddComponent<SkinnedMesh>();
    skin->mesh = Skirt(around, down);
    skin->rootBone = hip;
    skin->bones = {hip};
    cloth = skirtNode->AddComponent<Cloth>();
    cloth->SetAutoBuild(false);
    cloth->rootBone = hip;
    cloth->pinWeights.assign(skin->mesh->vertexCount(), 0.0f);
    for (int c = 0; c < around; ++c) cloth->pinWeights[c] = 1.0f;
    auto* belly = t.engine().CreateNode("Belly", hip)->AddComponent<ClothCollider>();
    belly->radius = 0.18f;
    belly->center = {0, -0.1f, 0.02f};
    cloth->colliders.push_back(belly);
    for (float side : {-0.09f, 0.09f}) {
      Node* leg = t.engine().CreateNode("Leg", hip);
      leg->localPosition = {side, -0.35f, 0};
      auto* collider = leg->AddComponent<ClothCollider>();
      collider->shape = ClothCollider::Shape::Capsule;
      collider->radius = 0.08f;
      collider->height = 0.6f;
      cloth->colliders.push_back(collider);
    }
    cloth->Initialise();
    cloth->BuildAndStart();
  }
};

void BM_ClothStep(benchmark::State& state) {
  Scene scene(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  if (!scene.cloth->running()) {
    state.SkipWithError("the cloth did not start");
    return;
  }
  int step = 0;
  for (auto _ : state) {
    scene.hip->localRotation = Quat::Euler(0, 10.0f * std::sin(0.05f * step++), 0);
    scene.cloth->Step();
    benchmark::DoNotOptimize(scene.cloth->particles().data());
  }
  state.counters["particles"] = static_cast<double>(scene.cloth->particles().size());
  state.counters["constraints"] = static_cast<double>(scene.cloth->constraintCount());
}
BENCHMARK(BM_ClothStep)->Args({20, 15})->Args({40, 25});

}  // namespace
