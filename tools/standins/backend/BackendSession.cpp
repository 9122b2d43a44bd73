#include "BackendSession.h"

#include <chrono>

namespace standins {
namespace {

namespace beast = boost::beast;
namespace http = beast::http;

constexpr auto kIdleTimeout = std::chrono::seconds(30);
constexpr uint64_t kMaxBodyBytes = 64 * 1024;

}  // namespace

BackendSession::BackendSession(boost::asio::ip::tcp::socket socket, BackendEndpoints& endpoints,
                               std::atomic<uint64_t>& answered, LogLine log)
    : stream_(std::move(socket)), endpoints_(endpoints), answered_(answered), log_(std::move(log)) {
  boost::system::error_code ignored;
  const auto remote = stream_.socket().remote_endpoint(ignored);
  peer_ = remote.address().to_string() + ":" + std::to_string(remote.port());
}

void BackendSession::Run() { Read(); }

void BackendSession::Close() {
  boost::system::error_code ignored;
  stream_.socket().shutdown(boost::asio::ip::tcp::socket::shutdown_both, ignored);
  stream_.close();
}

void BackendSession::Read() {
  parser_.emplace();
  parser_->body_limit(kMaxBodyBytes);
  stream_.expires_after(kIdleTimeout);
  http::async_read(stream_, buffer_, *parser_,
                   [self = shared_from_this()](beast::error_code error, size_t bytes) { self->OnRead(error, bytes); });
}

void BackendSession::OnRead(beast::error_code error, size_t) {
  if (error == http::error::end_of_stream || error == boost::asio::error::operation_aborted ||
      error == boost::asio::error::eof) {
    Close();
    return;
  }
  if (error) {
    Log("backend: connection " + peer_ + " closed: " + error.message());
    Close();
    return;
  }
  const auto& request = parser_->get();
  BackendEndpoints::Request in;
  in.method = std::string(request.method_string());
  in.target = std::string(request.target());
  for (const auto& field : request) in.headers.emplace_back(field.name_string(), field.value());
  in.body = request.body();
  const BackendEndpoints::Reply reply = endpoints_.Answer(in);
  ++answered_;
  Log("backend: " + in.method + " " + in.target + " -> " + "HTTP " + std::to_string(reply.status) +
      ", code " + std::to_string(reply.code));

  const bool keepAlive = request.keep_alive();
  response_ = {};
  response_.version(request.version());
  response_.result(reply.status);
  response_.set(http::field::server, "vessa-backendd");
  response_.set(http::field::content_type, "application/json; charset=utf-8");
  if (!reply.allow.empty()) response_.set(http::field::allow, reply.allow);
  response_.keep_alive(keepAlive);
  response_.body() = reply.body;
  response_.prepare_payload();
  stream_.expires_after(kIdleTimeout);
  http::async_write(stream_, response_, [self = shared_from_this(), keepAlive](beast::error_code e, size_t bytes) {
    self->OnWrite(keepAlive, e, bytes);
  });
}

void BackendSession::OnWrite(bool keepAlive, beast::error_code error, size_t) {
  if (error) {
    if (error != boost::asio::error::operation_aborted) {
      Log("backend: connection " + peer_ + " closed while answering: " + error.message());
    }
    Close();
    return;
  }
  if (!keepAlive) {
    Close();
    return;
  }
  Read();
}

void BackendSession::Log(const std::string& line) const {
  if (log_) log_(line);
}

}  // namespace standins
