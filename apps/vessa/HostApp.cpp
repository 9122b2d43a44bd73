#include "HostApp.h"

#include <unistd.h>

#include <boost/json.hpp>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <random>

#include "Screen.h"

namespace runner {
namespace json = boost::json;
namespace {

std::string Member(const json::object& o, std::string_view key) {
  const auto* v = o.if_contains(key);
  return v && v->is_string() ? std::string(v->as_string()) : std::string();
}

std::string OrNone(const std::string& text) { return text.empty() ? "(none)" : text; }

}  // namespace

HostApp::HostApp(const RunnerOptions& options, Services services, EnvelopePrinter& printer, Screen& screen)
    : options_(options), services_(std::move(services)), printer_(printer), screen_(screen),
      token_(options.StartToken()), chatVisible_(options.chatVisible) {}

HostApp::~HostApp() {
  Stop();
  if (logFile_) std::fclose(logFile_);
}

bool HostApp::Start(const std::string& audioOutput) {
  Stop();
  // One log per run of the program, across a restart with another sound output.
  if (!logFile_) logFile_ = std::fopen((std::filesystem::path(options_.dataDir) / "vessa.log").c_str(), "w");
  deviceUnavailable_ = false;
  connected_ = false;
  loadingFinishedAt_.reset();
  chatOpenedAt_.reset();

  vessa_config c{};
  c.struct_size = sizeof(vessa_config);
  c.streaming_assets_dir = options_.bundlesDir.empty() ? nullptr : options_.bundlesDir.c_str();
  c.data_dir = options_.dataDir.c_str();
  const auto configured = [](const std::string& s) { return s.empty() ? nullptr : s.c_str(); };
  c.tts_url = configured(services_.ttsUrl);
  c.tts_app_id = configured(services_.ttsAppId);
  c.tts_api_key = configured(services_.ttsApiKey);
  c.tts_api_secret = configured(services_.ttsApiSecret);
  c.device_model = "vessa runner";
  c.host_sink = &HostApp::OnEnvelope;
  c.host_user = this;
  c.log_sink = &HostApp::OnLog;
  c.log_user = this;
  c.audio_output = audioOutput.c_str();
  c.audio_folder = options_.wavDir.c_str();
  frameTime_ = 0;
  createdAt_ = Clock::now();
  if (!options_.recordPath.empty()) {
    if (!recording_) recording_ = std::make_unique<Recording>(options_.recordPath);
    std::random_device rd;
    uint64_t seed = 0;
    while (seed == 0) seed = (static_cast<uint64_t>(rd()) << 32) | rd();
    const double wall = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    std::string error;
    if (!recording_->Begin(seed, wall, error)) {
      screen_.Note("vessa: " + error);
      return false;
    }
    c.manual_clock = 1;
    c.random_seed = seed;
    c.clock_start_utc = wall;
    c.net_sink = &HostApp::OnNetwork;
    c.net_user = this;
  }
  // Probing for a sound device makes the system's sound library write its complaints to stderr;
  // they go to the layer log with the rest, not across the user's screen.
  const bool quietProbe = audioOutput == "device" && logFile_;
  int savedStderr = -1;
  if (quietProbe) {
    std::fflush(stderr);
    savedStderr = dup(STDERR_FILENO);
    dup2(fileno(logFile_), STDERR_FILENO);
  }
  runtime_ = vessa_create(&c);
  if (quietProbe && savedStderr >= 0) {
    std::fflush(stderr);
    dup2(savedStderr, STDERR_FILENO);
    close(savedStderr);
  }
  if (runtime_) vessa_set_stage_sink(runtime_, &HostApp::OnStage, this);
  return runtime_ != nullptr;
}

void HostApp::Stop() {
  // The recording ends with the last frame: nothing raised while the runtime is taken down belongs
  // to a frame a replay would run.
  if (runtime_ && recording_) recording_->End(frameTime_);
  if (runtime_) vessa_destroy(runtime_);
  runtime_ = nullptr;
}

void HostApp::Frame() {
  if (!runtime_) return;
  if (!recording_) return vessa_frame(runtime_);
  // To the microsecond, as the line is written, so the replay runs the frame at this very time; and
  // never the same time twice, as a frame line names one frame.
  const double now = std::round(std::chrono::duration<double>(Clock::now() - createdAt_).count() * 1e6) / 1e6;
  frameTime_ = std::max(now, std::round((frameTime_ + 1e-6) * 1e6) / 1e6);
  RecordedEvent frame;
  frame.kind = RecordedEvent::Kind::Frame;
  frame.t = frameTime_;
  recording_->Write(frame);
  vessa_frame_at(runtime_, frameTime_);
}

void HostApp::OnNetwork(void* user, const vessa_net_event* event) {
  auto* self = static_cast<HostApp*>(user);
  if (!self->recording_) return;
  RecordedEvent e;
  e.kind = RecordedEvent::Kind::Network;
  e.t = self->frameTime_;
  e.source = self->SourceOf(event->url);
  e.connection = event->connection;
  e.type = event->type ? event->type : "";
  e.event = event->event ? event->event : "";
  if (event->data) e.data.assign(event->data, event->size);
  e.code = event->code;
  e.detail = event->detail ? event->detail : "";
  self->recording_->Write(e);
}

std::string HostApp::SourceOf(const char* url) const {
  // The address itself is not written down: the speech address carries a signature.
  const std::string_view address = url ? url : "";
  const auto matches = [address](const std::string& service) {
    const std::string_view base = std::string_view(service).substr(0, service.find('?'));
    return !base.empty() && address.substr(0, base.size()) == base;
  };
  if (matches(services_.wsUrl)) return "conversation";
  if (matches(services_.ttsUrl)) return "speech";
  if (matches(services_.backendUrl)) return "backend";
  return "network";
}

void HostApp::RecordInbound(RecordedEvent::Call call, const std::string& envelope, bool on) {
  if (!recording_) return;
  RecordedEvent e;
  e.kind = RecordedEvent::Kind::Inbound;
  e.t = frameTime_;
  e.call = call;
  e.envelope = envelope;
  e.on = on;
  recording_->Write(e);
}

void HostApp::OnEnvelope(void* user, const char* text) { static_cast<HostApp*>(user)->HandleEnvelope(text); }
void HostApp::OnLog(void* user, const char* text) { static_cast<HostApp*>(user)->HandleLog(text); }
void HostApp::OnStage(void* user, const char* question, const char* stage, double seconds) {
  static_cast<HostApp*>(user)->stageStats_.Add(question, stage, seconds);
}

void HostApp::HandleEnvelope(const std::string& text) {
  const auto out = printer_.Print(text);
  screen_.Show(out.lines, out.live);
  // What the host app answers. A sink may hand in envelopes: they are handled right after.
  if (out.action == "native_rec_get_init_data") {
    Deliver(InboundEnvelope::InitData(StartUpData()));
    // The assistant stays silent until the host reports its sound setting.
    SetMuted(options_.muted);
  } else if (out.page == "login_page") {
    screen_.Note("vessa: (the host's login page would open here: /login logs in)");
  } else if (out.action == "on_received_loading_finished") {
    if (!loadingFinishedAt_) loadingFinishedAt_ = Clock::now();
    if (chatVisible_) SetChatVisible(true);
  }
}

void HostApp::HandleLog(const char* text) {
  if (logFile_) {
    std::fputs(text, logFile_);
    std::fputc('\n', logFile_);
    std::fflush(logFile_);
  }
  if (options_.log) std::fprintf(stderr, "%s\n", text);
  // The socket's own log lines are the host's only view of the connection.
  if (std::strncmp(text, "Connected: ", 11) == 0) connected_ = true;
  if (std::strstr(text, "Audio output \"device\"") && std::strstr(text, "silent output")) deviceUnavailable_ = true;
}

InboundEnvelope::StartUp HostApp::StartUpData() const {
  InboundEnvelope::StartUp s;
  s.userId = options_.userId;
  s.baseUrl = services_.backendUrl;
  s.wsUrl = services_.wsUrl;
  s.userToken = token_;
  s.deviceId = RunnerOptions::kDeviceId;
  s.isReview = options_.review;
  return s;
}

void HostApp::Echo(const std::string& envelope) {
  if (options_.raw) {
    screen_.Note("> " + envelope);
    return;
  }
  boost::system::error_code ec;
  const json::value v = json::parse(envelope, ec);
  if (ec || !v.is_object()) return;
  const std::string action = Member(v.as_object(), "action");
  const std::string data = Member(v.as_object(), "data");
  std::string line = "> " + action;
  const json::value record = json::parse(data, ec);
  if (!ec && record.is_object()) {
    const auto& r = record.as_object();
    if (action == "native_send_init_data") {
      // The token itself is never shown.
      const std::string token = Member(r, "userToken");
      const std::string who = token.empty() ? "no token" : token == RunnerOptions::kGuestToken ? "guest" : "token given";
      line += " user " + Member(r, "userId") + " (" + who + "), conversation " + OrNone(Member(r, "wsUrl")) +
              ", backend " + OrNone(Member(r, "baseUrl"));
    } else if (action == "send_msg_from_app_new") {
      line += " " + Member(r, "messageText");
    } else if (action == "send_play_text") {
      line += " " + Member(r, "text");
    } else {
      line += " " + data;
    }
  } else if (!data.empty()) {
    line += " " + data;
  }
  screen_.Show({line}, printer_.live());
}

void HostApp::Deliver(const std::string& envelope) {
  if (!runtime_) return;
  Echo(envelope);
  RecordInbound(RecordedEvent::Call::Envelope, envelope, false);
  vessa_receive_from_host(runtime_, envelope.c_str());
}

std::string HostApp::Ask(const std::string& text) {
  const std::string id = InboundEnvelope::NewId();
  questions_.push_back(id);
  Deliver(InboundEnvelope::Question(text, id));
  return id;
}

void HostApp::SetChatVisible(bool visible) {
  chatVisible_ = visible;
  if (visible && !chatOpenedAt_) chatOpenedAt_ = Clock::now();
  Deliver(InboundEnvelope::Make("on_chat_visible_changed", visible ? "1" : "0"));
}

void HostApp::Login(const std::string& token) {
  token_ = token.empty() ? options_.token : token;
  Deliver(InboundEnvelope::InitData(StartUpData()));
}

void HostApp::Logout() {
  token_.clear();
  connected_ = false;
  Deliver(InboundEnvelope::InitData(StartUpData()));
}

void HostApp::SetMuted(bool muted) { Deliver(InboundEnvelope::Make("send_mute_status", muted ? "1" : "2")); }

void HostApp::SetPaused(bool paused) {
  if (!runtime_) return;
  screen_.Show({paused ? "> (app sent to the background)" : "> (app back in front)"}, printer_.live());
  RecordInbound(RecordedEvent::Call::Paused, {}, paused);
  vessa_set_paused(runtime_, paused ? 1 : 0);
}

void HostApp::SetReachable(bool reachable) {
  if (!runtime_) return;
  // The system's reachability changes first; then the host app passes the news on.
  RecordInbound(RecordedEvent::Call::Reachable, {}, reachable);
  vessa_set_reachable(runtime_, reachable ? 1 : 0);
  Deliver(InboundEnvelope::Make("action_send_network_reachable", reachable ? "1" : "0"));
}

bool HostApp::Replay(int number) {
  const auto* card = printer_.FindCard(number);
  if (!card || card->messageId.empty()) return false;
  Deliver(InboundEnvelope::PlayText(card->messageId, card->text));
  return true;
}

bool HostApp::Idle() const {
  if (!printer_.Playing().empty()) return false;
  for (const auto& id : questions_) {
    if (!printer_.Answered(id)) return false;
  }
  return true;
}

}  // namespace runner
