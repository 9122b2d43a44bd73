// A speech scene on a manual clock with a network thread, talking to the loopback speech service:
// the host bridge (for play-status envelopes), the speech socket, TTSCore with its audio player and
// the play-status watcher. The virtual human controller's part is played by the fixture: it keeps
// VirtualHumanMgr::isVoicePlay and, in chat mode, asks for the next queued clip when audio stops.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <boost/json.hpp>

#include "RecordingAudioOutput.h"
#include "avatar/VirtualHumanMgr.h"
#include "bridge/ProjectData.h"
#include "host/ProductSettings.h"
#include "platform/HostLink.h"
#include "platform/audio/AudioSource.h"
#include "platform/net/IoThread.h"
#include "speech/AudioEvent.h"
#include "speech/TTSCore.h"
#include "speech/TTSWebSocketClient.h"
#include "support/LogCapture.h"
#include "support/PlayStatuses.h"
#include "support/LoopbackSpeechService.h"
#include "support/PumpUntil.h"
#include "support/TestEngine.h"

struct SpeechFixture : ::testing::Test {
  using TTSCore = WebTTS::TTSCore;
  using State = engine::WebSocketState;

  // 2024-03-15 09:00:00 UTC.
  static constexpr std::chrono::sys_seconds kStart{std::chrono::seconds{1710493200}};
  static inline const test::LoopbackSpeechService::Account kAccount{
      "5f3a9c01", "0a1b2c3d4e5f60718293a4b5c6d7e8f9", "Zm9vYmFyK2Jhei9xdXV4PXNlY3JldDEy"};

  test::LogCapture log;
  test::LoopbackSpeechService service{kAccount};
  std::unique_ptr<test::TestEngine> t = std::make_unique<test::TestEngine>(kStart);
  std::unique_ptr<engine::IoThread> io = std::make_unique<engine::IoThread>(t->engine().queue());
  std::shared_ptr<RecordingAudioOutput> output = std::make_shared<RecordingAudioOutput>();
  std::vector<std::string> sent;
  engine::Subscription audioSub;
  std::vector<bool> audioEdges;
  bool chatMode = true;
  // The account the scene hands to TTSCore.
  std::string serviceUrl = service.Url();

  SpeechFixture() {
    service.SetNow(kStart);
    engine::HostLink::SetSender([this](const std::string& text) { sent.push_back(text); });
    audioSub = VirtualHumanMgr::AudioIsPlayAction.Subscribe([this](bool playing) {
      audioEdges.push_back(playing);
      VirtualHumanMgr::isVoicePlay = playing;
      if (!playing && chatMode) {
        if (auto* c = TTSCore::Instance()) c->SetQueueClip();
      }
    });
  }
  ~SpeechFixture() override {
    if (HasFailure()) {
      for (const auto& line : log.lines()) std::printf("  log: %s\n", line.c_str());
    }
    audioSub.Reset();
    t->engine().Shutdown();
    io.reset();
    t.reset();
  }

  void Configure(const std::string& url) { serviceUrl = url; }
  host::ProductSettings Settings() const {
    host::ProductSettings s;
    s.ttsUrl = serviceUrl;
    s.ttsAppId = kAccount.appId;
    s.ttsApiKey = kAccount.apiKey;
    s.ttsApiSecret = kAccount.apiSecret;
    return s;
  }

  // The speech part of the main scene, in its order, then the first frame (Start).
  // `record`: the test's recording output replaces whatever output the runtime set up.
  void Build(bool withPlayer = true, bool record = true) {
    auto& e = t->engine();
    e.CreateNode("ProjectData")->AddComponent<ProjectData>();
    e.CreateNode("TTSWebSocketClient")->AddComponent<WebTTS::TTSWebSocketClient>();
    engine::Node* coreNode = e.CreateNode("TTSCore");
    auto* core = coreNode->AddComponent<TTSCore>();
    core->SetServiceSettings({serviceUrl, kAccount.appId, kAccount.apiKey, kAccount.apiSecret});
    if (withPlayer) {
      engine::Node* playerNode = e.CreateNode("TTSAudio", coreNode);
      auto* player = playerNode->AddComponent<engine::AudioSource>();
      playerNode->AddComponent<WebTTS::AudioEvent>()->audioSource = player;
      core->audioSource = player;
    }
    if (record) engine::AudioOutput::SetCurrent(output);
    t->Frame();
  }

  TTSCore& core() { return *TTSCore::Instance(); }
  WebTTS::TTSWebSocketClient& client() { return *WebTTS::TTSWebSocketClient::Instance(); }
  engine::AudioSource& player() { return *core().audioSource; }

  // Runs frames without moving time until `done` holds (real socket traffic).
  bool Pump(const std::function<bool()>& done) {
    return test::PumpUntil([this] { t->Frame(); }, done);
  }
  // Until the speech connection is closed and nothing waits for one.
  bool PumpUntilIdle() {
    return Pump([this] { return client().State() == State::Closed && t->engine().queue().pending() == 0; });
  }
  bool PumpUntilStarted(size_t clips) {
    return Pump([this, clips] { return output->started.size() >= clips; });
  }
  // Lets the clip that plays run to its end (and one frame more for the watcher).
  void FinishClip() {
    const auto& clip = player().clip();
    const double left = clip ? clip->length() - player().time() : 0;
    t->Advance(left + 0.001);
    t->Frame();
  }

  // Whether a started clip holds exactly the samples the service speaks for `text`.
  bool Plays(size_t index, const std::string& text) const {
    if (index >= output->started.size() || !output->started[index]) return false;
    const auto samples = output->started[index]->samples();
    const auto expected = service.ExpectedSamples(text);
    return std::vector<float>(samples.begin(), samples.end()) == expected;
  }
  std::vector<std::string> RequestedTexts() const {
    std::vector<std::string> out;
    for (const auto& r : service.requests()) out.push_back(r.text);
    return out;
  }
  // The play-status envelopes sent to the host, as (messageId, playStatus).
  std::vector<std::pair<std::string, std::string>> PlayStatuses() const { return test::PlayStatuses(sent); }
};
