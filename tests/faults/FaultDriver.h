// Runs one fault schedule against the whole layer: a manual-clock runtime (the real main scene, as a
// host embeds it) talking to a loopback conversation server and a loopback speech service. Before
// the clock moves, the driver pumps frames until the I/O the last step started has settled (every
// frame sent either way has arrived, no connection is half open or half closed, no speech request
// is under way unless its answers are held), so a seed replays the same way; a "hasty" event skips
// that wait on purpose. After the events the faults stop, the servers answer normally and the clock
// runs on; the outcome is what FaultInvariants judges.
// Main thread only; one driver at a time (a runtime is one per process).
#pragma once

#include <boost/json.hpp>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "FaultOutcome.h"
#include "FaultSchedule.h"
#include "conversation/WebSocketClient.h"
#include "host/Runtime.h"
#include "replies/SocketMsgDistribute.h"
#include "speech/TTSWebSocketClient.h"
#include "support/LoopbackSpeechService.h"
#include "support/LoopbackWebSocketServer.h"

namespace faults {

class FaultDriver {
 public:
  // The bound of one settling wait on loopback I/O (wall time).
  static constexpr std::chrono::milliseconds kSettleLimit{3000};
  // After the faults stop: by then one announced connection is open, and every started message has
  // ended; then the clock runs until kRunOn without a further connection.
  static constexpr double kConnectionBound = 15;
  static constexpr double kPlayBound = 30;
  static constexpr double kRunOn = 40;

  explicit FaultDriver(const FaultSchedule& schedule) : schedule_(schedule) {}
  ~FaultDriver() {
    if (rt_) host::Runtime::Destroy(rt_);
  }
  FaultDriver(const FaultDriver&) = delete;
  FaultDriver& operator=(const FaultDriver&) = delete;

  // Returns false when the runtime could not be set up (the trace says why).
  bool Run();

  const FaultOutcome& outcome() const { return outcome_; }
  const std::string& trace() const { return trace_; }

 private:
  using Server = test::LoopbackWebSocketServer;

  static inline const test::LoopbackSpeechService::Account kAccount{
      "5f3a9c01", "0a1b2c3d4e5f60718293a4b5c6d7e8f9", "Zm9vYmFyK2Jhei9xdXV4PXNlY3JldDEy"};

  // ---- the runtime ----
  static void HostSink(void* user, const char* text) { static_cast<FaultDriver*>(user)->OnHost(text); }
  static void LogSink(void* user, const char* text) { static_cast<FaultDriver*>(user)->OnLog(text); }
  void OnHost(const std::string& text);
  void OnLog(const std::string& line);
  void Envelope(const std::string& action, const std::string& data) {
    boost::json::object o{{"action", action}, {"data", data}};
    rt_->ReceiveFromHost(boost::json::serialize(o));
  }

