// The avatar's assembly in the main scene, with the log off: building an outfit with simulated
// cloth onto the body (copy, re-binding, cloth set-up and colliders moved to the body's bones),
// for cloths of 4, 256 and 1024 vertices, and
// switching between two outfits already built, which only shows and hides (and stores the choice
// in the profile). The scene starts from small bundles made once in a temporary folder; start-up
// through the C API with the build's own bundles is measured in startup_bench.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include "../tests/avatar/AvatarBundles.h"
#include "avatar/VirtualHumanMgr.h"
#include "bridge/ProjectData.h"
#include "bridge/StringConstants.h"
#include "host/MainScene.h"
#include "platform/HostLink.h"
#include "platform/Log.h"
#include "platform/RuntimeSettings.h"
#include "support/TestEngine.h"

namespace {

constexpr const char* kInit =
    R"({"action":"native_send_init_data","data":"{\"userId\":\"u1\",\"userToken\":\"bench-token\",\"wsUrl\":\"ws://127.0.0.1:1/\"}"})";

struct Folders {
  avatar_test::BundleFolder bundles{"bench"};
  std::filesystem::path data = std::filesystem::temp_directory_path() / ("vessa-bench-data-" + std::to_string(::getpid()));
  Folders() {
    bundles.WriteAll();
    std::filesystem::create_directories(data);
  }
  ~Folders() { std::filesystem::remove_all(data); }
};

Folders& Shared() {
  static Folders folders;
  return folders;
}

// A started scene: built, body placed, start-up data received, first outfit built.
struct Scene {
  std::unique_ptr<test::TestEngine> t = std::make_unique<test::TestEngine>();
  bool finished = false;

  Scene() {
    engine::Log::SetEnabled(false);
    engine::RuntimeSettingsData settings;
    settings.streamingAssetsDir = Shared().bundles.path().string();
    settings.dataDir = Shared().data.string();
    engine::RuntimeSettings::Set(settings);
    engine::HostLink::SetSender([this](const std::string& text) {
      if (text.find("on_received_loading_finished") != std::string::npos) finished = true;
    });
    host::MainScene::Build(t->engine());
    for (int i = 0; i < 10 && !VirtualHumanMgr::Instance()->m_vessabody; ++i) t->Advance(0.02);
    ProjectData::Instance()->ReceiveFromHost(kInit);
    for (int i = 0; i < 10 && !finished; ++i) t->Advance(0.02);
  }
};

// A cloth of n x n vertices in a grid, skinned to the chest.
std::shared_ptr<engine::Mesh> Grid(int n) {
  auto mesh = std::make_shared<engine::Mesh>(avatar_test::kMeshName);
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) mesh->positions.push_back({x * 0.01f, -y * 0.01f, 0});
  }
  for (int y = 0; y + 1 < n; ++y) {
    for (int x = 0; x + 1 < n; ++x) {
      const uint32_t i = static_cast<uint32_t>(y * n + x);
      const uint32_t right = i + 1, down = i + static_cast<uint32_t>(n);
      mesh->indices.insert(mesh->indices.end(), {i, right, down, right, down + 1, down});
    }
  }
  mesh->joints.assign(mesh->positions.size(), {2, 0, 0, 0});
  mesh->weights.assign(mesh->positions.size(), {1, 0, 0, 0});
  mesh->inverseBindMatrices.assign(4, engine::Mat4::Identity());
  return mesh;
}

// The argument is the side of the cloth's vertex grid.
void BM_BuildSimulatedOutfit(benchmark::State& state) {
  Scene scene;
  if (!scene.finished) state.SkipWithError("start-up did not finish");
  VirtualHumanMgr& human = *VirtualHumanMgr::Instance();
  auto prefab = avatar_test::ParsePrefab(avatar_test::Outfit(avatar_test::Gongfa()), "vessa_gongfacloth", 4,
                                         Grid(static_cast<int>(state.range(0))));
  int64_t built = 0;
  for (auto _ : state) {
    human.InstantiateSimulatedClothes("vessa_gongfacloth", prefab, StringConstants::VessaGongfaClothPath);
    state.PauseTiming();
    built += human.m_vessaClothesDic.contains("vessa_gongfacloth") ? 1 : 0;
    // Taken off again, so the next iteration builds it anew.
    if (auto* built = human.m_vessaClothesDic["vessa_gongfacloth"].get()) scene.t->engine().Destroy(built);
    human.m_vessaClothesDic.erase("vessa_gongfacloth");
    scene.t->engine().ProcessDestroys();
    state.ResumeTiming();
  }
  if (built != state.iterations()) state.SkipWithError("an iteration built nothing");
}
BENCHMARK(BM_BuildSimulatedOutfit)->Arg(2)->Arg(16)->Arg(32);

void BM_SwitchBetweenBuiltOutfits(benchmark::State& state) {
  Scene scene;
  VirtualHumanMgr& human = *VirtualHumanMgr::Instance();
  // The stored profile of an earlier run may hold either outfit; the other one is built now.
  const std::string first = ProjectData::m_CurrentClothes.get();
  const std::string second = first == "vessa_sportswear" ? "vessa_nursecloth" : "vessa_sportswear";
  human.SwitchClothes(second);
  for (int i = 0; i < 5 && human.m_vessaClothesDic.size() < 2; ++i) scene.t->Advance(0.02);
  if (human.m_vessaClothesDic.size() != 2) state.SkipWithError("second outfit not built");
  bool toFirst = true;
  for (auto _ : state) {
    human.SwitchClothes(toFirst ? first : second);
    toFirst = !toFirst;
  }
}
BENCHMARK(BM_SwitchBetweenBuiltOutfits);

}  // namespace
