// One HTTP/1.1 connection to the backend stand-in: reads a request, has the endpoints answer it,
// writes the answer, and reads the next while the client keeps the connection alive. A connection
// idle for 30 s, a request over 64 KiB or a malformed one is closed (and logged). Lives on the
// server's thread only; Close may be posted there from elsewhere.
#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "BackendEndpoints.h"

namespace standins {

class BackendSession : public std::enable_shared_from_this<BackendSession> {
 public:
  using LogLine = std::function<void(const std::string& line)>;

  BackendSession(boost::asio::ip::tcp::socket socket, BackendEndpoints& endpoints, std::atomic<uint64_t>& answered,
                 LogLine log);

  void Run();
  void Close();

 private:
  void Read();
  void OnRead(boost::beast::error_code error, size_t bytes);
  void OnWrite(bool keepAlive, boost::beast::error_code error, size_t bytes);
  void Log(const std::string& line) const;

  boost::beast::tcp_stream stream_;
  boost::beast::flat_buffer buffer_;
  std::optional<boost::beast::http::request_parser<boost::beast::http::string_body>> parser_;
  boost::beast::http::response<boost::beast::http::string_body> response_;
  BackendEndpoints& endpoints_;
  std::atomic<uint64_t>& answered_;
  LogLine log_;
  std::string peer_;
};

}  // namespace standins
