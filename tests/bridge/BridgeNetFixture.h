// The bridge's scene with a network thread, a loopback conversation server and a loopback backend,
// on a manual clock.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <boost/json.hpp>

#include "BridgeFixture.h"
#include "conversation/WebSocketClient.h"
#include "platform/net/IoThread.h"
#include "support/LoopbackHttpServer.h"
#include "support/LoopbackWebSocketServer.h"
#include "support/PumpUntil.h"

struct BridgeNetFixture : BridgeFixture {
  std::unique_ptr<test::LoopbackWebSocketServer> server;
  std::unique_ptr<test::LoopbackHttpServer> backend;
  std::unique_ptr<engine::IoThread> io;

  void SetUp() override {
    BridgeFixture::SetUp();
    server = std::make_unique<test::LoopbackWebSocketServer>();
    io = std::make_unique<engine::IoThread>(t->engine().queue());
    wsUrl = server->Url("/ws");
    backend = std::make_unique<test::LoopbackHttpServer>();
    backend->AnswerAll(test::LoopbackHttpServer::Reply::Json(R"({"code":0})"));
    baseUrl = backend->Url("/");
  }
  void TearDown() override {
    t->engine().Shutdown();
    io.reset();
    backend.reset();
    server.reset();
    BridgeFixture::TearDown();
  }

  WebSocketClient& client() { return *WebSocketClient::Instance(); }

  // Runs frames without moving time until `done` holds (real socket traffic).
  bool Pump(const std::function<bool()>& done) {
    return test::PumpUntil([this] { t->Frame(); }, done);
  }
  // Start-up data without a token, then with `token` (applied at once); true once the connection
  // is open and announced (CONNECT and the user-online status).
  bool Login(const std::string& token) {
    Receive(Init("u1", ""));
    Receive(Init("u1", token));
    return Pump([this] { return client().State() == engine::WebSocketState::Open; }) && server->WaitForFrames(2);
  }
  // The kinds of the frames the server received, in order.
  std::vector<int64_t> Kinds() const {
    std::vector<int64_t> out;
    for (const auto& f : server->frames()) out.push_back(boost::json::parse(f.data).at("msgType").as_int64());
    return out;
  }
  // Waits for `count` frames in all, then gives the kinds from the `from`-th on.
  std::vector<int64_t> KindsFrom(size_t from, size_t count) const {
    server->WaitForFrames(count);
    auto kinds = Kinds();
    return std::vector<int64_t>(kinds.begin() + static_cast<long>(std::min(from, kinds.size())), kinds.end());
  }
};
