// A WebSocket client connection (ws:// or wss://) with a ready state and open, message, close and
// error events. The connection runs on the runtime's I/O thread; every event is posted to the
// main-thread queue and raised there, in order. A failure raises the error event and then the close
// event, so a caller always sees a close. Once this object is destroyed none of its pending events
// is raised; destroying it closes the connection without waiting. Received messages are read only as
// fast as the main thread handles them (see WebSocketOptions::maxUnhandledBytes). Main thread only.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/Event.h"
#include "platform/MainThreadQueue.h"
#include "platform/net/WebSocketListener.h"
#include "platform/net/WebSocketOptions.h"

namespace engine {

class IoThread;
class WebSocketSession;
struct NetworkEvent;

enum class WebSocketState { Connecting = 0, Open = 1, Closing = 2, Closed = 3 };

struct WebSocketMessage {
  std::string data;
  bool binary = false;
};

class WebSocket {
 public:
  static constexpr uint16_t kNormalClosure = 1000;
  // The code a close event carries when the connection ended without a close frame.
  static constexpr uint16_t kAbnormalClosure = 1006;

  WebSocket(IoThread& io, std::string url, WebSocketOptions options = {});
  ~WebSocket();
  WebSocket(const WebSocket&) = delete;
  WebSocket& operator=(const WebSocket&) = delete;

  const std::string& url() const { return url_; }
  // A number no other WebSocket of this run has, so an owner can tell a connection from its successor.
  uint64_t id() const { return id_; }
  // Connecting from construction until the open or close event is raised.
  WebSocketState state() const { return state_; }

  // Starts connecting; the outcome arrives as events. Only the first call does anything.
  void Connect();
  // Queued in order while the state is Open; otherwise dropped, returning false.
  bool Send(std::string text);
  bool SendBinary(std::string bytes);
  // Starts the close handshake once the queued frames are sent. Before the connection is open it
  // abandons the attempt: only a close event (1006) follows. Codes that may not be sent are
  // replaced by 1000; the reason is cut to the 123 bytes a close frame holds.
  void Close(uint16_t code = kNormalClosure, std::string reason = {});

  Event<void()> OnOpen;
  Event<void(const WebSocketMessage& message)> OnMessage;
  Event<void(uint16_t code, const std::string& reason)> OnClose;
  Event<void(const std::string& message)> OnError;

  // Bytes of received messages waiting in the main-thread queue for their message event. Reading
  // pauses while this reaches WebSocketOptions::maxUnhandledBytes (or the message bound), so it stays
  // below that bound plus one message.
  std::size_t unhandledBytes() const { return link_->unhandledBytes.load(std::memory_order_relaxed); }

  // Subscribes the listener to all four events at once; resetting the subscription ends all four.
  Subscription Listen(WebSocketListener& listener);

  // How a binary frame shows in a log line: its first 32 bytes in hex, then "..." if more follow.
  // Always valid UTF-8, and bounded whatever the frame's size.
  static std::string HexPrefix(std::string_view bytes);

 private:
  // Shared with the closures in flight; `owner` is cleared when this object goes, so a closure
  // that runs later finds no one to raise events on.
  // `session` is set once connecting starts; each handled or dropped message is reported to it.
  struct Link {
    WebSocket* owner = nullptr;
    std::weak_ptr<WebSocketSession> session;
    std::weak_ptr<const void> ioLifetime;
    std::atomic<std::size_t> unhandledBytes{0};
  };
  // Runs on the main thread for each received message, also when no one is left to hear it.
  static void Deliver(const std::shared_ptr<Link>& link, const WebSocketMessage& message);

  // Replay: raises a fed event as the session's callbacks would.
  static void Replay(MainThreadQueue* queue, const std::shared_ptr<Link>& link, const NetworkEvent& event);
  // Shows a raised event to the network tape's observer.
  void Tape(const char* event, std::string_view data = {}, int code = 0, std::string_view detail = {}) const;

  bool Queue(std::string data, bool binary);
  void PostFailure(std::string message);
  void HandleOpened();
  void HandleMessage(const WebSocketMessage& message);
  void HandleFailure(const std::shared_ptr<Link>& link, const std::string& message);
  void HandleClosed(uint16_t code, const std::string& reason);
  bool IoAlive() const { return !ioLifetime_.expired(); }

  // Used only while ioLifetime_ holds; the queue outlives the I/O thread.
  IoThread& io_;
  MainThreadQueue& queue_;
  std::weak_ptr<const void> ioLifetime_;
  std::string url_;
  uint64_t id_;
  WebSocketOptions options_;
  WebSocketState state_ = WebSocketState::Connecting;
  bool started_ = false;
  uint64_t tapeId_ = 0;  // the connection's number on the network tape, once it starts
  std::shared_ptr<Link> link_;
  std::weak_ptr<WebSocketSession> session_;
};

}  // namespace engine
