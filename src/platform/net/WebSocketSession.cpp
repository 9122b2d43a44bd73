#include "platform/net/WebSocketSession.h"
#include "platform/net/ConnectionErrors.h"
#include "platform/net/TlsPeerCheck.h"

#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include <boost/asio/post.hpp>

#include <algorithm>
#include <cstdio>

namespace engine {

namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;

namespace {

constexpr uint16_t kAbnormal = 1006;
constexpr uint16_t kNoStatus = 1005;
constexpr std::size_t kKeptBufferBytes = 64 * 1024;

}  // namespace

WebSocketSession::WebSocketSession(net::io_context& context, std::shared_ptr<TlsContext> tls,
                                   ServerAddress address, WebSocketOptions options, Callbacks callbacks)
    : strand_(net::make_strand(context)),
      tls_(std::move(tls)),
      address_(std::move(address)),
      options_(std::move(options)),
      callbacks_(std::move(callbacks)),
      resolver_(strand_),
      deadline_(strand_),
      readGate_(strand_) {}

void WebSocketSession::Start() {
  net::post(strand_, [self = shared_from_this()] { self->DoStart(); });
}

void WebSocketSession::Send(std::string data, bool binary) {
  net::post(strand_, [self = shared_from_this(), frame = Outgoing{std::move(data), binary}]() mutable {
    self->DoSend(std::move(frame));
  });
}

void WebSocketSession::Close(uint16_t code, std::string reason) {
  websocket::close_reason close(code);
  close.reason.assign(reason.data(), std::min(reason.size(), close.reason.max_size()));
  net::post(strand_, [self = shared_from_this(), close] { self->DoClose(close); });
}

void WebSocketSession::Abandon() {
  net::post(strand_, [self = shared_from_this()] { self->DoAbandon(); });
}

void WebSocketSession::Handled(std::size_t bytes) {
  net::post(strand_, [self = shared_from_this(), bytes] { self->DoHandled(bytes); });
}

void WebSocketSession::DoStart() {
  if (phase_ != Phase::Idle) return;
  phase_ = Phase::Connecting;
  if (address_.secure) {
    if (!tls_) {
      Fail("no TLS settings for a secure connection");
      return;
    }
    secure_.emplace(strand_, tls_->native());
  } else {
    plain_.emplace(strand_);
  }
  ArmDeadline(options_.connectTimeout);
  resolver_.async_resolve(address_.host, address_.port,
                          beast::bind_front_handler(&WebSocketSession::OnResolve, shared_from_this()));
}

void WebSocketSession::DoSend(Outgoing frame) {
  if (phase_ != Phase::Open || closeRequest_) return;
  writes_.push_back(std::move(frame));
  if (!writing_) StartWrite();
}

void WebSocketSession::DoClose(websocket::close_reason reason) {
  switch (phase_) {
    case Phase::Idle:
    case Phase::Connecting:
      Abort();
      Finish(kAbnormal, "");
      return;
    case Phase::Open:
      phase_ = Phase::Closing;
      closeRequest_ = reason;
      // Bounds the whole close, a write stuck on a peer that stopped reading included.
      ArmDeadline(options_.closeTimeout);
      if (!writing_) StartClose();
      return;
    case Phase::Closing:
    case Phase::Done:
      return;
  }
}

void WebSocketSession::DoAbandon() {
  callbacks_ = {};
  switch (phase_) {
    case Phase::Idle:
    case Phase::Connecting:
      Abort();
      phase_ = Phase::Done;
      return;
    case Phase::Open:
      // The rest of the queue has no one waiting for it any more.
      DropQueuedWrites();
      DoClose(websocket::close_reason(websocket::close_code::going_away));
      return;
    case Phase::Closing:
    case Phase::Done:
      return;
  }
}

void WebSocketSession::DoHandled(std::size_t bytes) {
  unhandledBytes_ -= std::min(bytes, unhandledBytes_);
  if (unhandledMessages_ > 0) --unhandledMessages_;
  if (readPaused_ && MayRead()) readGate_.cancel();
}

void WebSocketSession::OnReadGate(beast::error_code) {
  if (!readPaused_) return;
  readPaused_ = false;
  // A failed or finished connection reads no more; once our close handshake runs, it does the reading.
  if (phase_ == Phase::Open || (phase_ == Phase::Closing && !closeStarted_)) StartRead();
}

bool WebSocketSession::MayRead() const {
  return unhandledBytes_ < options_.maxUnhandledBytes && unhandledMessages_ < options_.maxUnhandledMessages;
}

void WebSocketSession::ArmDeadline(std::chrono::milliseconds duration) {
  // A wait that expired just before being replaced still runs; its stale generation makes it a no-op.
  ++deadlineGeneration_;
  deadline_.expires_after(duration);
  deadline_.async_wait(
      beast::bind_front_handler(&WebSocketSession::OnDeadline, shared_from_this(), deadlineGeneration_));
}

void WebSocketSession::OnDeadline(unsigned generation, beast::error_code ec) {
  if (ec || generation != deadlineGeneration_) return;
  if (phase_ == Phase::Connecting) {
    Fail(ConnectionErrors::TimedOut("connect", address_, options_.connectTimeout));
  } else if (phase_ == Phase::Closing) {
    // The peer took no more frames or never answered the close: the connection is gone all the same.
    Abort();
    Finish(kAbnormal, "");
  }
}

void WebSocketSession::OnResolve(beast::error_code ec, tcp::resolver::results_type results) {
  if (phase_ != Phase::Connecting) return;
  if (ec) {
    Fail(ConnectionErrors::ResolveFailed(address_, ec));
    return;
  }
  Visit([&](auto& ws) {
    beast::get_lowest_layer(ws).async_connect(
        results, beast::bind_front_handler(&WebSocketSession::OnConnect, shared_from_this()));
  });
}

void WebSocketSession::OnConnect(beast::error_code ec, tcp::endpoint) {
  if (phase_ != Phase::Connecting) return;
  if (ec) {
    Fail(ConnectionErrors::ConnectFailed(address_, ec));
    return;
  }
  if (!secure_) {
    StartHandshake();
    return;
  }
  std::string error;
  if (!TlsPeerCheck::Prepare(secure_->next_layer().native_handle(), address_, error)) {
    Fail(error);
    return;
  }
  secure_->next_layer().async_handshake(
      net::ssl::stream_base::client,
      beast::bind_front_handler(&WebSocketSession::OnTlsHandshake, shared_from_this()));
}

void WebSocketSession::OnTlsHandshake(beast::error_code ec) {
  if (phase_ != Phase::Connecting) return;
  if (ec) {
    Fail(TlsPeerCheck::Failure(secure_->next_layer().native_handle(), address_, ec));
    return;
  }
  StartHandshake();
}

void WebSocketSession::StartHandshake() {
  Visit([&](auto& ws) {
    ws.set_option(websocket::stream_base::decorator(
        [agent = options_.userAgent](websocket::request_type& request) {
          request.set(beast::http::field::user_agent, agent);
        }));
    ws.read_message_max(options_.maxMessageBytes);
    ws.async_handshake(response_, address_.HostHeader(), address_.target,
                       beast::bind_front_handler(&WebSocketSession::OnHandshake, shared_from_this()));
  });
}

void WebSocketSession::OnHandshake(beast::error_code ec) {
  if (phase_ != Phase::Connecting) return;
  if (ec == websocket::error::upgrade_declined) {
    std::string status = std::to_string(response_.result_int());
    if (!response_.reason().empty()) status += " " + std::string(response_.reason());
    Fail("WebSocket handshake refused by " + address_.HostHeader() + ": HTTP " + status);
    return;
  }
  if (ec) {
    Fail("WebSocket handshake with " + address_.HostHeader() + " failed: " + ec.message());
    return;
  }
  deadline_.cancel();
  response_ = {};
  phase_ = Phase::Open;
  if (callbacks_.opened) callbacks_.opened();
  StartRead();
}

void WebSocketSession::StartRead() {
  Visit([&](auto& ws) {
    ws.async_read(buffer_, beast::bind_front_handler(&WebSocketSession::OnRead, shared_from_this()));
  });
}

void WebSocketSession::OnRead(beast::error_code ec, std::size_t) {
  if (phase_ == Phase::Done) return;
  if (ec == websocket::error::closed) {
    Finish(PeerCode(), PeerReason());
    return;
  }
  if (ec) {
    // Our own close handshake reports its outcome in OnClose.
    if (closeStarted_) return;
    Fail("WebSocket connection to " + address_.HostHeader() + " failed: " + ec.message());
    return;
  }
  std::string data = beast::buffers_to_string(buffer_.data());
  buffer_.consume(buffer_.size());
  // One large message must not pin its buffer for the rest of the connection.
  if (buffer_.capacity() > kKeptBufferBytes) buffer_.shrink_to_fit();
  bool binary = false;
  Visit([&](auto& ws) { binary = ws.got_binary(); });
  if (callbacks_.received) {
    unhandledBytes_ += data.size();
    ++unhandledMessages_;
    callbacks_.received(std::move(data), binary);
  }
  if (!MayRead()) {
    // Nothing more is read until the owner catches up; the peer's sends then wait in TCP buffers.
    readPaused_ = true;
    readGate_.expires_at(net::steady_timer::time_point::max());
    readGate_.async_wait(beast::bind_front_handler(&WebSocketSession::OnReadGate, shared_from_this()));
    return;
  }
  StartRead();
}

void WebSocketSession::StartWrite() {
  writing_ = true;
  Outgoing& frame = writes_.front();
  Visit([&](auto& ws) {
    ws.binary(frame.binary);
    ws.async_write(net::buffer(frame.data),
                   beast::bind_front_handler(&WebSocketSession::OnWrite, shared_from_this()));
  });
}

void WebSocketSession::OnWrite(beast::error_code ec, std::size_t) {
  writing_ = false;
  if (phase_ == Phase::Done) return;
  if (ec) {
    if (closeStarted_) return;
    Fail("sending to " + address_.HostHeader() + " failed: " + ec.message());
    return;
  }
  writes_.pop_front();
  if (!writes_.empty()) {
    StartWrite();
  } else if (closeRequest_ && !closeStarted_) {
    StartClose();
  }
}

void WebSocketSession::StartClose() {
  closeStarted_ = true;
  Visit([&](auto& ws) {
    ws.async_close(*closeRequest_, beast::bind_front_handler(&WebSocketSession::OnClose, shared_from_this()));
  });
}

void WebSocketSession::OnClose(beast::error_code ec) {
  if (phase_ == Phase::Done) return;
  if (ec) {
    Abort();
    Finish(kAbnormal, "");
    return;
  }
  Finish(PeerCode(), PeerReason());
}

uint16_t WebSocketSession::PeerCode() const {
  uint16_t code = kNoStatus;
  if (secure_) code = secure_->reason().code;
  if (plain_) code = plain_->reason().code;
  return code == websocket::close_code::none ? kNoStatus : code;
}

std::string WebSocketSession::PeerReason() const {
  if (secure_) return std::string(secure_->reason().reason.data(), secure_->reason().reason.size());
  if (plain_) return std::string(plain_->reason().reason.data(), plain_->reason().reason.size());
  return {};
}

void WebSocketSession::Fail(std::string message) {
  if (phase_ == Phase::Done) return;
  phase_ = Phase::Done;
  Abort();
  DropQueuedWrites();
  if (callbacks_.failed) callbacks_.failed(std::move(message));
}

void WebSocketSession::Finish(uint16_t code, std::string reason) {
  phase_ = Phase::Done;
  deadline_.cancel();
  readGate_.cancel();
  resolver_.cancel();
  DropQueuedWrites();
  if (callbacks_.closed) callbacks_.closed(code, std::move(reason));
}

void WebSocketSession::DropQueuedWrites() {
  // A frame on the wire keeps its buffer until its write completes.
  while (writes_.size() > (writing_ ? 1u : 0u)) writes_.pop_back();
}

void WebSocketSession::Abort() {
  deadline_.cancel();
  readGate_.cancel();
  resolver_.cancel();
  beast::error_code ignored;
  Visit([&](auto& ws) { beast::get_lowest_layer(ws).socket().close(ignored); });
}

}  // namespace engine
