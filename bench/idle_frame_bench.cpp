// One idle frame of the whole main scene with the build's own bundles, the log off: the avatar
// animating (its animator on the scene's state machine, speaking while a long clip plays on the
// speech player, which the lip-sync follows), all three outfits built and two of them hidden.
// Argument 0: the plain outfit (vessa_sportswear) shown; 1: the nurse outfit with its simulated
// cloth shown. Counters: the bones of the bone table, the nodes and components of the scene, and
// whether the avatar's animator has a machine.
//
// The body bundle of the build may carry no animator on the body's root yet; the bench then runs
// on a copy of the bundle folder whose body prefab has one added, and says so in the counter
// "animatorAdded".
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <boost/json.hpp>

#include "avatar/BonesObjMgr.h"
#include "avatar/VessaAnimatorController.h"
#include "avatar/VirtualHumanMgr.h"
#include "bridge/ProjectData.h"
#include "host/MainScene.h"
#include "platform/HostLink.h"
#include "platform/Log.h"
#include "platform/Node.h"
#include "platform/RuntimeSettings.h"
#include "platform/anim/Animator.h"
#include "platform/assets/AssetBundle.h"
#include "platform/assets/BundleWriter.h"
#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioSource.h"
#include "speech/TTSCore.h"
#include "support/TestEngine.h"

namespace {

namespace fs = std::filesystem;

const fs::path kBuildBundles = fs::path(VESSA_BINARY_DIR) / "streaming-assets";

// The body bundle rewritten with an animator on the body's root; false when it has one already
// (or cannot be read).
bool AddAnimatorToBody(const fs::path& bundlePath) {
  const auto bundle = engine::AssetBundle::Open(bundlePath.string());
  if (!bundle) return false;
  std::ifstream in(bundlePath, std::ios::binary);
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  engine::BundleWriter writer;
  bool added = false;
  for (const auto& entry : bundle->entries()) {
    std::vector<uint8_t> part(bytes.begin() + static_cast<std::ptrdiff_t>(entry.offset),
                              bytes.begin() + static_cast<std::ptrdiff_t>(entry.offset + entry.size));
    if (entry.kind == engine::AssetKind::Prefab && entry.name == "vessa_body") {
      boost::json::value root = boost::json::parse(std::string(part.begin(), part.end()));
      auto& node = root.as_object();
      auto& components = node["components"].is_array() ? node["components"].as_array()
                                                       : node["components"].emplace_array();
      bool has = false;
      for (const auto& c : components) has = has || c.as_object().at("type") == "Animator";
      if (!has) {
        components.push_back(boost::json::object{{"type", "Animator"}});
        added = true;
      }
      writer.AddText(entry.name, entry.kind, boost::json::serialize(root));
    } else {
      writer.Add(entry.name, entry.kind, std::move(part));
    }
  }
  return added && writer.Write(bundlePath.string());
}

struct Folders {
  fs::path bundles = fs::temp_directory_path() / ("vessa-idle-bundles-" + std::to_string(::getpid()));
  fs::path data = fs::temp_directory_path() / ("vessa-idle-data-" + std::to_string(::getpid()));
  bool animatorAdded = false;
  Folders() {
    fs::remove_all(bundles);
    fs::copy(kBuildBundles, bundles, fs::copy_options::recursive);
    animatorAdded = AddAnimatorToBody(bundles / "vessa_body.prefab");
    fs::create_directories(data);
  }
  ~Folders() {
    fs::remove_all(bundles);
    fs::remove_all(data);
  }
};

Folders& Shared() {
  static Folders folders;
  return folders;
}

size_t CountNodes(const engine::Node& node) {
  size_t n = 1;
  for (size_t i = 0; i < node.childCount(); ++i) n += CountNodes(*node.child(i));
  return n;
}

// A started scene with every outfit built, `shown` on, and the avatar speaking to a long clip.
struct Scene {
  std::unique_ptr<test::TestEngine> t = std::make_unique<test::TestEngine>();
  bool finished = false;
  std::string error;

  explicit Scene(const std::string& shown) {
    engine::Log::SetEnabled(false);
    engine::RuntimeSettingsData settings;
    settings.streamingAssetsDir = Shared().bundles.string();
    settings.dataDir = Shared().data.string();
    engine::RuntimeSettings::Set(settings);
    engine::HostLink::SetSender([this](const std::string& text) {
      if (text.find("on_received_loading_finished") != std::string::npos) finished = true;
    });
    host::MainScene::Build(t->engine());
    auto* human = VirtualHumanMgr::Instance();
    for (int i = 0; i < 20 && !human->m_vessabody; ++i) Step();
    if (!human->m_vessabody) {
      error = "the body was never built";
      return;
    }
    ProjectData::Instance()->ReceiveFromHost(
        R"({"action":"native_send_init_data","data":"{\"userId\":\"u1\",\"userToken\":\"\",\"wsUrl\":\"\"}"})");
    for (int i = 0; i < 20 && !finished; ++i) Step();
    for (const char* outfit : {"vessa_gongfacloth", "vessa_sportswear", "vessa_nursecloth"}) {
      human->SwitchClothes(outfit);
      for (int i = 0; i < 20 && !human->m_vessaClothesDic.contains(outfit); ++i) Step();
    }
    human->SwitchClothes(shown);
    if (human->m_vessaClothesDic.size() != 3) {
      error = "not every outfit was built";
      return;
    }
    auto* tts = WebTTS::TTSCore::Instance();
    tts->audioSource->SetClip(engine::AudioClip::Create("long", std::vector<float>(16000 * 600, 0.2f), 1, 16000));
    // Looping, so the voice plays through every iteration however many there are.
    tts->audioSource->SetLoop(true);
    tts->audioSource->Play();
    VirtualHumanMgr::SpeakAniIsPlayAction.Raise(true);
    for (int i = 0; i < 30; ++i) Step();
  }
  void Step() { t->Advance(1.0 / 60); }
};

void BM_IdleFrameWithAvatar(benchmark::State& state) {
  const bool cloth = state.range(0) == 1;
  Scene scene(cloth ? "vessa_nursecloth" : "vessa_sportswear");
  if (!scene.error.empty()) {
    state.SkipWithError(scene.error.c_str());
    return;
  }
  for (auto _ : state) scene.Step();
  auto* controller = VessaAnimatorController::Instance();
  const bool animated = controller && controller->m_VessaAnimator && controller->m_VessaAnimator->controller();
  size_t nodes = 0;
  for (size_t i = 0; i < scene.t->engine().rootCount(); ++i) nodes += CountNodes(*scene.t->engine().root(i));
  state.counters["bones"] = static_cast<double>(BonesObjMgr::Instance().AllBones().size());
  state.counters["nodes"] = static_cast<double>(nodes);
  state.counters["components"] = static_cast<double>(scene.t->engine().componentCount());
  state.counters["animated"] = animated ? 1 : 0;
  state.counters["speaking"] = controller && controller->CurrentState() == AnimationState::speak ? 1 : 0;
  state.counters["animatorAdded"] = Shared().animatorAdded ? 1 : 0;
  state.SetLabel(cloth ? "nurse outfit, simulated cloth" : "sportswear outfit, no cloth");
}
BENCHMARK(BM_IdleFrameWithAvatar)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
