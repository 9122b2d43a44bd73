// Settings of one WebSocket connection, fixed when it is created. Plain data.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

namespace engine {

struct WebSocketOptions {
  // Resolve, TCP connect, TLS handshake and WebSocket handshake together must finish within this.
  std::chrono::milliseconds connectTimeout{10000};
  // How long a close may take (queued frames, the close handshake, TLS shutdown) before the socket
  // is dropped and the close is reported with 1006.
  std::chrono::milliseconds closeTimeout{5000};
  // A message larger than this fails the connection, so a hostile peer cannot exhaust memory.
  std::size_t maxMessageBytes = 16u * 1024u * 1024u;
  // Back-pressure on received messages: the next message is read only while fewer than these bytes
  // and messages have been handed to the main thread and not yet handled there. So at most the
  // bound plus one message is held; the peer is then held back by TCP flow control.
  std::size_t maxUnhandledBytes = 4u * 1024u * 1024u;
  std::size_t maxUnhandledMessages = 1024;
  std::string userAgent = "vessa";
};

}  // namespace engine
