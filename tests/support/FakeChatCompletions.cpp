#include "support/FakeChatCompletions.h"

#include <cstdio>

#include <boost/beast/core/string.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <boost/json.hpp>

namespace test {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using asio::ip::tcp;

namespace {

// One piece of a chunked body.
std::string Chunk(std::string_view data) {
  char size[32];
  std::snprintf(size, sizeof size, "%zx\r\n", data.size());
  return std::string(size) + std::string(data) + "\r\n";
}

std::string DeltaEvent(const std::string& text) {
  boost::json::object event{
      {"id", "chatcmpl-fake"},
      {"object", "chat.completion.chunk"},
      {"choices", boost::json::array{boost::json::object{
                      {"index", 0}, {"delta", boost::json::object{{"content", text}}}, {"finish_reason", nullptr}}}}};
  return "data: " + boost::json::serialize(event) + "\n\n";
}

}  // namespace

std::optional<std::string> FakeChatCompletions::Request::Header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (boost::beast::iequals(key, name)) return value;
  }
  return std::nullopt;
}

FakeChatCompletions::FakeChatCompletions() : acceptor_(io_, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {
  port_ = acceptor_.local_endpoint().port();
  thread_ = std::thread([this] { Serve(); });
}

FakeChatCompletions::~FakeChatCompletions() { Stop(); }

std::string FakeChatCompletions::Url() const {
  return "http://127.0.0.1:" + std::to_string(port_) + "/v1/chat/completions";
}

void FakeChatCompletions::SetScript(Script script, std::vector<std::string> deltas) {
  std::lock_guard lock(mutex_);
  script_ = script;
  deltas_ = std::move(deltas);
}

void FakeChatCompletions::HoldAfter(size_t count) {
  std::lock_guard lock(mutex_);
  holdAfter_ = count;
}

void FakeChatCompletions::Release() {
  std::lock_guard lock(mutex_);
  holdAfter_.reset();
  changed_.notify_all();
}

std::vector<FakeChatCompletions::Request> FakeChatCompletions::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

bool FakeChatCompletions::WaitForRequests(size_t count, std::chrono::milliseconds limit) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, limit, [&] { return requests_.size() >= count; });
}

void FakeChatCompletions::Stop() {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    stopping_ = true;
    changed_.notify_all();
  }
  // Wakes the blocking accept with a connection of our own.
  boost::system::error_code ignored;
  tcp::socket wake(io_);
  wake.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port_), ignored);
  if (thread_.joinable()) thread_.join();
}

void FakeChatCompletions::Serve() {
  for (;;) {
    tcp::socket socket(io_);
    boost::system::error_code error;
    acceptor_.accept(socket, error);
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
    }
    if (error) continue;
    Answer(socket);
  }
}

void FakeChatCompletions::Answer(tcp::socket& socket) {
  boost::system::error_code error;
  beast::flat_buffer buffer;
  http::request<http::string_body> request;
  http::read(socket, buffer, request, error);
  if (error) return;
  Script script;
  std::vector<std::string> deltas;
  {
    std::lock_guard lock(mutex_);
    Request r{std::string(request.method_string()), std::string(request.target()), {}, request.body()};
    for (const auto& field : request) r.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
    requests_.push_back(std::move(r));
    changed_.notify_all();
    script = script_;
    deltas = deltas_;
  }
  if (script == Script::Fail) {
    const std::string body = R"({"error":{"message":"the model is not loaded","type":"server_error"}})";
    asio::write(socket,
                asio::buffer("HTTP/1.1 500 Internal Server Error\r\nContent-Type: application/json\r\nContent-Length: " +
                             std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body),
                error);
    return;
  }
  asio::write(socket,
              asio::buffer(std::string("HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\n"
                                       "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n")),
              error);
  for (size_t i = 0; i < deltas.size() && !error; ++i) {
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return stopping_ || !holdAfter_ || i < *holdAfter_; });
      if (stopping_) return;
    }
    asio::write(socket, asio::buffer(Chunk(DeltaEvent(deltas[i]))), error);
    if (script == Script::BreakOff) return;  // the socket closes without the end of the body
  }
  asio::write(socket, asio::buffer(Chunk("data: [DONE]\n\n") + "0\r\n\r\n"), error);
  socket.shutdown(tcp::socket::shutdown_send, error);
  // Lets the client read to the end before the socket goes.
  char sink[256];
  while (!error) socket.read_some(asio::buffer(sink), error);
}

}  // namespace test
