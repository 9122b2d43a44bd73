/*
 * Keeps one connection to the speech service and passes its events to TTSCore. Connect swaps in a
 * new socket and subscribes to it; the open event makes TTSCore send its waiting text, text frames
 * go to its answer handling, and a close raises TTSCloseAction. Update ends a connection that
 * stays silent too long, measured from a timestamp that connecting, opening and received messages
 * renew.
 */
#include "speech/TTSWebSocketClient.h"

#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/net/IoThread.h"
#include "speech/TTSCore.h"

using engine::Log;
using engine::WebSocketState;

namespace WebTTS {
namespace {

// The signed query carries the authorization: never shown.
std::string WithoutQuery(const std::string& url) { return url.substr(0, url.find('?')); }

}  // namespace

const char* TTSWebSocketClient::StateName(WebSocketState state) {
  switch (state) {
    case WebSocketState::Connecting: return "Connecting";
    case WebSocketState::Open: return "Open";
    case WebSocketState::Closing: return "Closing";
    case WebSocketState::Closed: return "Closed";
  }
  return "Closed";
}

WebSocketState TTSWebSocketClient::State() {
  state = socket ? socket->state() : WebSocketState::Closed;
  return state;
}

void TTSWebSocketClient::Connect(const std::string& address_) {
  address = address_;
  // Outdates a failure still posted by an earlier call: one captured at generation 4 finds 5 and
  // does nothing, so only the newest attempt reports its close.
  ++generation_;
  opened_ = false;
  // The silence limit runs from here, so it also covers a connection attempt that never opens.
  lastActivity_ = engine().clock().realtimeSinceStartup();
  // Unsubscribed first, so the close of the socket let go here raises nothing.
  socketSub_.Reset();
  socket.reset();
  auto* io = engine::IoThread::Current();
  if (!io) {
    FailWithoutSocket("no network thread: the speech service cannot be reached");
    return;
  }
  socket = std::make_unique<engine::WebSocket>(*io, address);
  // Subscribed before connecting, so no event of the attempt is missed.
  socketSub_ = socket->Listen(*this);
  socket->Connect();
}

// Without a socket there is no event to wait for: the failure and its close are posted, so the
// caller's request finishes first, just as with a connection that fails on the I/O thread.
void TTSWebSocketClient::FailWithoutSocket(const std::string& message) {
  engine::Handle<TTSWebSocketClient> self(this);
  const uint64_t generation = generation_;
  engine().queue().Post([self, generation, message] {
    // The handle is tested first because this object may be gone by the time the queue runs the
    // post.
    if (!self || self->generation_ != generation) return;
    self->OnError(message);
    self->OnClose(engine::WebSocket::kAbnormalClosure, "");
  });
}

void TTSWebSocketClient::Send(const std::string& text) {
  if (State() != WebSocketState::Open) return;
  socket->Send(text);
}

void TTSWebSocketClient::Send(std::span<const uint8_t> bytes) {
  if (State() != WebSocketState::Open) return;
  socket->SendBinary(std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

void TTSWebSocketClient::CloseWebSocket() {
  if (socket && socket->state() != WebSocketState::Closed) socket->Close();
}

void TTSWebSocketClient::Update() {
  if (!socket) return;
  const WebSocketState now = socket->state();
  // A socket already closing or closed is not timed.
  if (now != WebSocketState::Connecting && now != WebSocketState::Open) return;
  const double real = engine().clock().realtimeSinceStartup();
  if (real - lastActivity_ < requestTimeout) return;
  // Starts a new period, so the error is not logged again on the next update if the socket still
  // counts as open.
  lastActivity_ = real;
  OnError("the speech service did not answer within " + std::to_string(static_cast<int>(requestTimeout)) + " s");
  CloseWebSocket();
}

void TTSWebSocketClient::OnOpen() {
  opened_ = true;
  lastActivity_ = engine().clock().realtimeSinceStartup();
  Log::Info("Connected: " + WithoutQuery(address));
  if (auto* core = TTSCore::Instance()) core->SendAgainText();
}

void TTSWebSocketClient::OnMessage(const engine::WebSocketMessage& message) {
  lastActivity_ = engine().clock().realtimeSinceStartup();
  // Binary messages count as activity but are only logged; answers are read from text frames.
  if (message.binary) {
    if (Log::Enabled()) {
      Log::Info("Receive Bytes (" + std::to_string(message.data.size()) + "): " + engine::WebSocket::HexPrefix(message.data));
    }
    return;
  }
  if (auto* core = TTSCore::Instance()) core->HandleAnswerFrame(message.data);
}

void TTSWebSocketClient::OnClose(uint16_t code, const std::string& reason) {
  Log::Info("Closed: StatusCode: " + std::to_string(code) + ", Reason: " + reason);
  TTSCore::TTSCloseAction.Raise();
}

void TTSWebSocketClient::OnError(const std::string& message) { Log::Info("Error: " + message); }

void TTSWebSocketClient::OnApplicationQuit() { CloseWebSocket(); }

void TTSWebSocketClient::OnDestroy() {
  // Dropped before the socket, so letting it go calls no handler on an object being destroyed.
  socketSub_.Reset();
  socket.reset();
  ComponentSingleton<TTSWebSocketClient>::OnDestroy();
}

}  // namespace WebTTS
