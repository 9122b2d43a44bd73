// The speech service's socket: one connection per speech request (connect, one request frame,
// audio frames, close after the last one). It hands every text frame to TTSCore and raises
// TTSCore::TTSCloseAction on every close. A connection that fails (refused handshake, network
// error, no answer within requestTimeout seconds) still ends in that close, so the speech queue
// always moves on. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "foundation/ComponentSingleton.h"
#include "platform/Subscription.h"
#include "platform/net/WebSocket.h"

namespace WebTTS {

class TTSWebSocketClient : public Tool::Util::ComponentSingleton<TTSWebSocketClient>, private engine::WebSocketListener {
 public:
  // The signed URL of the last connection; "" before the first.
  std::string address;
  // The current connection; absent before the first.
  std::unique_ptr<engine::WebSocket> socket;
  // The state read last by State().
  engine::WebSocketState state = engine::WebSocketState::Closed;
  // Real seconds a connection may go without any sign of life (opening, a frame) before it is
  // given up and closed.
  double requestTimeout = 10;

  // The connection's ready state, Closed without a socket; also stored in `state`.
  engine::WebSocketState State();
  // A new connection to `address`. The previous socket is let go: one still opening is aborted,
  // an open one is closed ("going away") without waiting for the service, and none of its later
  // events arrives.
  void Connect(const std::string& address);
  // One text frame, only while the state is Open; otherwise dropped silently.
  void Send(const std::string& text);
  // One binary frame, under the same rule.
  void Send(std::span<const uint8_t> bytes);
  void CloseWebSocket();
  // Whether the current connection ever opened (a closed one keeps the answer until the next
  // Connect). A connection that never opened carried no request.
  bool LastConnectionOpened() const { return opened_; }

  // The state's name as log lines show it: "Connecting", "Open", "Closing" or "Closed".
  static const char* StateName(engine::WebSocketState state);

  void Update() override;
  void OnApplicationQuit() override;
  void OnDestroy() override;

 private:
  void OnOpen() override;
  void OnMessage(const engine::WebSocketMessage& message) override;
  void OnClose(uint16_t code, const std::string& reason) override;
  void OnError(const std::string& message) override;
  // The close path of a connection that could not even be created.
  void FailWithoutSocket(const std::string& message);

  engine::Subscription socketSub_;
  bool opened_ = false;
  // Real time of the last sign of life of the current connection.
  double lastActivity_ = 0;
  // Counts Connect calls, so a failure posted for an earlier one is not applied to a later one.
  uint64_t generation_ = 0;
};

}  // namespace WebTTS
