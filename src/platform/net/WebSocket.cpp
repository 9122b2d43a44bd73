#include "platform/net/WebSocket.h"

#include <algorithm>
#include <array>

#include "platform/Log.h"
#include "platform/Utf8.h"
#include "platform/net/IoThread.h"
#include "platform/net/NetworkTape.h"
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

uint64_t NextId() {
  static std::atomic<uint64_t> last{0};
  return ++last;
}

}  // namespace

WebSocket::WebSocket(IoThread& io, std::string url, WebSocketOptions options)
    : io_(io),
      queue_(io.queue()),
      ioLifetime_(io.lifetime()),
      url_(std::move(url)),
      id_(NextId()),
      options_(std::move(options)),
      link_(std::make_shared<Link>()) {
  link_->owner = this;
  link_->ioLifetime = ioLifetime_;
}

WebSocket::~WebSocket() {
  link_->owner = nullptr;
  if (tapeId_ && NetworkTape::Replaying()) NetworkTape::Detach(tapeId_);
  if (!IoAlive()) return;
  if (auto session = session_.lock()) session->Abandon();
}

void WebSocket::Connect() {
  if (started_) return;
  started_ = true;
  if (state_ != WebSocketState::Connecting) return;
  tapeId_ = NetworkTape::Begin();
  if (NetworkTape::Replaying()) {
    NetworkTape::Attach(tapeId_, [queue = &queue_, link = link_](const NetworkEvent& event) { Replay(queue, link, event); });
    return;
  }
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
    link->unhandledBytes.fetch_add(data.size(), std::memory_order_relaxed);
    queue->Post([link, message = WebSocketMessage{std::move(data), binary}] { Deliver(link, message); });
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
  std::shared_ptr<TlsContext> tls = address->secure ? io_.tls() : nullptr;
  auto session = std::make_shared<WebSocketSession>(io_.context(), std::move(tls), std::move(*address), options_,
                                                     std::move(callbacks));
  session_ = session;
  link_->session = session;
  session->Start();
}

bool WebSocket::Send(std::string text) { return Queue(std::move(text), false); }

bool WebSocket::SendBinary(std::string bytes) { return Queue(std::move(bytes), true); }

void WebSocket::Replay(MainThreadQueue* queue, const std::shared_ptr<Link>& link, const NetworkEvent& event) {
  if (event.event == "open") {
    queue->Post([link] {
      if (link->owner) link->owner->HandleOpened();
    });
  } else if (event.event == "text" || event.event == "binary") {
    link->unhandledBytes.fetch_add(event.data.size(), std::memory_order_relaxed);
    queue->Post([link, message = WebSocketMessage{event.data, event.event == "binary"}] { Deliver(link, message); });
  } else if (event.event == "error") {
    queue->Post([link, message = event.detail] {
      if (link->owner) link->owner->HandleFailure(link, message);
    });
  } else if (event.event == "close") {
    queue->Post([link, code = static_cast<uint16_t>(event.code), reason = event.detail] {
      if (link->owner) link->owner->HandleClosed(code, reason);
    });
  } else {
    Log::Warning("WebSocket: replayed event \"" + event.event + "\" is not a WebSocket event; dropped");
  }
}

void WebSocket::Tape(const char* event, std::string_view data, int code, std::string_view detail) const {
  // Nothing is copied unless someone records.
  if (!tapeId_ || !NetworkTape::Observing()) return;
  NetworkTape::Observe(NetworkEvent{tapeId_, "websocket", url_, event, std::string(data), code, std::string(detail)});
}

bool WebSocket::Queue(std::string data, bool binary) {
  if (state_ != WebSocketState::Open) return false;
  // In replay the frames go nowhere: the recording holds what the server answered.
  if (tapeId_ && NetworkTape::Replaying()) return true;
  if (!IoAlive()) return false;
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
  // In replay the server's answer to the close comes from the recording.
  if (tapeId_ && NetworkTape::Replaying()) return;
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
  Tape("open");
  OnOpen.Raise();
}

void WebSocket::Deliver(const std::shared_ptr<Link>& link, const WebSocketMessage& message) {
  // Reported when this ends, however the handler leaves (an exception, the owner destroyed), so the
  // session's read loop is never left waiting.
  struct Receipt {
    const std::shared_ptr<Link>& link;
    std::size_t bytes;
    ~Receipt() {
      link->unhandledBytes.fetch_sub(bytes, std::memory_order_relaxed);
      if (link->ioLifetime.expired()) return;
      if (auto session = link->session.lock()) session->Handled(bytes);
    }
  } receipt{link, message.data.size()};
  if (link->owner) link->owner->HandleMessage(message);
}

void WebSocket::HandleMessage(const WebSocketMessage& message) {
  if (state_ != WebSocketState::Open) return;
  Tape(message.binary ? "binary" : "text", message.data);
  OnMessage.Raise(message);
}

void WebSocket::HandleFailure(const std::shared_ptr<Link>& link, const std::string& message) {
  if (state_ == WebSocketState::Closed) return;
  state_ = WebSocketState::Closed;
  Tape("error", {}, 0, message);
  OnError.Raise(message);
  // An error handler may have destroyed this object; then its close is not raised either.
  if (link->owner) link->owner->OnClose.Raise(kAbnormalClosure, std::string());
}

void WebSocket::HandleClosed(uint16_t code, const std::string& reason) {
  if (state_ == WebSocketState::Closed) return;
  state_ = WebSocketState::Closed;
  Tape("close", {}, code, reason);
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

std::string WebSocket::HexPrefix(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  constexpr size_t kShown = 32;
  std::string out;
  const size_t shown = std::min(bytes.size(), kShown);
  out.reserve(shown * 2 + 3);
  for (size_t i = 0; i < shown; ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    out.push_back(kHex[c >> 4]);
    out.push_back(kHex[c & 0x0F]);
  }
  if (bytes.size() > kShown) out += "...";
  return out;
}

}  // namespace engine
