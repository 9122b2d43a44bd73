// The host app around one Vessa runtime, through the C API only, as a mobile host embeds it: it
// creates the runtime, runs its frames, answers the layer's requests (the start-up data when asked,
// the chat view once loading has finished) and turns the user's commands into host actions.
//
// Every inbound envelope goes through Deliver() and every outbound one arrives in OnEnvelope(), so
// the whole exchange with the layer passes one class. Owning thread only.
#pragma once

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "EnvelopePrinter.h"
#include "InboundEnvelope.h"
#include "Recording.h"
#include "RunnerOptions.h"
#include "StageStats.h"
#include "vessa/host.h"

namespace runner {

class Screen;

class HostApp {
 public:
  using Clock = std::chrono::steady_clock;

  // Where the layer finds the services and with which speech account.
  struct Services {
    std::string wsUrl, ttsUrl, backendUrl;
    std::string ttsAppId, ttsApiKey, ttsApiSecret;
  };

  HostApp(const RunnerOptions& options, Services services, EnvelopePrinter& printer, Screen& screen);
  ~HostApp();
  HostApp(const HostApp&) = delete;
  HostApp& operator=(const HostApp&) = delete;

  // Creates the runtime with this audio output ("device", "wav", "silent"); false when it fails.
  bool Start(const std::string& audioOutput);
  void Stop();
  // Whether the creation's log said the sound device could not be opened.
  bool DeviceUnavailable() const { return deviceUnavailable_; }

  void Frame();

  // The one way in for host actions.
  void Deliver(const std::string& envelope);
  // Sends a question; returns its id.
  std::string Ask(const std::string& text);
  void SetChatVisible(bool visible);
  void Login(const std::string& token);  // "" : the configured token
  void Logout();
  void SetMuted(bool muted);
  void SetPaused(bool paused);
  void SetReachable(bool reachable);
  // Plays card `number` (0: the last text card) again; false when there is no such card.
  bool Replay(int number);

  // Start-up progress.
  std::optional<Clock::time_point> loadingFinishedAt() const { return loadingFinishedAt_; }
  std::optional<Clock::time_point> chatOpenedAt() const { return chatOpenedAt_; }
  bool connected() const { return connected_; }
  // Whether the layer is expected to open the conversation socket.
  bool ExpectsConnection() const { return !token_.empty() && !services_.wsUrl.empty(); }
  // Every question sent has its answer and no message plays.
  bool Idle() const;
  // The stage times the layer reported for the questions.
  const StageStats& stageStats() const { return stageStats_; }

 private:
  static void OnEnvelope(void* user, const char* text);
  static void OnLog(void* user, const char* text);
  static void OnStage(void* user, const char* question, const char* stage, double seconds);
  static void OnNetwork(void* user, const vessa_net_event* event);
  // With --record: the service an address belongs to, and one host call written down.
  std::string SourceOf(const char* url) const;
  void RecordInbound(RecordedEvent::Call call, const std::string& envelope, bool on);
  void HandleEnvelope(const std::string& text);
  void HandleLog(const char* text);
  void Echo(const std::string& envelope);
  InboundEnvelope::StartUp StartUpData() const;

  const RunnerOptions& options_;
  Services services_;
  EnvelopePrinter& printer_;
  Screen& screen_;
  vessa_runtime* runtime_ = nullptr;
  std::FILE* logFile_ = nullptr;
  std::string token_;
  bool chatVisible_ = false;
  bool deviceUnavailable_ = false;
  bool connected_ = false;
  std::optional<Clock::time_point> loadingFinishedAt_, chatOpenedAt_;
  std::vector<std::string> questions_;  // ids of the questions sent
  StageStats stageStats_;
  // With --record the runtime runs on the manual clock, told the real time since its creation at
  // each frame, so the recorded times are exactly the ones the layer saw.
  std::unique_ptr<Recording> recording_;
  Clock::time_point createdAt_;
  double frameTime_ = 0;
};

}  // namespace runner
