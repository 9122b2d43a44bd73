// One WebSocket connection as the I/O thread runs it: resolve, TCP connect, TLS handshake (wss),
// WebSocket handshake under one connect deadline, then one read loop and one write queue with a single
// write in flight, and a close handshake under its own deadline. The read loop pauses while the
// owner holds too many received messages it has not handled (see WebSocketOptions) and resumes as
// the owner reports them handled (Handled). Start, Send, Close, Abandon and Handled may be called
// from any thread; they post onto the session's strand. The callbacks run on the I/O thread and must
// only hand their data on: the owner posts it to the main thread. Exactly one of `failed` or
// `closed` ends every started session.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/net/ServerAddress.h"
#include "platform/net/TlsContext.h"
#include "platform/net/WebSocketOptions.h"

namespace engine {

class WebSocketSession : public std::enable_shared_from_this<WebSocketSession> {
 public:
  struct Callbacks {
    std::function<void()> opened;
    std::function<void(std::string data, bool binary)> received;
    // The connection failed for this reason; the owner reports its close after it.
    std::function<void(std::string message)> failed;
    std::function<void(uint16_t code, std::string reason)> closed;
  };

  WebSocketSession(boost::asio::io_context& context, std::shared_ptr<TlsContext> tls, ServerAddress address,
                   WebSocketOptions options, Callbacks callbacks);

  void Start();
  // Dropped unless the connection is open and no close was asked for.
  void Send(std::string data, bool binary);
  // Queued frames go out first. Closing before the connection is open aborts it.
  void Close(uint16_t code, std::string reason);
  // The owner is gone: nothing more is reported; an open connection is closed with "going away"
  // (queued frames not yet on the wire are dropped), any other is aborted.
  void Abandon();
  // The owner has handled (or dropped) one received message of this many bytes.
  void Handled(std::size_t bytes);

 private:
  using Plain = boost::beast::websocket::stream<boost::beast::tcp_stream>;
  using Secure = boost::beast::websocket::stream<boost::beast::ssl_stream<boost::beast::tcp_stream>>;
  enum class Phase { Idle, Connecting, Open, Closing, Done };
  struct Outgoing {
    std::string data;
    bool binary;
  };

  template <class F>
  void Visit(F&& f) {
    if (secure_) {
      f(*secure_);
    } else if (plain_) {
      f(*plain_);
    }
  }

  void DoStart();
  void DoSend(Outgoing frame);
  void DoClose(boost::beast::websocket::close_reason reason);
  void DoAbandon();
  void DoHandled(std::size_t bytes);
  bool MayRead() const;
  void OnReadGate(boost::beast::error_code ec);

  void ArmDeadline(std::chrono::milliseconds duration);
  void OnDeadline(unsigned generation, boost::beast::error_code ec);
  void OnResolve(boost::beast::error_code ec, boost::asio::ip::tcp::resolver::results_type results);
  void OnConnect(boost::beast::error_code ec, boost::asio::ip::tcp::endpoint endpoint);
  void OnTlsHandshake(boost::beast::error_code ec);
  void StartHandshake();
  void OnHandshake(boost::beast::error_code ec);
  void StartRead();
  void OnRead(boost::beast::error_code ec, std::size_t bytes);
  void StartWrite();
  void OnWrite(boost::beast::error_code ec, std::size_t bytes);
  void StartClose();
  void OnClose(boost::beast::error_code ec);

  uint16_t PeerCode() const;
  std::string PeerReason() const;
  void Fail(std::string message);
  void Finish(uint16_t code, std::string reason);
  void Abort();
  void DropQueuedWrites();

  boost::asio::strand<boost::asio::io_context::executor_type> strand_;
  std::shared_ptr<TlsContext> tls_;
  ServerAddress address_;
  WebSocketOptions options_;
  Callbacks callbacks_;
  boost::asio::ip::tcp::resolver resolver_;
  boost::asio::steady_timer deadline_;
  unsigned deadlineGeneration_ = 0;
  std::optional<Plain> plain_;
  std::optional<Secure> secure_;
  boost::beast::flat_buffer buffer_;
  boost::beast::websocket::response_type response_;
  std::deque<Outgoing> writes_;
  bool writing_ = false;
  std::optional<boost::beast::websocket::close_reason> closeRequest_;
  bool closeStarted_ = false;
  // Received messages handed on and not yet reported handled, and whether the read loop waits for them.
  std::size_t unhandledBytes_ = 0;
  std::size_t unhandledMessages_ = 0;
  bool readPaused_ = false;
  // Waits, never expiring, while reading is paused: it keeps the session alive with no read pending,
  // and its cancellation resumes reading.
  boost::asio::steady_timer readGate_;
  Phase phase_ = Phase::Idle;
};

}  // namespace engine
