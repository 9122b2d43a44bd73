// The main scene with a network thread, a loopback backend and a loopback conversation server, on a
// manual clock; a user logged in with a real token, and the backend's answers to that login's two
// queries already in.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <boost/json.hpp>

#include "avatar/VirtualHumanMgr.h"
#include "bridge/ProjectData.h"
#include "host/MainScene.h"
#include "http/GetVoiceConfMessage.h"
#include "http/NetWorkMgr.h"
#include "platform/Device.h"
#include "platform/HostLink.h"
#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioSource.h"
#include "platform/net/IoThread.h"
#include "screens/UIMgr.h"
#include "screens/UITopForms.h"
#include "speech/TTSCore.h"
#include "support/LogCapture.h"
#include "support/LoopbackHttpServer.h"
#include "support/LoopbackWebSocketServer.h"
#include "support/PumpUntil.h"
#include "support/TestEngine.h"

struct HttpFixture : ::testing::Test {
  using Reply = test::LoopbackHttpServer::Reply;
  using N = HttpMessage::NetWorkMgr;

  test::LogCapture log;
  test::LoopbackWebSocketServer conversation;
  test::LoopbackHttpServer backend;
  std::unique_ptr<test::TestEngine> t = std::make_unique<test::TestEngine>();
  std::unique_ptr<engine::IoThread> io = std::make_unique<engine::IoThread>(t->engine().queue());
  std::vector<std::string> sent;
  // Every event of the backend layer, in the order raised, as "Name" or "Name(argument)".
  std::vector<std::string> events;
  std::vector<engine::Subscription> subs;
  std::shared_ptr<const engine::AudioClip> noNetworkClip;

  HttpFixture() {
    engine::HostLink::SetSender([this](const std::string& text) { sent.push_back(text); });
    host::MainScene::Build(t->engine());
    t->Frame();
    backend.AnswerAll(Reply::Json(R"({"code":0})"));
    noNetworkClip = engine::AudioClip::Create("无网络", std::vector<float>(8000, 0.0f), 1, 16000);
    tts().AddDictSoundsClip("无网络", noNetworkClip);
    subs.push_back(N::GetVoiceConfAction.Subscribe(
        [this](const auto& data) { events.push_back(std::string("VoiceConf(") + (data ? data->vcn.value_or("") : "none") + ")"); }));
    subs.push_back(N::GetHealthMgeSchemeAction.Subscribe([this](const HttpMessage::UserTaskStatusDTO& dto) {
      events.push_back(std::string("Scheme(") + (dto.statusFlag ? "true" : "false") + "," + std::to_string(dto.remindType) + ")");
    }));
    subs.push_back(N::GetTodayRecommendAction.Subscribe([this](const HttpMessage::TodayRecommendCallBackData& d) {
      events.push_back("Today(" + std::to_string(d.topicList.size()) + ")");
    }));
    subs.push_back(N::UpdateVirtualHumanSucceedAction.Subscribe([this] { events.push_back("RenameSucceeded"); }));
    subs.push_back(N::UpdateVirtualHumanFailAction.Subscribe([this] { events.push_back("RenameFailed"); }));
    subs.push_back(N::GetPhysicalExamOrderInfoAction.Subscribe(
        [this](const std::string& id) { events.push_back("Booking(" + id + ")"); }));
    subs.push_back(N::GetHealthManagerAction.Subscribe(
        [this](bool ok) { events.push_back(std::string("HealthManager(") + (ok ? "true" : "false") + ")"); }));
  }
  ~HttpFixture() override {
    subs.clear();
    t->engine().Shutdown();
    io.reset();
    t.reset();
  }

  N& network() { return *N::Instance(); }
  ProjectData& data() { return *ProjectData::Instance(); }
  UIMgr& ui() { return *UIMgr::Instance(); }
  WebTTS::TTSCore& tts() { return *WebTTS::TTSCore::Instance(); }

  void Receive(const std::string& action, const std::string& payload) {
    boost::json::object o{{"action", action}, {"data", payload}};
    data().ReceiveFromHost(boost::json::serialize(o));
  }
  std::string Init(const std::string& userId, const std::string& token) const {
    boost::json::object init{{"userId", userId}, {"deviceId", "device-1"}, {"wsUrl", conversation.Url("/ws")},
                             {"baseUrl", backend.Url("/")}, {"userToken", token}, {"buildType", "debug"}};
    return boost::json::serialize(init);
  }
  // Start-up data without a token, then with `token`, applied at once; waits for the login's
  // backend queries to end and forgets them.
  void Login(const std::string& token = "tok-1", const std::string& userId = "u1") {
    Receive("native_send_init_data", Init(userId, ""));
    Receive("native_send_init_data", Init(userId, token));
    ASSERT_TRUE(Settle());
    Forget();
  }
  // Runs frames without moving time until every backend call has ended.
  bool Settle() {
    return test::PumpUntil([this] { t->Frame(); }, [this] { return network().CallsInFlight() == 0; });
  }
  // Forgets what happened so far: events, log, host messages, the tip and the clip.
  void Forget() {
    events.clear();
    log.Clear();
    sent.clear();
    ui().HideTusi();
    tts().audioSource->Stop();
  }
  // The backend requests received since `from`.
  std::vector<test::LoopbackHttpServer::Request> RequestsFrom(size_t from) const {
    auto all = backend.Requests();
    return {all.begin() + static_cast<long>(std::min(from, all.size())), all.end()};
  }
  bool TipShown() { return ui().IsTusiShown() && ui().ReturnTusiType() == TusiType::NetworkError; }
  bool ClipPlayed() { return tts().audioSource->clip() == noNetworkClip && tts().audioSource->isPlaying(); }
};
