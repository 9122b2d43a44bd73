// The whole main scene on a manual clock, loading from a temporary streaming-assets folder that
// holds every start-up bundle (tests change or remove bundles before Start). The host's envelopes
// and the bundle files opened are recorded.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <boost/json.hpp>

#include "AvatarBundles.h"
#include "assets/ABLoadMgr.h"
#include "assets/ABManager.h"
#include "avatar/VirtualHumanMgr.h"
#include "bridge/ProjectData.h"
#include "host/MainScene.h"
#include "platform/HostLink.h"
#include "platform/RuntimeSettings.h"
#include "platform/assets/AssetBundle.h"
#include "speech/TTSCore.h"
#include "support/LogCapture.h"
#include "support/TestEngine.h"

struct AvatarScene : ::testing::Test {
  test::LogCapture log;
  std::filesystem::path dataDir;
  std::unique_ptr<avatar_test::BundleFolder> bundles;
  std::unique_ptr<test::TestEngine> t;
  // Envelopes to the host, in order, and whether the body existed when each was sent.
  std::vector<std::string> sent;
  std::vector<bool> bodyAtSend;
  // File names of the bundles opened, in order.
  std::vector<std::string> opened;

  void SetUp() override {
    dataDir = std::filesystem::temp_directory_path() /
              ("vessa-avatar-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dataDir);
    std::filesystem::create_directories(dataDir);
    bundles = std::make_unique<avatar_test::BundleFolder>("scene");
    bundles->WriteAll();
  }
  void TearDown() override {
    t.reset();
    engine::HostLink::SetSender({});
    std::filesystem::remove_all(dataDir);
  }

  // A fresh app start: the scene is built and, unless told otherwise, its first frame runs (the
  // body is requested).
  void Start(bool firstFrame = true) {
    t.reset();
    t = std::make_unique<test::TestEngine>();
    engine::RuntimeSettingsData settings;
    settings.dataDir = dataDir.string();
    settings.streamingAssetsDir = bundles->path().string();
    engine::RuntimeSettings::Set(settings);
    Tool::Util::ABManager::Instance().SetOpener([this](const std::string& path) {
      opened.push_back(std::filesystem::path(path).filename().string());
      return engine::AssetBundle::Open(path);
    });
    engine::HostLink::SetSender([this](const std::string& text) {
      sent.push_back(text);
      auto* human = VirtualHumanMgr::Instance();
      bodyAtSend.push_back(human && human->m_vessabody);
    });
    host::MainScene::Build(t->engine());
    if (firstFrame) t->Frame();
  }
  // Starts and runs until the body stands.
  void StartWithBody() {
    Start();
    Frames(2);
    ASSERT_TRUE(human().m_vessabody);
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) t->Advance(0.02);
  }

  VirtualHumanMgr& human() { return *VirtualHumanMgr::Instance(); }
  ABLoadMgr& loader() { return *ABLoadMgr::Instance(); }
  ProjectData& data() { return *ProjectData::Instance(); }
  WebTTS::TTSCore& tts() { return *WebTTS::TTSCore::Instance(); }
  static Tool::Util::ABManager& manager() { return Tool::Util::ABManager::Instance(); }

  static std::string Envelope(const std::string& action, const std::string& data) {
    boost::json::object o{{"action", action}, {"data", data}};
    return boost::json::serialize(o);
  }
  // Start-up data with a debug build type, so the log stays on.
  static std::string Init(const std::string& userId, const std::string& token) {
    boost::json::object d{{"userId", userId},    {"userToken", token},  {"deviceId", "device-1"},
                          {"wsUrl", "ws://127.0.0.1:1/ws"}, {"buildType", "debug"}};
    return Envelope("native_send_init_data", boost::json::serialize(d));
  }
  void Receive(const std::string& envelope) { data().ReceiveFromHost(envelope); }

  static std::string ActionOf(const std::string& envelope) {
    return std::string(boost::json::parse(envelope).at("action").as_string());
  }
  size_t SentCount(const std::string& action) const {
    size_t n = 0;
    for (const auto& e : sent) n += ActionOf(e) == action ? 1 : 0;
    return n;
  }
  size_t OpenedCount(const std::string& file) const {
    return static_cast<size_t>(std::count(opened.begin(), opened.end(), file));
  }
  bool Cached(const std::string& bundle) const { return manager().AbCache().contains(bundle); }

  // The built outfits that are visible.
  std::vector<std::string> VisibleOutfits() {
    std::vector<std::string> out;
    for (const auto& [name, outfit] : human().m_vessaClothesDic) {
      if (outfit && outfit->activeSelf()) out.push_back(name);
    }
    return out;
  }
  engine::Node* BodyNode(const std::string& path) { return human().m_vessabody->Find(path); }
};