  // ---- time ----
  void Step(double seconds);
  void RunFor(double seconds, bool settleLast);
  bool Settle();
  // Empty when nothing is under way; else what still is.
  std::string Unsettled();
  void WaitForReconnect();
  // Polls without running frames (the app is suspended) until `done` or the bound.
  template <class F>
  bool Poll(F done) {
    const auto end = std::chrono::steady_clock::now() + kSettleLimit;
    while (!done()) {
      if (std::chrono::steady_clock::now() >= end) return false;
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return true;
  }

  // ---- the servers ----
  int CurrentConnection() const {
    const auto opened = conv_.openedConnections();
    return opened.empty() ? 0 : opened.back();
  }
  bool Ended(int connection) const {
    for (const auto& e : conv_.endings()) {
      if (e.connection == connection) return true;
    }
    return false;
  }
  size_t Pushed(int connection) {
    std::lock_guard lock(pushedMutex_);
    return pushed_[connection];
  }
  void Push(const std::string& data, bool binary = false);
  // A reply to the user: sent on the open connection, or kept until the next one is announced.
  void Reply(std::string data);
  void FlushOutbox();
  void Break(int connection, bool abort, unsigned code);
  ConnectionView View() const;

  // ---- the phases of a run ----
  bool StartUp();
  void RunEvents();
  void RunOn();
  void Gather();

  // ---- events ----
  void Apply(const FaultEvent& e);
  void SendAnswer(const FaultEvent& e);
  void StopFaults();
  void Note(const std::string& text);

  const FaultSchedule& schedule_;
  FaultOutcome outcome_;
  std::string trace_;

  // Shared with the conversation server's responder, so declared before the server (which stops
  // its thread first when the driver goes).
  std::mutex pushedMutex_;
  std::map<int, size_t> pushed_;    // frames sent to a connection, by the test or the responder
  std::map<int, size_t> answered_;  // heartbeats answered on a connection
  Server conv_;
  test::LoopbackSpeechService speech_{kAccount};

  host::Runtime* rt_ = nullptr;
  std::chrono::system_clock::time_point start_;
  double now_ = 0;
  std::string convUrl_;
  std::vector<std::string> configText_;

  // The conversation client's current socket, counted from its log.
  size_t clientOpens_ = 0;
  size_t sentSinceOpen_ = 0;
  size_t receivedSinceOpen_ = 0;
  size_t sendConnects_ = 0;
  std::vector<int> pendingEnds_;
  std::vector<std::string> outbox_;
  int replies_ = 0;

  bool heartbeatsOff_ = false, held_ = false, background_ = false, reachOff_ = false;
};

// ---- implementation ----

inline void FaultDriver::Note(const std::string& text) {
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "[t=%7.2f] ", now_);
  trace_ += stamp + text + "\n";
}

inline void FaultDriver::OnHost(const std::string& text) {
  static const std::string kPlay = R"({"action":"on_received_play_status_changed")";
  if (text.compare(0, kPlay.size(), kPlay) != 0) return;
  const auto envelope = boost::json::parse(text).as_object();
  const auto data = boost::json::parse(envelope.at("data").as_string()).as_object();
  PlayStatus status{now_, std::string(data.at("messageId").as_string()), std::string(data.at("playStatus").as_string())};
  Note("  play status " + status.messageId + " -> " + status.status);
  outcome_.plays.push_back(std::move(status));
}

inline void FaultDriver::OnLog(const std::string& line) {
  outcome_.logLines.push_back(line);
  auto has = [&](const char* what) { return line.find(what) != std::string::npos; };
  if (line.rfind("SendMessage: ", 0) == 0) {
    auto* client = WebSocketClient::Instance();
    // The line follows the send; what the socket took while open reaches the server.
    if (client && client->State() == WebSocketClient::State_t::Open) ++sentSinceOpen_;
    return;
  }
  if (line.rfind("Receive: ", 0) == 0 || line.rfind("Receive Bytes (", 0) == 0) {
    ++receivedSinceOpen_;
    return;
  }
  if (line.rfind("Connected: " + convUrl_, 0) == 0) {
    ++clientOpens_;
    sentSinceOpen_ = 0;
    receivedSinceOpen_ = 0;
  }
  if (line == "Send Connect") ++sendConnects_;
  if (has("Connected: ") || has("Closed: ") || has("Error: ") || line == "Send Connect" || line == "ReConnect" ||
      has("语音合成失败") || has("not spoken") || has("程序暂停") || has("程序恢复")) {
    Note("  log: " + line.substr(0, 120));
  }
}

inline void FaultDriver::Step(double seconds) {
  now_ += seconds;
  speech_.SetNow(start_ + std::chrono::duration_cast<std::chrono::system_clock::duration>(
                              std::chrono::duration<double>(now_)));
  rt_->FrameAt(now_);
}

inline void FaultDriver::RunFor(double seconds, bool settleLast) {
  const double end = now_ + seconds;
  while (now_ + 1e-9 < end) {
    const double left = end - now_;
    Step(left < kFrameStep ? left : kFrameStep);
    if (now_ + 1e-9 < end || settleLast) Settle();
  }
}

inline std::string FaultDriver::Unsettled() {
  if (rt_->engine().queue().pending() != 0) return "main-thread queue not empty";
  for (int c : pendingEnds_) {
    if (!Ended(c)) return "server has not ended connection " + std::to_string(c);
  }
  auto* client = WebSocketClient::Instance();
  const auto state = client ? client->State() : WebSocketClient::State_t::Closed;
  if (state == WebSocketClient::State_t::Connecting) return "conversation socket connecting";
  if (state == WebSocketClient::State_t::Closing) return "conversation socket closing";
  if (state == WebSocketClient::State_t::Open) {
    const auto opened = conv_.openedConnections();
    // The client may see its open before the server has recorded it.
    if (opened.size() < clientOpens_) return "server has not recorded the open yet";
    // The client's socket is the server's latest one when both have counted the same opens.
    if (opened.size() == clientOpens_) {
      const int c = opened.back();
      if (Ended(c)) return "server ended connection " + std::to_string(c) + ", client still open";
      if (conv_.frameCount(c) < sentSinceOpen_) return "client frames on their way to the server";
      if (receivedSinceOpen_ < Pushed(c)) return "server frames on their way to the client";
    }
  }
  auto* speech = WebTTS::TTSWebSocketClient::Instance();
  const auto speechState = speech ? speech->State() : engine::WebSocketState::Closed;
  if (speechState == engine::WebSocketState::Closed) return "";
  if (speechState == engine::WebSocketState::Open && speech_.heldCount() > 0) return "";
  return "speech request under way";
}

inline bool FaultDriver::Settle() {
  const auto end = std::chrono::steady_clock::now() + kSettleLimit;
  for (;;) {
    rt_->FrameAt(now_);
    const std::string why = Unsettled();
    if (why.empty()) {
      pendingEnds_.clear();
      return true;
    }
    if (std::chrono::steady_clock::now() >= end) {
      ++outcome_.unsettled;
      Note("  unsettled after " + std::to_string(kSettleLimit.count()) + " ms: " + why);
      pendingEnds_.clear();
      return false;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
}

inline void FaultDriver::WaitForReconnect() {
  const size_t before = sendConnects_;
  const double end = now_ + 12;
  while (now_ < end) {
    Step(kFrameStep);
    if (sendConnects_ > before) return;  // applied in this very frame, before the attempt settles
    Settle();
  }
  Note("  no reconnect within 12 s");
}

inline void FaultDriver::Reply(std::string data) {
  const int c = CurrentConnection();
  if (c == 0 || Ended(c) || !outbox_.empty()) {
    Note("  (no open connection: the server keeps the reply for the next one)");
    outbox_.push_back(std::move(data));
    return;
  }
  Push(data);
}

inline void FaultDriver::FlushOutbox() {
  if (outbox_.empty()) return;
  const ConnectionView v = View();
  if (v.open.size() != 1 || !v.unannounced.empty() || v.open.front() != CurrentConnection()) return;
  Note("  the server sends the " + std::to_string(outbox_.size()) + " replies it kept on connection " +
       std::to_string(v.open.front()));
  for (auto& data : outbox_) Push(data);
  outbox_.clear();
}

inline void FaultDriver::Push(const std::string& data, bool binary) {
  const int c = CurrentConnection();
  if (c == 0) {
    Note("  (no connection to send on)");
    return;
  }
  if (Ended(c)) Note("  (connection " + std::to_string(c) + " has ended: the frame is lost)");
  {
    std::lock_guard lock(pushedMutex_);
    ++pushed_[c];
  }
  conv_.Push(c, data, binary);
}

inline void FaultDriver::Break(int connection, bool abort, unsigned code) {
  if (connection == 0 || Ended(connection) || outcome_.broken.count(connection)) {
    Note("  (no open connection to break)");
    return;
  }
  outcome_.broken.insert(connection);
  pendingEnds_.push_back(connection);
  if (abort) {
    conv_.AbortConnection(connection);
  } else {
    conv_.CloseConnection(connection, static_cast<uint16_t>(code), "bye");
  }
}

inline ConnectionView FaultDriver::View() const {
  ConnectionView v;
  v.time = now_;
  v.accepted = conv_.acceptedCount();
  const auto endings = conv_.endings();
  v.endings = endings.size();
  const auto frames = conv_.frames();
  for (int c : conv_.openedConnections()) {
    bool ended = false;
    for (const auto& e : endings) ended = ended || e.connection == c;
    if (ended) continue;
    v.open.push_back(c);
    bool connect = false, online = false;
    for (const auto& f : frames) {
      if (f.connection != c) continue;
      connect = connect || f.data.rfind(R"({"msgType":1,)", 0) == 0;
      online = online || (f.data.rfind(R"({"msgType":11,)", 0) == 0 && f.data.find("用户上线") != std::string::npos);
    }
    if (!connect || !online) v.unannounced.push_back(c);
  }
  return v;
}

inline void FaultDriver::SendAnswer(const FaultEvent& e) {
  auto item = [&](const Chunk& c) {
    boost::json::object data{{"id", e.id}, {"content", c.content}, {"isStart", c.isStart}, {"isEnd", c.isEnd},
                             {"questionId", e.questionId}};
    return boost::json::object{{"type", "LLM文本"}, {"data", data}};
  };
  auto reply = [&](boost::json::array items) {
    boost::json::object frame{{"msgType", 3}, {"replyId", "r" + std::to_string(++replies_)}, {"msgData", items}};
    Reply(boost::json::serialize(frame));
  };
  if (e.oneFrame) {
    boost::json::array items;
    for (const auto& c : e.chunks) items.push_back(item(c));
    reply(std::move(items));
  } else {
    for (const auto& c : e.chunks) reply(boost::json::array{item(c)});
  }
}

inline void FaultDriver::Apply(const FaultEvent& e) {
  switch (e.kind) {
    case EventKind::Question: {
      boost::json::object q{{"messageText", e.text}, {"questionId", e.id}};
      Envelope("send_msg_from_app_new", boost::json::serialize(q));
      break;
    }
    case EventKind::Answer:
      SendAnswer(e);
      break;
    case EventKind::WholeText: {
      boost::json::object data{{"content", e.text}, {"questionId", e.questionId}};
      boost::json::object item{{"type", "文本"}, {"data", data}};
      boost::json::object frame{{"msgType", 3}, {"replyId", "r" + std::to_string(++replies_)},
                                {"msgData", boost::json::array{item}}};
      Reply(boost::json::serialize(frame));
      break;
    }
    case EventKind::HeartbeatsOff:
    case EventKind::HeartbeatsOn:
      heartbeatsOff_ = e.kind == EventKind::HeartbeatsOff;
      conv_.SetAnswering(!heartbeatsOff_);
      break;
    case EventKind::ServerClose:
      Break(CurrentConnection(), false, e.code);
      break;
    case EventKind::ServerAbort:
      Break(CurrentConnection(), true, 0);
      break;
    case EventKind::Garbage: {
      static const std::vector<std::string> kGarbage{
          "not json", R"({"msgType":)", "[1,2,3]", R"({"msgType":"x"})", R"({"msgType":3,"msgData":"oops"})",
          R"({"msgType":3,"msgData":[{"type":"LLM文本","data":{"id":5,"content":[]}}]})",
          R"({"msgType":3,"replyId":7,"msgData":[{"type":"文本"}]})", R"({"msgType":1e10})"};
      if (e.variant < static_cast<int>(kGarbage.size())) {
        Push(kGarbage[static_cast<size_t>(e.variant)]);
      } else if (e.variant == 8) {
        Push(R"({"msgType":3,"userToken":")" + schedule_.token + R"(","msgData":[]})");
      } else {
        Push(std::string("\x00\xff\xfe garbage \x80\x81", 15), true);
      }
      break;
    }
    case EventKind::BigFrame:
      if (e.variant == 0) {
        Push(std::string(1 << 20, 'x'));
      } else if (e.variant == 1) {
        Push(std::string(1 << 20, '\x7f'), true);
      } else {
        std::string content;
        for (int i = 0; i < (1 << 20) / 3; ++i) content += "长";
        boost::json::object data{{"content", content}, {"questionId", ""}};
        boost::json::object item{{"type", "文本"}, {"data", data}};
        boost::json::object frame{{"msgType", 3}, {"msgData", boost::json::array{item}}};
        Push(boost::json::serialize(frame));
      }
      break;
    case EventKind::SpeechRefuse:
      speech_.RefuseNextHandshakes(static_cast<size_t>(e.count), e.code);
      break;
    case EventKind::SpeechFail:
      speech_.FailNextRequests(static_cast<size_t>(e.count), static_cast<int>(e.code));
      break;
    case EventKind::SpeechHold:
      held_ = true;
      speech_.HoldAnswers(true);
      break;
    case EventKind::SpeechRelease:
      held_ = false;
      speech_.HoldAnswers(false);
      speech_.ReleaseAnswers();
      break;
    case EventKind::PlayText: {
      boost::json::object p{{"messageId", e.id}, {"text", e.text}};
      Envelope("send_play_text", boost::json::serialize(p));
      break;
    }
    case EventKind::Background:
      background_ = true;
      rt_->SetPaused(true);
      break;
    case EventKind::Return:
      background_ = false;
      rt_->SetPaused(false);
      break;
    case EventKind::Suspend: {
      rt_->SetPaused(true);
      // The I/O goes on while no frame runs: wait until what the server did has reached the queue.
      auto& queue = rt_->engine().queue();
      const size_t before = queue.pending();
      const int c = CurrentConnection();
      const bool live = c != 0 && !Ended(c);
      if (!live && e.during != EventKind::HeartbeatsOff && e.during != EventKind::Wait) {
        Note("  (no open connection while suspended)");
      } else if (e.during == EventKind::ServerClose || e.during == EventKind::ServerAbort) {
        Break(c, e.during == EventKind::ServerAbort, 1001);
        if (!Poll([&] { return Ended(c); }) || !Poll([&] { return queue.pending() > before; })) {
          Note("  the break did not reach the client while suspended");
        }
        pendingEnds_.clear();
      } else if (e.during == EventKind::Garbage) {
        Push("not json");
        if (!Poll([&] { return queue.pending() > before; })) Note("  the frame did not reach the client while suspended");
      } else if (e.during == EventKind::HeartbeatsOff) {
        heartbeatsOff_ = true;
        conv_.SetAnswering(false);
      }
      // The return comes as a host's lifecycle callback does, from another thread: it is handled
      // at the start of the first frame, once that frame has taken the clock's jump.
      std::thread([this] { rt_->SetPaused(false); }).join();
      Step(e.jump);
      break;
    }
    case EventKind::ReachOff:
      reachOff_ = true;
      rt_->SetReachable(false);
      Envelope("action_send_network_reachable", "0");
      break;
    case EventKind::ReachOn:
      reachOff_ = false;
      rt_->SetReachable(true);
      Envelope("action_send_network_reachable", "1");
      break;
    case EventKind::Wait:
      break;
  }
}

inline void FaultDriver::StopFaults() {
  Note("faults stop: the servers answer normally, the app is in front, the network is back");
  conv_.SetAnswering(true);
  speech_.RefuseNextHandshakes(0, 0);
  speech_.FailNextRequests(0);
  speech_.HoldAnswers(false);
  speech_.ReleaseAnswers();
  if (background_) rt_->SetPaused(false);
  if (reachOff_) {
    rt_->SetReachable(true);
    Envelope("action_send_network_reachable", "1");
  }
  Settle();
}

inline bool FaultDriver::StartUp() {
  Note("seed " + std::to_string(schedule_.seed));
  // Heartbeats are answered unless the schedule says otherwise; every answer is counted.
  conv_.SetResponder([this](const Server::Frame& f) {
    std::vector<Server::Frame> out;
    if (f.data.rfind(R"({"msgType":4,)", 0) == 0) {
      out.push_back({0, R"({"msgType":4})", false});
      std::lock_guard lock(pushedMutex_);
      ++pushed_[f.connection];
      ++answered_[f.connection];
    }
    return out;
  });
  // 1 ms of audio per character: long answers play in a short while of clock.
  speech_.SetSamplesPerCharacter(16);
  conv_.SetLowLatency(true);
  speech_.server().SetLowLatency(true);
  convUrl_ = conv_.Url("/ws");

  configText_ = {speech_.Url(), kAccount.appId, kAccount.apiKey, kAccount.apiSecret, "FaultPhone"};
  vessa_config c{};
  c.struct_size = sizeof(vessa_config);
  c.tts_url = configText_[0].c_str();
  c.tts_app_id = configText_[1].c_str();
  c.tts_api_key = configText_[2].c_str();
  c.tts_api_secret = configText_[3].c_str();
  c.device_model = configText_[4].c_str();
  // The schedules are about the network: the runtime gets a folder without bundles, so start-up
  // ends without an avatar (the loader's own fallback) and no cloth is simulated in every frame
  // of a long schedule. The start-up with the real bundles has tests of its own (tests/capi).
  static const std::string noBundles = [] {
    const std::string dir = std::string(VESSA_BINARY_DIR) + "/tests/no-bundles";
    std::filesystem::create_directories(dir);
    return dir;
  }();
  c.streaming_assets_dir = noBundles.c_str();
  c.manual_clock = 1;
  c.host_sink = HostSink;
  c.host_user = this;
  c.log_sink = LogSink;
  c.log_user = this;
  start_ = std::chrono::system_clock::now();
  speech_.SetNow(start_);
  rt_ = host::Runtime::Create(&c);
  if (!rt_) {
    Note("the runtime could not be created");
    return false;
  }
  Step(0.02);
  // A first init without token, then the login with the token, chat open, sound on.
  Envelope("native_send_init_data", R"({"userId":"u1","deviceId":"d1","userToken":""})");
  const std::string address = schedule_.tokenInAddress ? convUrl_ + "?userToken=" + schedule_.token : convUrl_;
  boost::json::object init{{"userId", "u1"}, {"deviceId", "d1"}, {"wsUrl", address},
                           {"userToken", schedule_.token}, {"buildType", "debug"}};
  Envelope("native_send_init_data", boost::json::serialize(init));
  Envelope("on_chat_visible_changed", "1");
  Envelope("send_mute_status", "2");
  Settle();
  RunFor(1.5, true);
  const ConnectionView first = View();
  if (first.open.size() != 1 || !first.unannounced.empty()) {
    Note("the first connection did not open and announce itself");
    return false;
  }
  Note("start-up done: connection " + std::to_string(first.open.front()) + " open and announced");
  return true;
}

inline void FaultDriver::RunEvents() {
  const auto& events = schedule_.events;
  for (size_t i = 0; i < events.size(); ++i) {
    const FaultEvent& e = events[i];
    if (e.atReconnect) {
      WaitForReconnect();
    } else if (!e.hasty) {
      Settle();
    }
    if (!e.hasty && !outbox_.empty()) {
      FlushOutbox();
      Settle();
    }
    Note(e.Describe());
    Apply(e);
    const bool nextHasty = i + 1 < events.size() && (events[i + 1].hasty || events[i + 1].atReconnect);
    RunFor(e.gap, !nextHasty);
  }
}

inline void FaultDriver::RunOn() {
  outcome_.stopTime = now_;
  outcome_.playCheck = now_ + kPlayBound;
  bool finished = schedule_.finish.empty();
  bool boundSeen = false;
  bool playsTaken = false;
  std::vector<PlayStatus> playsAtCheck;
  while (now_ < outcome_.stopTime + kRunOn - 1e-9) {
    Step(kFrameStep);
    Settle();
    FlushOutbox();
    auto* client = WebSocketClient::Instance();
    if (!finished && client && client->State() == WebSocketClient::State_t::Open) {
      const ConnectionView v = View();
      if (v.open.size() == 1 && v.unannounced.empty()) {
        Note("the server finishes the streams it started");
        for (const auto& f : schedule_.finish) {
          Note(f.Describe());
          SendAnswer(f);
        }
        finished = true;
        Settle();
      }
    }
    if (!boundSeen && now_ >= outcome_.stopTime + kConnectionBound - 1e-9) {
      outcome_.atBound = View();
      boundSeen = true;
    }
    if (!playsTaken && now_ >= outcome_.playCheck - 1e-9) {
      playsAtCheck = outcome_.plays;
      playsTaken = true;
      if (SocketMsgDistribute::Exists()) {
        for (const auto& [id, stream] : SocketMsgDistribute::Instance().GPTStridDict) {
          if (!stream.isEnd) outcome_.unendedStreams.insert(id);
        }
      }
      for (const auto& id : outcome_.unendedStreams) Note("stream " + id + " never got its end (lost with a connection)");
    }
  }
  outcome_.atEnd = View();
  if (playsTaken) outcome_.plays = std::move(playsAtCheck);
}

inline void FaultDriver::Gather() {
  // A heartbeat the server did not answer is a break the client must mend once.
  std::map<int, size_t> heartbeats;
  for (const auto& f : conv_.frames()) {
    if (f.data.rfind(R"({"msgType":4,)", 0) == 0) ++heartbeats[f.connection];
  }
  {
    std::lock_guard lock(pushedMutex_);
    for (const auto& [connection, count] : heartbeats) {
      if (count > answered_[connection]) outcome_.broken.insert(connection);
    }
  }
  outcome_.secrets = {schedule_.token, kAccount.apiSecret, "YXBpX2tleT0i" /* Base64 of api_key=" */, "api_key="};
  for (const auto& h : speech_.server().handshakes()) {
    const size_t at = h.target.find("authorization=");
    if (at == std::string::npos) continue;
    const size_t from = at + std::string("authorization=").size();
    const std::string raw = h.target.substr(from, h.target.find('&', from) - from);
    outcome_.smallLineSecrets.push_back(raw);
    outcome_.smallLineSecrets.push_back(test::LoopbackSpeechService::DecodeQueryValue(raw));
  }
  for (const auto& v : speech_.verdicts()) {
    if (!v.signature.empty()) outcome_.smallLineSecrets.push_back(v.signature);
  }
}

inline bool FaultDriver::Run() {
  if (!StartUp()) return false;
  RunEvents();
  StopFaults();
  RunOn();
  Gather();
  host::Runtime::Destroy(rt_);
  rt_ = nullptr;
  return true;
}

}  // namespace faults
