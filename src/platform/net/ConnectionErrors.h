// The texts of the connection failures that the WebSocket and the web request share: a failed name
// resolution or connect, and a time-out. They name host and port only, never a path or query.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include <boost/beast/core/error.hpp>

#include "platform/net/ServerAddress.h"

namespace engine {

class ConnectionErrors {
 public:
  static std::string ResolveFailed(const ServerAddress& address, boost::beast::error_code ec);
  static std::string ConnectFailed(const ServerAddress& address, boost::beast::error_code ec);
  // "<what> to <host:port> timed out after <seconds> s".
  static std::string TimedOut(std::string_view what, const ServerAddress& address, std::chrono::milliseconds after);
};

}  // namespace engine
