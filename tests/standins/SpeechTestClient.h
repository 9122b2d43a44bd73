// A plain Beast WebSocket client for the speech stand-in's tests, on the test's own thread: the
// handshake with any target and Host header (its HTTP status and body when refused), frames both
// ways, and the close code. Every wait is bounded by test::kIoWait; a wait that runs out reads as
// a failure, never as a hang.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

#include "support/PumpUntil.h"

namespace standins::test {

class SpeechTestClient {
 public:
  explicit SpeechTestClient(uint16_t port) : port_(port) {}

  // The HTTP status the upgrade was answered with: 101 when the connection is open; 0 when no answer came.
  unsigned Handshake(const std::string& target, const std::string& host = "127.0.0.1") {
    boost::beast::error_code ec;
    Run([&](auto done) {
      boost::beast::get_lowest_layer(ws_).async_connect(
          boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), port_),
          [this, done, target, host](boost::beast::error_code connected) {
            if (connected) return done(connected);
            ws_.async_handshake(response_, host, target, [done](boost::beast::error_code e) { done(e); });
          });
    }, ec);
    if (ec && response_.result_int() == 0) return 0;
    return response_.result_int();
  }
  // The refusal's body ({"message": ...}).
  std::string body() const { return response_.body(); }

  void Send(const std::string& data, bool binary = false) {
    ws_.binary(binary);
    boost::beast::error_code ec;
    ws_.write(boost::asio::buffer(data), ec);
  }

  // The next frame's text; nullopt once the connection has closed (see closeCode) or no frame came.
  std::optional<std::string> Read() {
    boost::beast::error_code ec;
    buffer_.clear();
    Run([&](auto done) { ws_.async_read(buffer_, [done](boost::beast::error_code e, std::size_t) { done(e); }); }, ec);
    if (ec) {
      if (ec == boost::beast::websocket::error::closed) closeCode_ = ws_.reason().code;
      return std::nullopt;
    }
    return boost::beast::buffers_to_string(buffer_.data());
  }
  // The next frame as a JSON object; an empty object when it is none.
  boost::json::object ReadJson() {
    const auto text = Read();
    if (!text) return {};
    boost::json::error_code ec;
    auto value = boost::json::parse(*text, ec);
    return !ec && value.is_object() ? value.as_object() : boost::json::object{};
  }
  // The close code the service sent, once Read has seen the close; 0 before.
  uint16_t closeCode() const { return closeCode_; }

  void Close() {
    boost::beast::error_code ec;
    Run([&](auto done) {
      ws_.async_close(boost::beast::websocket::close_code::normal, [done](boost::beast::error_code e) { done(e); });
    }, ec);
  }

 private:
  // Runs one asynchronous step to its end, or cancels it when test::kIoWait runs out.
  template <class Start>
  void Run(Start start, boost::beast::error_code& result) {
    bool finished = false;
    start([&](boost::beast::error_code ec) {
      result = ec;
      finished = true;
    });
    context_.restart();
    context_.run_for(::test::kIoWait);
    if (!finished) {
      boost::beast::get_lowest_layer(ws_).socket().close();
      context_.restart();
      context_.run();
      result = boost::asio::error::timed_out;
    }
  }

  uint16_t port_;
  boost::asio::io_context context_;
  boost::beast::websocket::stream<boost::beast::tcp_stream> ws_{context_};
  boost::beast::websocket::response_type response_;
  boost::beast::flat_buffer buffer_;
  uint16_t closeCode_ = 0;
};

}  // namespace standins::test
