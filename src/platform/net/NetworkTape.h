// What the network handed the main thread, as a tape: every WebSocket event and web request outcome
// the runtime raises can be shown to an observer (a recording), and in replay no socket is opened at
// all: the events are fed in from a recording and raised on the connection they name.
//
// Connections are numbered 1, 2, ... in the order they start (WebSocket::Connect, WebRequest::Send)
// within one runtime; a runtime that makes the same choices at the same times numbers them alike,
// which is what lets a fed event find its connection. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace engine {

struct NetworkEvent {
  uint64_t connection = 0;
  std::string type;   // "websocket" or "http"
  std::string url;    // empty when fed
  // WebSocket: "open", "text", "binary", "error", "close"; web request: "success",
  // "connection_error", "protocol_error".
  std::string event;
  std::string data;    // a message's bytes, a response body
  int code = 0;        // a close code, an HTTP status
  std::string detail;  // a close reason, an error text
};

class NetworkTape {
 public:
  using Observer = std::function<void(const NetworkEvent&)>;
  using Handler = std::function<void(const NetworkEvent&)>;

  static void SetObserver(Observer observer);
  static bool Observing();
  static void Observe(const NetworkEvent& event);

  static void SetReplaying(bool replaying);
  static bool Replaying();

  // The number of the connection starting now.
  static uint64_t Begin();
  // Replay: the events fed for this connection go to `handler`, those fed before it started at once.
  static void Attach(uint64_t connection, Handler handler);
  static void Detach(uint64_t connection);
  // Replay: one event for its connection. One for a connection not started yet is held until it
  // starts; one for a connection that has ended is dropped.
  static void Feed(NetworkEvent event);
};

}  // namespace engine
