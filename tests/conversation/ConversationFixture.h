// A main scene with a network thread, talking to a loopback conversation server, on a manual clock.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <boost/json.hpp>

#include "avatar/VirtualHumanMgr.h"
#include "bridge/ProjectData.h"
#include "conversation/WebSocketClient.h"
#include "host/MainScene.h"
#include "platform/HostLink.h"
#include "platform/net/IoThread.h"
#include "support/LogCapture.h"
#include "support/LoopbackWebSocketServer.h"
#include "support/PumpUntil.h"
#include "support/TestEngine.h"

struct ConversationFixture : ::testing::Test {
  test::LogCapture log;
  test::LoopbackWebSocketServer server;
  std::unique_ptr<test::TestEngine> t = std::make_unique<test::TestEngine>();
  std::unique_ptr<engine::IoThread> io = std::make_unique<engine::IoThread>(t->engine().queue());
  std::vector<std::string> sent;

  ConversationFixture() {
    engine::HostLink::SetSender([this](const std::string& text) { sent.push_back(text); });
    host::MainScene::Build(t->engine());
    t->Frame();
  }
  ~ConversationFixture() override {
    t->engine().Shutdown();
    io.reset();
    t.reset();
  }

  WebSocketClient& client() { return *WebSocketClient::Instance(); }
  ProjectData& data() { return *ProjectData::Instance(); }

  // Start-up data with a token, applied at once (a first init without token came before).
  void Login(const std::string& wsUrl, const std::string& token = "tok-1") {
    Receive("native_send_init_data", R"({"userId":"u1","deviceId":"d1","userToken":""})");
    boost::json::object init{{"userId", "u1"}, {"deviceId", "d1"}, {"wsUrl", wsUrl}, {"userToken", token}};
    Receive("native_send_init_data", boost::json::serialize(init));
  }
  void Receive(const std::string& action, const std::string& payload) {
    boost::json::object o{{"action", action}, {"data", payload}};
    data().ReceiveFromHost(boost::json::serialize(o));
  }
  // Runs frames without moving time until `done` holds (real socket traffic).
  bool Pump(const std::function<bool()>& done) {
    return test::PumpUntil([this] { t->Frame(); }, done);
  }
  bool WaitOpen() {
    return Pump([this] { return client().State() == engine::WebSocketState::Open; });
  }
  // The frames the server received, parsed, in order.
  std::vector<boost::json::object> Received() const {
    std::vector<boost::json::object> out;
    for (const auto& f : server.frames()) out.push_back(boost::json::parse(f.data).as_object());
    return out;
  }
  static int64_t Kind(const boost::json::object& frame) { return frame.at("msgType").as_int64(); }
  size_t CardsWith(const std::string& text) const {
    size_t n = 0;
    for (const auto& s : sent) n += s.find(text) != std::string::npos ? 1 : 0;
    return n;
  }
};
