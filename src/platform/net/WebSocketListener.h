// What an owner of a WebSocket implements to hear its four events (see WebSocket::Listen).
// Main thread only.
#pragma once

#include <cstdint>
#include <string>

namespace engine {

struct WebSocketMessage;

class WebSocketListener {
 public:
  virtual void OnOpen() = 0;
  virtual void OnMessage(const WebSocketMessage& message) = 0;
  virtual void OnClose(uint16_t code, const std::string& reason) = 0;
  virtual void OnError(const std::string& message) = 0;

 protected:
  ~WebSocketListener() = default;
};

}  // namespace engine
