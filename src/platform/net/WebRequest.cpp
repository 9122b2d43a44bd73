#include "platform/net/WebRequest.h"

#include <optional>
#include <string_view>

#include "platform/MainThreadQueue.h"
#include "platform/net/IoThread.h"
#include "platform/net/NetworkTape.h"
#include "platform/net/ServerAddress.h"
#include "platform/net/WebRequestExchange.h"

namespace engine {
namespace {

// The characters RFC 9110 allows in a header name.
bool IsToken(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text) {
    const bool alnum = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (!alnum && std::string_view("!#$%&'*+-.^_`|~").find(c) == std::string_view::npos) return false;
  }
  return true;
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

// Shared with the closures in flight; `owner` is cleared when the request goes, so a completion
// that arrives later reaches no one. `done` is what a waiting frame task looks at. Main thread only.
struct WebRequest::Link {
  WebRequest* owner = nullptr;
  bool done = false;
  std::weak_ptr<Exchange> exchange;
};

WebRequest::WebRequest(IoThread& io, std::string method, std::string url, WebRequestOptions options)
    : io_(io),
      queue_(io.queue()),
      ioLifetime_(io.lifetime()),
      method_(std::move(method)),
      url_(std::move(url)),
      options_(options),
      link_(std::make_shared<Link>()) {
  link_->owner = this;
}

WebRequest::~WebRequest() {
  link_->owner = nullptr;
  if (tapeId_ && NetworkTape::Replaying()) NetworkTape::Detach(tapeId_);
  if (ioLifetime_.expired()) return;
  if (auto exchange = link_->exchange.lock()) exchange->Abandon();
}

void WebRequest::SetRequestHeader(std::string name, std::string value) {
  if (started_) return;
  headers_.emplace_back(std::move(name), std::move(value));
}

void WebRequest::SetBody(std::string bytes) {
  if (started_) return;
  body_ = std::move(bytes);
}

std::string WebRequest::Compose(const ServerAddress& address, std::string& error) const {
  bool hasHost = false;
  for (const auto& [name, value] : headers_) {
    // A name that is no token is not repeated: it may be anything, a value pasted in by mistake.
    if (!IsToken(name)) {
      error = "invalid header: a header name is empty or holds characters a name may not have";
      return {};
    }
    if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
      error = "invalid header \"" + name + "\": its value holds CR, LF or NUL";
      return {};
    }
    if (SameName(name, "Content-Length") || SameName(name, "Transfer-Encoding")) {
      error = "invalid header \"" + name + "\": the request sets the body's length itself";
      return {};
    }
    if (SameName(name, "Host")) hasHost = true;
  }
  std::string wire;
  wire.reserve(256 + body_.size());
  wire += method_;
  wire += ' ';
  wire += address.target;
  wire += " HTTP/1.1\r\n";
  if (!hasHost) wire += "Host: " + address.HostHeader() + "\r\n";
  for (const auto& [name, value] : headers_) {
    wire += name;
    wire += ": ";
    wire += value;
    wire += "\r\n";
  }
  if (method_ == "POST" || !body_.empty()) wire += "Content-Length: " + std::to_string(body_.size()) + "\r\n";
  wire += "\r\n";
  wire += body_;
  return wire;
}

void WebRequest::Send() {
  if (started_) return;
  started_ = true;
  tapeId_ = NetworkTape::Begin();
  if (NetworkTape::Replaying()) {
    // The outcome comes from the recording; nothing is sent.
    NetworkTape::Attach(tapeId_, [queue = &queue_, link = link_](const NetworkEvent& event) {
      Result result = Result::ConnectionError;
      if (event.event == "success") result = Result::Success;
      if (event.event == "protocol_error") result = Result::ProtocolError;
      queue->Post([link, result, code = event.code, text = event.data, error = event.detail]() mutable {
        if (link->owner) link->owner->Complete(result, code, std::move(text), std::move(error));
      });
    });
    return;
  }
  if (ioLifetime_.expired()) {
    PostFailure("the network I/O thread has stopped");
    return;
  }
  if (method_ != "GET" && method_ != "POST") {
    PostFailure("unsupported method: only GET and POST are sent");
    return;
  }
  std::string error;
  std::optional<ServerAddress> address = ServerAddress::Parse(url_, error);
  if (address && address->scheme != "http" && address->scheme != "https") {
    error = "unsupported scheme \"" + address->scheme + "\"";
    address.reset();
  }
  if (!address) {
    PostFailure("invalid URL: " + error);
    return;
  }
  std::string wire = Compose(*address, error);
  if (wire.empty()) {
    PostFailure(std::move(error));
    return;
  }
  // The body now lives in the request bytes only.
  body_.clear();
  body_.shrink_to_fit();

  MainThreadQueue* queue = &queue_;
  auto finished = [queue, link = link_](Exchange::Outcome outcome) {
    queue->Post([link, outcome = std::move(outcome)]() mutable {
      if (link->owner) {
        link->owner->Complete(outcome.result, outcome.responseCode, std::move(outcome.text), std::move(outcome.error));
      }
    });
  };
  std::shared_ptr<TlsContext> tls = address->secure ? io_.tls() : nullptr;
  auto exchange = std::make_shared<Exchange>(io_.context(), std::move(tls), std::move(*address), std::move(wire),
                                             options_, std::move(finished));
  link_->exchange = exchange;
  exchange->Start();
}

TaskAwaiter WebRequest::Wait() {
  return WaitUntil([link = link_] { return link->done; });
}

void WebRequest::PostFailure(std::string error) {
  queue_.Post([link = link_, error = std::move(error)]() mutable {
    if (link->owner) link->owner->Complete(Result::ConnectionError, 0, {}, std::move(error));
  });
}

void WebRequest::Complete(Result result, int responseCode, std::string text, std::string error) {
  if (link_->done) return;
  if (tapeId_ && NetworkTape::Observing()) {
    const char* event = result == Result::Success         ? "success"
                        : result == Result::ProtocolError ? "protocol_error"
                                                          : "connection_error";
    NetworkTape::Observe(NetworkEvent{tapeId_, "http", url_, event, text, responseCode, error});
  }
  if (tapeId_ && NetworkTape::Replaying()) NetworkTape::Detach(tapeId_);
  result_ = result;
  responseCode_ = responseCode;
  text_ = std::move(text);
  error_ = std::move(error);
  link_->done = true;
}

}  // namespace engine
