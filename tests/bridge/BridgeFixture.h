// A main scene on a manual clock with the host's outbound envelopes captured.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <boost/json.hpp>

#include "avatar/VirtualHumanMgr.h"
#include "bridge/ProjectData.h"
#include "host/MainScene.h"
#include "platform/HostLink.h"
#include "platform/RuntimeSettings.h"
#include "support/LogCapture.h"
#include "support/TestEngine.h"

struct BridgeFixture : ::testing::Test {
  test::LogCapture log;
  std::filesystem::path dataDir;
  std::unique_ptr<test::TestEngine> t;
  std::vector<std::string> sent;
  std::vector<TokenState> tokenEvents;
  engine::Subscription tokenSub;
  // The conversation server address the start-up data names.
  std::string wsUrl = "ws://127.0.0.1:1/ws";
  // The backend address the start-up data names.
  std::string baseUrl = "https://api.example.test/v1";

  void SetUp() override {
    dataDir = std::filesystem::temp_directory_path() /
              ("vessa-bridge-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dataDir);
    std::filesystem::create_directories(dataDir);
    Start();
  }
  void TearDown() override {
    tokenSub.Reset();
    t.reset();
    std::filesystem::remove_all(dataDir);
  }

  // A fresh app start on the same data folder.
  void Start() {
    tokenSub.Reset();
    t.reset();
    t = std::make_unique<test::TestEngine>();
    engine::RuntimeSettingsData settings;
    settings.dataDir = dataDir.string();
    engine::RuntimeSettings::Set(settings);
    engine::HostLink::SetSender([this](const std::string& text) { sent.push_back(text); });
    host::MainScene::Build(t->engine());
    tokenSub = VirtualHumanMgr::UserTokenChangeAction.Subscribe([this](TokenState s) { tokenEvents.push_back(s); });
    t->Frame();
  }

  ProjectData& data() { return *ProjectData::Instance(); }

  static std::string Envelope(const std::string& action, const std::string& data) {
    boost::json::object o;
    o["action"] = action;
    o["data"] = data;
    return boost::json::serialize(o);
  }
  std::string Init(const std::string& userId, const std::string& token, const std::string& extra = "") const {
    boost::json::object d;
    d["userId"] = userId;
    d["baseUrl"] = baseUrl;
    d["wsUrl"] = wsUrl;
    d["userToken"] = token;
    d["deviceId"] = "device-1";
    d["buildType"] = "debug";
    std::string text = boost::json::serialize(d);
    if (!extra.empty()) text.insert(text.size() - 1, "," + extra);
    return Envelope("native_send_init_data", text);
  }
  void Receive(const std::string& text) { data().ReceiveFromHost(text); }

  // The action and parsed data object of the n-th sent envelope.
  static std::string ActionOf(const std::string& envelope) {
    return std::string(boost::json::parse(envelope).at("action").as_string());
  }
  static boost::json::value DataOf(const std::string& envelope) {
    return boost::json::parse(boost::json::parse(envelope).at("data").as_string());
  }
};
