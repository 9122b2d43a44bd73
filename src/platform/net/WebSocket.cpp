#include "platform/net/WebSocket.h"

#include <array>

#include "platform/Log.h"
#include "platform/Utf8.h"
#include "platform/net/IoThread.h"
#include "platform/net/ServerAddress.h"
#include "platform/net/WebSocketSession.h"

namespace engine {
namespace {

constexpr size_t kMaxCloseReasonBytes = 123;

// The codes an endpoint may put in a close frame; the others are reserved or never sent.
bool SendableCloseCode(uint16_t code) {
  return (code >= 1000 && code <= 1003) || (code >= 1007 && code <= 1013) || (code >= 3000 && code <= 4999);
}

// A close frame holds at most 123 bytes of valid UTF-8.
std::string CloseReason(std::string_view reason) {
  std::string text = Utf8::Sanitize(reason);
  if (text.size() <= kMaxCloseReasonBytes) return text;
  size_t end = 0;
  for (size_t pos = 0; pos < text.size();) {
    size_t next = pos;
    Utf8::Next(text, next);
    if (next > kMaxCloseReasonBytes) break;
    end = pos = next;
  }
  text.resize(end);
  return text;
}

}  // namespace

WebSocket::WebSocket(IoThread& io, std::string url, WebSocketOptions options)
    : io_(io),
      queue_(io.queue()),
      ioLifetime_(io.lifetime()),
      url_(std::move(url)),
      options_(std::move(options)),
      link_(std::make_shared<Link>(Link{this})) {}

WebSocket::~WebSocket() {
  link_->owner = nullptr;
  if (!IoAlive()) return;
  if (auto session = session_.lock()) session->Abandon();
}

void WebSocket::Connect() {
  if (started_) return;
  started_ = true;
  if (state_ != WebSocketState::Connecting) return;
  if (!IoAlive()) {
    PostFailure("the network I/O thread has stopped");
    return;
  }
  std::string error;
  std::optional<ServerAddress> address = ServerAddress::Parse(url_, error);
  if (address && address->scheme != "ws" && address->scheme != "wss") {
    error = "unsupported scheme \"" + address->scheme + "\"";
    address.reset();
  }
  if (!address) {
    PostFailure("invalid WebSocket URL: " + error);
    return;
  }

  MainThreadQueue* queue = &queue_;
  WebSocketSession::Callbacks callbacks;
  callbacks.opened = [queue, link = link_] {
    queue->Post([link] {
      if (link->owner) link->owner->HandleOpened();
    });
  };
  callbacks.received = [queue, link = link_](std::string data, bool binary) {
    queue->Post([link, message = WebSocketMessage{std::move(data), binary}] {
      if (link->owner) link->owner->HandleMessage(message);
    });
  };
  callbacks.failed = [queue, link = link_](std::string message) {
    queue->Post([link, message = std::move(message)] {
      if (link->owner) link->owner->HandleFailure(link, message);
    });
  };
  callbacks.closed = [queue, link = link_](uint16_t code, std::string reason) {
    queue->Post([link, code, reason = std::move(reason)] {
      if (link->owner) link->owner->HandleClosed(code, reason);
    });
  };
  auto session = std::make_shared<WebSocketSession>(io_.context(), io_.tls(), std::move(*address), options_,
                                                     std::move(callbacks));
  session_ = session;
  session->Start();
}

bool WebSocket::Send(std::string text) { return Queue(std::move(text), false); }

bool WebSocket::SendBinary(std::string bytes) { return Queue(std::move(bytes), true); }

bool WebSocket::Queue(std::string data, bool binary) {
  if (state_ != WebSocketState::Open || !IoAlive()) return false;
  auto session = session_.lock();
  if (!session) return false;
  session->Send(std::move(data), binary);
  return true;
}

void WebSocket::Close(uint16_t code, std::string reason) {
  if (state_ == WebSocketState::Closing || state_ == WebSocketState::Closed) return;
  if (!SendableCloseCode(code)) {
    Log::Warning("WebSocket: close code " + std::to_string(code) + " cannot be sent; closing with 1000");
    code = kNormalClosure;
  }
  state_ = WebSocketState::Closing;
  auto session = IoAlive() ? session_.lock() : nullptr;
  if (session) {
    session->Close(code, CloseReason(reason));
    return;
  }
  // Nothing is running on the I/O thread (never connected, or already over): the close is ours.
  queue_.Post([link = link_] {
    if (link->owner) link->owner->HandleClosed(kAbnormalClosure, "");
  });
}

void WebSocket::PostFailure(std::string message) {
  queue_.Post([link = link_, message = std::move(message)] {
    if (link->owner) link->owner->HandleFailure(link, message);
  });
}

void WebSocket::HandleOpened() {
  // A close asked for while the open was on its way wins: the open is never raised.
  if (state_ != WebSocketState::Connecting) return;
  state_ = WebSocketState::Open;
  OnOpen.Raise();
}

void WebSocket::HandleMessage(const WebSocketMessage& message) {
  if (state_ != WebSocketState::Open) return;
  OnMessage.Raise(message);
}

void WebSocket::HandleFailure(const std::shared_ptr<Link>& link, const std::string& message) {
  if (state_ == WebSocketState::Closed) return;
  state_ = WebSocketState::Closed;
  OnError.Raise(message);
  // An error handler may have destroyed this object; then its close is not raised either.
  if (link->owner) link->owner->OnClose.Raise(kAbnormalClosure, std::string());
}

void WebSocket::HandleClosed(uint16_t code, const std::string& reason) {
  if (state_ == WebSocketState::Closed) return;
  state_ = WebSocketState::Closed;
  OnClose.Raise(code, reason);
}

Subscription WebSocket::Listen(WebSocketListener& listener) {
  auto subs = std::make_shared<std::array<Subscription, 4>>();
  (*subs)[0] = OnOpen.Subscribe([&listener] { listener.OnOpen(); });
  (*subs)[1] = OnMessage.Subscribe([&listener](const WebSocketMessage& m) { listener.OnMessage(m); });
  (*subs)[2] = OnClose.Subscribe([&listener](uint16_t code, const std::string& reason) { listener.OnClose(code, reason); });
  (*subs)[3] = OnError.Subscribe([&listener](const std::string& message) { listener.OnError(message); });
  return Subscription([subs] {
    for (auto& sub : *subs) sub.Reset();
  });
}

}  // namespace engine
