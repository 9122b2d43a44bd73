#include "ConversationSession.h"

#include <chrono>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/url/parse.hpp>

#include "ConversationHub.h"

namespace standins {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;

namespace {

constexpr auto kHandshakeTime = std::chrono::seconds(10);

// 0 when the handshake may go on, else the status to refuse it with.
unsigned CheckTarget(std::string_view target) {
  auto parsed = boost::urls::parse_origin_form(target);
  if (!parsed) return 400;
  auto params = parsed->params();
  for (auto it = params.find("token"); it != params.end(); it = params.find(std::next(it), "token")) {
    if ((*it).value.empty()) return 401;
  }
  return 0;
}

}  // namespace

ConversationSession::ConversationSession(asio::ip::tcp::socket socket, int number, ConversationHub& hub)
    : ws_(std::move(socket)), number_(number), hub_(hub) {}

void ConversationSession::Start() {
  asio::co_spawn(ws_.get_executor(), [self = shared_from_this()] { return self->Run(); }, asio::detached);
}

asio::awaitable<void> ConversationSession::Run() {
  const auto token = asio::as_tuple(asio::use_awaitable);
  beast::flat_buffer buffer;
  http::request<http::string_body> request;
  beast::get_lowest_layer(ws_).expires_after(kHandshakeTime);
  auto [readError, readBytes] = co_await http::async_read(beast::get_lowest_layer(ws_), buffer, request, token);
  if (readError) {
    hub_.OnEnded(*this, "the handshake request could not be read: " + readError.message());
    co_return;
  }
  unsigned refuse = websocket::is_upgrade(request) ? CheckTarget(request.target()) : 400;
  if (refuse) {
    http::response<http::string_body> response{static_cast<http::status>(refuse), request.version()};
    response.set(http::field::content_type, "text/plain");
    response.body() = refuse == 401 ? "the token is empty\n" : "not a WebSocket handshake\n";
    response.prepare_payload();
    co_await http::async_write(beast::get_lowest_layer(ws_), response, token);
    hub_.OnEnded(*this, "handshake refused with " + std::to_string(refuse));
    co_return;
  }
  beast::get_lowest_layer(ws_).expires_never();
  ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
  auto [acceptError] = co_await ws_.async_accept(request, token);
  if (acceptError) {
    hub_.OnEnded(*this, "handshake failed: " + acceptError.message());
    co_return;
  }
  open_ = true;
  hub_.OnOpened(*this);
  WriteNext();
  beast::flat_buffer frame;
  for (;;) {
    auto [error, bytes] = co_await ws_.async_read(frame, token);
    if (error) {
      open_ = false;
      hub_.OnEnded(*this, error == websocket::error::closed ? "closed by the client" : error.message());
      co_return;
    }
    if (ws_.got_text()) {
      hub_.OnFrame(*this, beast::buffers_to_string(frame.data()));
    } else {
      hub_.OnBinary(*this, bytes);
    }
    frame.consume(frame.size());
  }
}

void ConversationSession::Send(std::string text) {
  if (closing_) return;
  queue_.push_back(std::move(text));
  WriteNext();
}

void ConversationSession::WriteNext() {
  if (!open_ || writing_ || closing_ || queue_.empty()) return;
  writing_ = true;
  ws_.text(true);
  ws_.async_write(asio::buffer(queue_.front()), [self = shared_from_this()](beast::error_code error, size_t) {
    self->writing_ = false;
    self->queue_.pop_front();
    if (error) {
      self->queue_.clear();
      return;
    }
    self->WriteNext();
  });
}

void ConversationSession::Close() {
  if (closing_) return;
  closing_ = true;
  // A frame being written stays until its write completes.
  queue_.erase(queue_.begin() + (writing_ ? 1 : 0), queue_.end());
  if (!open_ || writing_) {
    // Nothing to say goodbye on, or a write in flight that a close frame may not interleave with.
    beast::error_code ignored;
    beast::get_lowest_layer(ws_).socket().close(ignored);
    return;
  }
  ws_.async_close(websocket::close_code::going_away, [self = shared_from_this()](beast::error_code) {
    beast::error_code ignored;
    beast::get_lowest_layer(self->ws_).socket().close(ignored);
  });
}

}  // namespace standins
